/*
 * Builds the about dialog. The constructor reads the logo and technology line once, wires the
 * buttons and hides a license overlay with its back button; paint() draws the name, notice,
 * version badge and logo, while resized() places the buttons below them. Showing the license only
 * toggles visibility, since the overlay is laid out along with everything else. The agreement text
 * is reflowed when the overlay is constructed, so that the editor can wrap it to its own width.
 */
#include "online/AboutPanel.h"
#include "core/AppAdapterImpl.h"
#include "online/OnlineEndpoints.h"
#include "ui/editor/DesktopOpener.h"
#include "ui/look/BinResManager.h"
#include "ui/look/ColourTable.h"
#include "ui/look/Fonts.h"
#include "ui/look/ImageResize.h"
#include "ui/look/KvLook.h"
#include "ui/look/StackShadow.h"

namespace cmn
{
namespace
{
juce::Colour themeColour (const juce::Component& c, ThemeColourId key) { return c.findColour ((int) key); }

void drawButtonGroupShadow (juce::Graphics& g, juce::Rectangle<int> area)
{
    juce::Path path;
    // Inset by 4 px on each side, so a 320 x 36 button yields 312 x 28; the clamps keep tiny areas
    // from going negative.
    const auto inner = juce::Rectangle<int> (area.getX() + 4, area.getY() + 4,
                                             juce::jmax (0, area.getWidth() - 8), juce::jmax (0, area.getHeight() - 8));
    path.addRoundedRectangle (inner.toFloat(), 8.0f);
    StackShadow::drawShadow (StackShadow::keyForName ("about_panel"), g, path, juce::Colour (0x52000000), 8, { 0, 0 });
}
} // namespace

//==============================================================================
AboutPanel::LicensePanel::LicensePanel()
{
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor.setReadOnly (true);
    editor.setMultiLine (true, true);
    // Has to come before setText(): a TextEditor font applies only to text inserted afterwards.
    editor.setFont (juce::Font (15.0f, juce::Font::plain));
    editor.setLineSpacing (1.1f);
    editor.setText (reflowParagraphs (loadAgreementText()), false);
    addAndMakeVisible (editor);
}

AboutPanel::LicensePanel::~LicensePanel() = default;

// Returns an empty string when the resource is absent or empty, which leaves the editor blank. The
// product name is inserted in single quotes.
juce::String AboutPanel::LicensePanel::loadAgreementText()
{
    auto& adapter = AppAdapterImpl::getInstance();
    juce::MemoryBlock data;
    if (! BinResManager::getData (adapter.getLicenseAgreementResourceId(), data) || data.isEmpty())
        return {};

    return juce::String::fromUTF8 (static_cast<const char*> (data.getData()), (int) data.getSize())
        .replace ("%(PRODUCT)%", "'" + adapter.getProductName() + "'");
}

// Undoes hard line wraps. Blank lines separate paragraphs; inside one, lines are joined with a
// space unless a list item starts or the first line is a heading. For example "TERMS", "You may",
// "use it." becomes "TERMS" on its own line followed by "You may use it.".
juce::String AboutPanel::LicensePanel::reflowParagraphs (const juce::String& text)
{
    const auto startsListItem = [] (const juce::String& line)
    {
        if (line.startsWith ("- ") || line.startsWith ("* ") || line.startsWith (juce::String::fromUTF8 ("\xe2\x80\xa2 ")))
            return true;
        // The blank after the mark is required, so a wrapped line starting with "1.5" is not taken
        // for an item.
        const auto digits = line.initialSectionContainingOnly ("0123456789");
        return digits.isNotEmpty() && (line.substring (digits.length()).startsWith (") ") || line.substring (digits.length()).startsWith (". "));
    };
    const auto isHeading = [] (const juce::String& line)
    {
        // The capital letter test keeps lines of digits or dashes from counting as headings.
        // "LIMITED WARRANTY" passes, while "1. SCOPE" fails on its full stop.
        return line.containsAnyOf ("ABCDEFGHIJKLMNOPQRSTUVWXYZ") && line.toUpperCase() == line && ! line.containsAnyOf (".,;:!?");
    };

    juce::StringArray paragraphs, lines;
    juce::String current;
    int linesRead = 0; // of the paragraph
    const auto endLine = [&]
    {
        if (current.isNotEmpty())
            lines.add (current);
        current.clear();
    };
    // Adds nothing when no line was collected, so leading or repeated blank lines leave no empty
    // paragraphs.
    const auto endParagraph = [&]
    {
        endLine();
        if (! lines.isEmpty())
            paragraphs.add (lines.joinIntoString ("\n"));
        lines.clear();
        linesRead = 0;
    };

    for (auto line : juce::StringArray::fromLines (text))
    {
        line = line.trim();
        if (line.isEmpty())
        {
            endParagraph();
            continue;
        }

        // The heading test applies to the second line only, while current still holds just the
        // paragraph's first line.
        if (++linesRead == 1)
            current = line;
        else if (startsListItem (line) || (linesRead == 2 && isHeading (current)))
        {
            endLine();
            current = line;
        }
        else
            current << ' ' << line;
    }
    // Text that does not end in a blank line still has its last paragraph open here.
    endParagraph();
    return paragraphs.joinIntoString ("\n\n");
}

void AboutPanel::LicensePanel::resized()
{
    // The 40 px at the top leave room for the back button, which belongs to the parent and lies
    // over this panel.
    editor.setBounds (16, 40, juce::jmax (0, getWidth() - 32), juce::jmax (0, getHeight() - 48));
}

void AboutPanel::LicensePanel::paint (juce::Graphics& g)
{
    g.setColour (themeColour (*this, ThemeColourId::dialogBackground));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 12.0f);
}

//==============================================================================
AboutPanel::AboutPanel() : look (KvLook::getSharedInstance())
{
    setLookAndFeel (look.get());
    auto& adapter = AppAdapterImpl::getInstance();

    websiteButton.setButtonText ("Website");
    // The connected edges make the three links look like one block, so they must match the
    // top-to-bottom order in resized().
    websiteButton.setConnectedEdges (juce::Button::ConnectedOnBottom);
    communityButton.setButtonText ("Community");
    communityButton.setConnectedEdges (juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
    contactButton.setButtonText ("Contact Us");
    contactButton.setConnectedEdges (juce::Button::ConnectedOnTop);
    licenseButton.setButtonText ("License");

    websiteButton.onClick = [this] { DesktopOpener::openUrl (*this, AppAdapterImpl::getInstance().getWebsiteUrl().toString (true)); };
    communityButton.onClick = [this] { DesktopOpener::openUrl (*this, OnlineEndpoints::getCurrent().join ("forums/")); };
    contactButton.onClick = [this] { DesktopOpener::openUrl (*this, AppAdapterImpl::getInstance().getContactUrl()); };
    licenseButton.onClick = [this] { showLicense (true); };
    backButton.onClick = [this] { showLicense (false); };

    for (auto* button : { &websiteButton, &communityButton, &contactButton, &licenseButton })
        addAndMakeVisible (button);

    // Added after the other buttons so that it covers them, and left hidden until
    // showLicense(true). The back button is always on top, or the overlay would cover it too.
    addChildComponent (licensePanel);
    backButton.setButtonText (";");
    backButton.setAlwaysOnTop (true);
    addChildComponent (backButton);

    logo = BinResManager::loadImage (adapter.getAboutImageResourceId());
    technologyLine = getTechnologyLine (adapter.getWrapperType());

    // Clicks on the bare panel pass through to what lies behind it; the child buttons still
    // receive theirs.
    setInterceptsMouseClicks (false, true);
    // Triggers resized(), hence it comes after the children are set up.
    setSize (360, 420);
}

// Detaches the look before the member holding it is destroyed.
AboutPanel::~AboutPanel() { setLookAndFeel (nullptr); }

juce::String AboutPanel::getTechnologyLine (int wrapperType)
{
    switch (wrapperType)
    {
        case juce::AudioProcessor::wrapperType_VST:  return "VST Plugin Technology by Steinberg";
        case juce::AudioProcessor::wrapperType_VST3: return "VST3 Plugin Technology by Steinberg";
        case juce::AudioProcessor::wrapperType_AudioUnit: return "AU Plugin Technology by Apple";
        default: return {};
    }
}

juce::Rectangle<int> AboutPanel::getVersionBadgeArea (int w, int h)
{
    // Centres the badge in a band of at most 32 px that starts at y = 162. At 360 x 420 that gives
    // x = 148, y = 166.
    return { (w - 64) / 2, 162 + (juce::jmin (juce::jmax (h - 162, 0), 32) - 24) / 2, 64, 24 };
}

void AboutPanel::showLicense (bool show)
{
    licensePanel.setVisible (show);
    backButton.setVisible (show);
}

void AboutPanel::resized()
{
    const auto w = getWidth(), h = getHeight();
    licensePanel.setBounds (0, 0, w, h);
    backButton.setBounds (2, 0, 40, 40);

    // At 360 x 420 the links take rows from 220, 256 and 292, and the license button starts at 340
    // after a 12 px gap.
    auto area = juce::Rectangle<int> (20, 220, juce::jmax (0, w - 40), juce::jmax (0, h - 230));
    for (auto* link : { &websiteButton, &communityButton, &contactButton })
    {
        const auto row = area.removeFromTop (juce::jmin (36, area.getHeight()));
        // One extra pixel above and below makes neighbouring links overlap by 2 px, which leaves
        // no gap between their joined edges.
        link->setBounds (row.expanded (0, 1));
    }
    area.removeFromTop (juce::jmin (12, area.getHeight()));
    licenseButton.setBounds (area.removeFromTop (juce::jmin (36, area.getHeight())));
}

void AboutPanel::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    auto& adapter = AppAdapterImpl::getInstance();
    const auto text = themeColour (*this, ThemeColourId::panelText);

    g.setColour (themeColour (*this, ThemeColourId::dialogBackground));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 12.0f);

    drawStyledText (g, adapter.getProductName(), 0, 100, w, 30, text, 1, 30, juce::Justification::centred);

    g.setColour (text);
    g.setFont (juce::Font (16.0f, juce::Font::plain));
    g.drawText (adapter.getLegalNotice(), 0, 132, w, 30, juce::Justification::centred, true);

    const auto badge = getVersionBadgeArea (w, h);
    const auto accent = themeColour (*this, ThemeColourId::toolbarActiveText);
    g.setColour (accent);
    g.fillRoundedRectangle (badge.toFloat(), 12.0f);
    // At full strength contrasting() gives black or white, whichever suits the accent's
    // brightness, so the text stays legible in any theme.
    drawStyledText (g, "v" + adapter.getVersionString(), badge.getX(), badge.getY(), badge.getWidth(), badge.getHeight(),
                    accent.contrasting (1.0f), 2, 16, juce::Justification::centred);

    if (logo.isValid())
    {
        // The scaled copy is kept between paints, so the costly resize runs only while no 84 x 84
        // version exists.
        if (! scaledLogo.isValid() || scaledLogo.getWidth() != 84 || scaledLogo.getHeight() != 84)
            scaledLogo = resizeImageHighQuality (logo, 84, 84);
        g.drawImage (scaledLogo, juce::Rectangle<int> ((w - 84) / 2, (juce::jmin (h, 120) - 84) / 2, 84, 84).toFloat(),
                     juce::RectanglePlacement::stretchToFit);
    }

    if (technologyLine.isNotEmpty())
    {
        // Reserves up to 20 px at the bottom with 4 px of padding above and below: at height 420
        // the text occupies y = 404 to 416.
        const auto m = juce::jmin (h, 20);
        g.setColour (text);
        g.setFont (juce::Font (12.0f, juce::Font::plain));
        g.drawText (technologyLine, 10, h - m + 4, juce::jmax (w - 20, 0), juce::jmax (m - 8, 0), juce::Justification::centred, true);
    }

    // The union gives the three links a single shadow. Children paint after their parent, so the
    // shadows end up underneath the buttons.
    drawButtonGroupShadow (g, websiteButton.getBounds().getUnion (communityButton.getBounds()).getUnion (contactButton.getBounds()));
    drawButtonGroupShadow (g, licenseButton.getBounds());
}
} // namespace cmn
