/*
 * Turns SVG bytes into drawables in two stages: the bytes are first parsed to XML and accepted
 * only with an svg root, then the framework builds a Drawable from that XML. The stages are
 * separate so that the opacity variant can edit the XML before anything is built from it, while
 * the button and logo variants alter the finished Drawable. Failure travels upwards as nullptr,
 * except in the button factory, which still hands back a usable button without images.
 */
#include "ui/look/Drawables.h"

#include "ui/look/BinResManager.h"
#include "ui/look/KeysOnClick.h"

namespace cmn
{
namespace
{
constexpr int makerLogoId = 64008;

/** A click takes the keys to the editor: the button takes none itself. */
class KeylessDrawableButton : public juce::DrawableButton
{
public:
    KeylessDrawableButton() : juce::DrawableButton (juce::String(), juce::DrawableButton::ImageOnButtonBackground)
    {
        setWantsKeyboardFocus (false); // no focus is drawn
        setMouseClickGrabsKeyboardFocus (false); // the framework would hand them to a sibling that takes them
    }

    // The keys are handed over before the base class handles the press. A button set to trigger on
    // mouse down runs its click callback inside the base call, and that callback may delete the
    // button, so nothing touches it afterwards.
    void mouseDown (const juce::MouseEvent& e) override
    {
        giveKeysToHolderAbove (*this);
        juce::DrawableButton::mouseDown (e);
    }
};

// The root's full tag name is compared, so a prefixed root such as svg:svg is rejected as well as
// other XML.
std::unique_ptr<juce::XmlElement> parseSvgXml (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return nullptr;

    auto xml = juce::parseXML (juce::String::createStringFromData (data, (int) size));

    if (xml == nullptr || ! xml->hasTagName ("svg"))
        return nullptr;

    return xml;
}

// The returned element holds its own strings, so the local byte block may be freed on return.
std::unique_ptr<juce::XmlElement> loadSvgXml (int resourceId)
{
    juce::MemoryBlock bytes;

    if (! BinResManager::getData (resourceId, bytes))
        return nullptr;

    return parseSvgXml (bytes.getData(), bytes.getSize());
}
} // namespace

std::unique_ptr<juce::Drawable> createDrawableFromSvg (const void* data, size_t size)
{
    if (auto xml = parseSvgXml (data, size))
        return juce::Drawable::createFromSVG (*xml);

    return nullptr;
}

std::unique_ptr<juce::Drawable> createDrawableFromResource (int resourceId)
{
    if (auto xml = loadSvgXml (resourceId))
        return juce::Drawable::createFromSVG (*xml);

    return nullptr;
}

std::unique_ptr<juce::DrawableButton> createDrawableButton (int resourceId, juce::Colour normal,
                                                            juce::Colour over, juce::Colour down,
                                                            juce::Colour disabled, juce::Colour normalOn)
{
    std::unique_ptr<juce::DrawableButton> button = std::make_unique<KeylessDrawableButton>();
    auto image = createDrawableFromResource (resourceId);

    if (image == nullptr)
        return button;

    // All copies are taken while the artwork is still black. Once the first image is recoloured
    // there may be no black left for the other states to replace.
    auto overImage = image->createCopy();
    auto downImage = image->createCopy();
    auto disabledImage = image->createCopy();
    auto onImage = image->createCopy();

    const auto black = juce::Colours::black;
    // Only fills and strokes that are exactly opaque black change; other colours in the SVG look
    // the same in every state. While the button is toggled on, hovering and pressing also show the
    // normalOn image, because no separate "on" images are given for them.
    image->replaceColour (black, normal);
    overImage->replaceColour (black, over);
    downImage->replaceColour (black, down);
    disabledImage->replaceColour (black, disabled);
    onImage->replaceColour (black, normalOn);

    // The button keeps copies.
    button->setImages (image.get(), overImage.get(), downImage.get(), disabledImage.get(), onImage.get());
    return button;
}

std::unique_ptr<juce::Drawable> createDrawableWithOpacity (int resourceId, float opacity)
{
    auto xml = loadSvgXml (resourceId);

    if (xml == nullptr)
        return nullptr;

    // Only direct children of the root are written, replacing any fill-opacity attribute they had;
    // elements nested in a group inherit the value unless they set their own. Strokes keep their
    // opacity. At 1 the loop is skipped, since writing the attribute would override opacities set
    // in the artwork.
    if (opacity != 1.0f)
        for (auto* child : xml->getChildIterator())
            child->setAttribute ("fill-opacity", juce::String (opacity));

    return juce::Drawable::createFromSVG (*xml);
}

std::unique_ptr<juce::Drawable> createScaledDrawableFromResource (float scale)
{
    auto drawable = createDrawableFromResource (makerLogoId);

    // The scale works about the drawable's origin: with 0.5 a point at (100, 40) lands at (50,
    // 20).
    if (drawable != nullptr)
        drawable->setDrawableTransform (juce::AffineTransform::scale (scale));

    return drawable;
}
} // namespace cmn
