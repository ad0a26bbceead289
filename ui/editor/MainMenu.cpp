/*
 * Builds the two parts of the main menu: a header that paints logo, title and version, and a
 * content component that owns the list of items. The list takes its rows from the editor, passed
 * through as its ListBoxModel, and follows the mouse itself to know the hovered row. The header
 * and the content look up their theme colours while painting, whereas the list copies its own into
 * its colour ids and must do so again when the look and feel changes.
 */
#include "ui/editor/MainMenu.h"
#include "core/AppAdapterImpl.h"
#include "platform/AppFolders.h"
#include "ui/look/BinResManager.h"
#include "ui/look/ColourTable.h"
#include "ui/look/Fonts.h"
#include "ui/look/ImageResize.h"
#include "ui/look/ThemeColour.h"

namespace cmn
{
namespace
{
    constexpr int logoSize = 32;
}

//==============================================================================
PluginEditor::MainMenuHeader::MainMenuHeader (PluginEditor& owner)
    : editor (owner),
      logo (BinResManager::loadImage (owner.getLogoImageId()))
{
    // Scaled once here, so that paint can place the logo at its own size; an image that failed to
    // load stays invalid and is skipped there.
    if (logo.isValid() && (logo.getWidth() != logoSize || logo.getHeight() != logoSize))
        logo = resizeImageHighQuality (logo, logoSize, logoSize);

    setSize (250, 64);
}

PluginEditor::MainMenuHeader::~MainMenuHeader() = default;

juce::String PluginEditor::MainMenuHeader::makeVersionLine (const juce::String& version, int wrapperType)
{
    auto line = "Version " + version;
    if (wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        line << ", " << juce::AudioProcessor::getWrapperTypeDescription ((juce::AudioProcessor::WrapperType) wrapperType);
    return line;
}

juce::String PluginEditor::MainMenuHeader::makeTitle (const juce::String& maker, const juce::String& product)
{
    // The search is case-sensitive: with the maker "Abc", "Abc Synth" stays as it is and "Synth"
    // becomes "Abc Synth".
    return product.contains (maker) ? product : maker + " " + product;
}

void PluginEditor::MainMenuHeader::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto background = findThemeColour (*this, ThemeColourId::toolbarActiveText);
    g.fillAll (background);
    // Full contrast gives black or white depending on the background's brightness, so the text
    // stays readable when the theme changes.
    const auto textColour = background.contrasting (1.0f);

    // The logo is centred in a strip 64 wide: at 250 x 64 it sits at (16, 16) and the text gets
    // the other 186 pixels.
    const auto left = juce::jmin (w, 64);
    if (logo.isValid())
        g.drawImageAt (logo, (left - logoSize) / 2, (h - logoSize) / 2);

    // The product file name is the maker's name, a hyphen and the product's own name.
    auto& adapter = AppAdapterImpl::getInstance();
    const juce::String maker (kvb::AppFolders::makerFolderName);
    // The result is empty when the name lacks the maker and hyphen, and the full product name then
    // serves. "Abc-Synth" gives "Synth" here.
    const auto product = adapter.getProductName().fromFirstOccurrenceOf (maker + "-", false, false);
    const auto title = makeTitle (maker, product.isNotEmpty() ? product : adapter.getProductName());

    const auto textWidth = juce::jmax (w - left, 0);
    // Both lines fit between margins of 6, the title served first and neither above 24: at a
    // height of 64 the title covers 6 to 30 and the version 30 to 54, while at 30 the title takes
    // all 18 and the version gets none.
    const auto titleHeight = juce::jmin (juce::jmax (h - 12, 0), 24);
    auto* fonts = Fonts::getInstance();

    g.setColour (textColour);
    g.setFont (fonts != nullptr ? fonts->getFont (2) : juce::Font (14.0f));
    g.drawText (title, left, 6, textWidth, titleHeight, juce::Justification::centredLeft, true);

    const auto versionY = 6 + titleHeight;
    const auto versionHeight = juce::jmin (juce::jmax (h - 12 - titleHeight, 0), 24);
    const auto regular = fonts != nullptr ? fonts->getTypeface (Fonts::regularSlot) : nullptr;
    g.setFont (regular != nullptr ? juce::Font (regular).withHeight (14.0f) : juce::Font (14.0f));
    g.drawText (makeVersionLine (adapter.getVersionString(), adapter.getWrapperType()),
                left, versionY, textWidth, versionHeight, juce::Justification::centredLeft, true);
}

//==============================================================================
PluginEditor::MainMenuContent::MainMenuList::MainMenuList (MainMenuContent& owner, juce::ListBoxModel& menuModel, int rowHeightToUse)
    : juce::ListBox ("MainMenuList", &menuModel),
      content (owner)
{
    setWantsKeyboardFocus (false);
    setRowHeight (juce::jmax (rowHeightToUse, 1));
    getViewport()->setSingleStepSizes (20, rowHeightToUse);
    // Hover is tracked over the rows, which are children of the list.
    addMouseListener (this, true);
    lookAndFeelChanged();
}

PluginEditor::MainMenuContent::MainMenuList::~MainMenuList()
{
    removeMouseListener (this);
}

void PluginEditor::MainMenuContent::MainMenuList::paint (juce::Graphics&)
{
    // The first paint makes the list read its row count from the model again; the flag keeps later
    // paints from repeating that.
    if (! firstPaintDone)
    {
        firstPaintDone = true;
        updateContent();
    }
}

void PluginEditor::MainMenuContent::MainMenuList::lookAndFeelChanged()
{
    juce::ListBox::lookAndFeelChanged();
    setColour (juce::ListBox::backgroundColourId, findThemeColour (*this, ThemeColourId::toolbarBackground));
    setColour (juce::ListBox::outlineColourId, findThemeColour (*this, ThemeColourId::toolbarBackground));
    setColour (juce::ListBox::textColourId, findThemeColour (*this, ThemeColourId::toolbarText));
}

void PluginEditor::MainMenuContent::MainMenuList::setHoverRow (int row)
{
    // Moves within one row end here and cause no repaint.
    if (row == hoverRow)
        return;
    hoverRow = row;
    repaint();
}

void PluginEditor::MainMenuContent::MainMenuList::mouseMove (const juce::MouseEvent& e)
{
    // The event may come from a row component with a position relative to that row, so it is
    // converted to the list first.
    const auto position = e.getEventRelativeTo (this).getPosition();
    setHoverRow (getRowContainingPosition (position.x, position.y));
}

void PluginEditor::MainMenuContent::MainMenuList::mouseExit (const juce::MouseEvent&)
{
    // Passing from one row to another also sends an exit; the hover is cleared only once the mouse
    // is over neither the list nor its children.
    if (! isMouseOver (true))
        setHoverRow (-1);
}

//==============================================================================
PluginEditor::MainMenuContent::MainMenuContent (PluginEditor& owner, int rowHeight)
    : editor (owner)
{
    setOpaque (true);
    // The list refers to this component and uses the editor as its model, so it must not outlive
    // either of them.
    list = std::make_unique<MainMenuList> (*this, owner, rowHeight);
    addAndMakeVisible (*list);
}

PluginEditor::MainMenuContent::~MainMenuContent()
{
    list.reset();
}

void PluginEditor::MainMenuContent::paint (juce::Graphics& g)
{
    g.fillAll (findThemeColour (*this, ThemeColourId::toolbarBackground));
}

void PluginEditor::MainMenuContent::resized()
{
    list->setBounds (getLocalBounds());
}
} // namespace cmn
