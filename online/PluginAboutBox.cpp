/*
 * Paints a small page from the top down: each row is cut off the area that remains, so the texts
 * move up when there is no image. The row heights are capped at what is left, which keeps them
 * valid on a page that is too small. The button is placed separately, measured from the bottom
 * edge.
 */
#include "online/PluginAboutBox.h"
#include "core/AppAdapterImpl.h"
#include "online/PluginVersion.h"
#include "ui/look/ColourTable.h"
#include "ui/look/ImageResize.h"
#include "ui/look/KvLook.h"

namespace cmn
{
PluginAboutBox::PluginAboutBox (const juce::Image& imageToShow, const juce::String& buttonText)
    : button (buttonText), image (imageToShow), look (KvLook::getSharedInstance())
{
    setLookAndFeel (look.get());
    // Outside a dialog window the search gives null and a click does nothing.
    button.onClick = [this]
    {
        if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
            window->exitModalState (0);
    };
    addAndMakeVisible (button);
    setSize (360, 320);
}

// Detaches the look before the members are destroyed, as a look must not go away while a component
// still refers to it.
PluginAboutBox::~PluginAboutBox() { setLookAndFeel (nullptr); }

juce::String PluginAboutBox::getVersionText (int wrapperType)
{
    auto text = juce::String ("ver. ") + PluginVersion::currentVersionText;
    // A VST3 wrapper gives "ver. 1.0.0(VST3)".
    if (wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        text << "(" << juce::AudioProcessor::getWrapperTypeDescription ((juce::AudioProcessor::WrapperType) wrapperType) << ")";
    return text;
}

void PluginAboutBox::resized() { button.setBounds (20, getHeight() - 60, getWidth() - 40, 30); }

void PluginAboutBox::paint (juce::Graphics& g)
{
    g.fillAll (findColour ((int) ThemeColourId::dialogBackground));
    auto area = juce::Rectangle<int> (20, 20, getWidth() - 40, getHeight() - 40);

    if (image.isValid())
    {
        // Scaled on the first paint and kept, since the source image is set only in the
        // constructor.
        if (! scaledImage.isValid())
            scaledImage = resizeImageHighQuality (image, 120, 120);
        // At 360 x 320 the area is 280 high, so the shortfall is 0 and the image lands at x = 20 +
        // (320 - 120) / 2 = 120, y = 20. With 100 left it would move up by 10.
        const auto shortfall = juce::jmax (0, 120 - area.getHeight());
        g.drawImageAt (scaledImage, 20 + (area.getWidth() - 120) / 2, 20 - shortfall / 2);
        area.removeFromTop (juce::jmin (area.getHeight(), 130));
    }

    auto* fonts = Fonts::getInstance();
    const auto nameRow = area.removeFromTop (juce::jmin (area.getHeight(), 70));
    const auto nameHeight = (float) nameRow.getHeight() * 0.35f;
    const auto nameFont = fonts != nullptr ? fonts->getFont (1, nameHeight) : juce::Font (nameHeight, juce::Font::bold);
    g.setColour (findColour ((int) ThemeColourId::toolbarText));
    g.setFont (nameFont);
    g.drawText (AppAdapterImpl::getInstance().getProductName(), nameRow, juce::Justification::centred, true);

    // A name 24.5 high gives version text of 18.375 and, with the factor 1.25, a row of 23.
    const auto versionRow = area.removeFromTop (juce::jmin (area.getHeight(), juce::roundToInt (nameFont.getHeight() * 0.75f * 1.25f)));
    g.setFont (nameFont.withHeight (nameFont.getHeight() * 0.75f));
    g.drawText (getVersionText (AppAdapterImpl::getInstance().getWrapperType()), versionRow, juce::Justification::centredTop, true);
}
} // namespace cmn
