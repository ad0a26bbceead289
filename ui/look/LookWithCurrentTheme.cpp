/*
 * Turns a stored theme into colours on a look and chooses the default typeface. The constructor
 * looks the theme up under the process-wide currentThemeName; applyTheme parses it into a map,
 * hands that to applyColourMap and stores the name, so looks built later start from the theme
 * applied last. Colours go to the look passed in, but the font goes to the framework's default
 * look and its font set, so building one of these looks reaches beyond itself.
 */
#include "ui/look/LookWithCurrentTheme.h"

#include <juce_gui_extra/juce_gui_extra.h>

// The settings file sits in a higher layer; only this source reaches it.
#include "app/settings/SettingsFile.h"

namespace cmn
{
namespace
{
const juce::Identifier defaultFontKey { "default_font" };
// Matched exactly, case included: this name, like an empty one, takes the typeface from the font
// set, while "inter" would be looked up as a font by name.
const juce::String embeddedFontName { "Inter" };
} // namespace

LookWithCurrentTheme::LookWithCurrentTheme()
{
    auto settings = SettingsFile::getInstance();
    auto shared = KvLook::getSharedInstance();

    // The base constructor has already run, so a tree without a name leaves the look with the
    // colours set there.
    applyTheme (*this, settings->getTheme (currentThemeName));
    setDefaultFont (settings->getString (defaultFontKey));
}

void LookWithCurrentTheme::applyTheme (KvLook& look, const juce::ValueTree& theme)
{
    // An invalid tree has no properties either, so it also stops here, before the look or
    // currentThemeName changes.
    if (! theme.hasProperty (BuiltInThemes::themeName))
        return;

    ThemeColourMap colours;

    // Walking the table rather than the theme gives the map an entry for each table key, which
    // applyColourMap relies on. The text is hex ARGB: "ff203040" becomes 0xff203040, which is
    // opaque. getHexValue32 returns a signed int, and the cast keeps its bits.
    for (auto& entry : ThemeColourTable::getEntries())
        colours[entry.key] = (juce::uint32) theme.getProperty (entry.colourId).toString().getHexValue32();

    applyColourMap (look, colours);
    // Looks that already exist keep their colours until applyTheme is called on them.
    currentThemeName = theme.getProperty (BuiltInThemes::themeName).toString();
}

void LookWithCurrentTheme::applyColourMap (KvLook& look, const ThemeColourMap& colours)
{
    using K = ThemeColourId;

    for (auto& [key, argb] : colours)
        look.setColour ((int) key, juce::Colour (argb));

    auto colourOf = [&colours] (K key) { return juce::Colour (colours.at (key)); };
    auto setAll = [&look] (juce::Colour colour, std::initializer_list<int> ids)
    {
        for (auto id : ids)
            look.setColour (id, colour);
    };

    setAll (colourOf (K::panelBackgroundActive), { juce::PopupMenu::highlightedBackgroundColourId,
                                                   juce::DirectoryContentsDisplayComponent::highlightColourId });
    setAll (colourOf (K::toolbarText), { juce::TextButton::textColourOnId });
    setAll (colourOf (K::levelMeterThumb), { juce::Slider::thumbColourId });
    setAll (colourOf (K::levelMeterTrack), { juce::Slider::trackColourId });
    setAll (colourOf (K::scrollbarThumb), { juce::ScrollBar::thumbColourId });
    setAll (colourOf (K::textEditorCaret), { juce::CaretComponent::caretColourId,
                                             juce::TextEditor::focusedOutlineColourId });
    // Off and on buttons share this fill, so among these ids only the text colour tells them
    // apart: toolbarText when on, panelText when off.
    setAll (colourOf (K::toolbarBackground), { juce::TextButton::buttonColourId,
                                               juce::TextButton::buttonOnColourId,
                                               juce::ComboBox::backgroundColourId,
                                               juce::ListBox::backgroundColourId });

    const auto panelBackground = colourOf (K::panelBackground);
    // The framework look draws some parts from its colour scheme rather than from colour ids, so
    // the scheme needs the colour too. Changing it in place leaves the ids set above alone,
    // whereas setColourScheme would reset them.
    look.getCurrentColourScheme().setUIColour (juce::LookAndFeel_V4::ColourScheme::widgetBackground, panelBackground);
    setAll (panelBackground, { juce::TooltipWindow::backgroundColourId,
                               juce::FileBrowserComponent::currentPathBoxBackgroundColourId,
                               juce::FileBrowserComponent::filenameBoxBackgroundColourId });
    // Popups stay a touch translucent whatever the theme says.
    look.setColour (juce::PopupMenu::backgroundColourId, panelBackground.withAlpha ((juce::uint8) 0xfc));

    setAll (colourOf (K::canvasBackground), { juce::ResizableWindow::backgroundColourId,
                                              juce::ScrollBar::backgroundColourId,
                                              juce::Slider::backgroundColourId,
                                              juce::TextEditor::backgroundColourId });
    setAll (colourOf (K::panelText), { juce::TooltipWindow::textColourId,
                                       juce::TextButton::textColourOffId,
                                       juce::ComboBox::textColourId,
                                       juce::ListBox::textColourId,
                                       juce::Label::textColourId,
                                       juce::Label::textWhenEditingColourId,
                                       juce::TextEditor::textColourId,
                                       juce::PropertyComponent::labelTextColourId,
                                       juce::PopupMenu::textColourId,
                                       juce::KeyMappingEditorComponent::textColourId,
                                       juce::DirectoryContentsDisplayComponent::textColourId,
                                       juce::Slider::textBoxTextColourId,
                                       juce::FileBrowserComponent::currentPathBoxTextColourId,
                                       juce::FileBrowserComponent::currentPathBoxArrowColourId,
                                       juce::FileBrowserComponent::filenameBoxTextColourId,
                                       juce::FileChooserDialogBox::titleTextColourId,
                                       juce::AlertWindow::textColourId,
                                       juce::DirectoryContentsDisplayComponent::highlightedTextColourId });
    setAll (colourOf (K::popupMenuOutline), { juce::TooltipWindow::outlineColourId,
                                              juce::ComboBox::outlineColourId,
                                              juce::TextEditor::outlineColourId,
                                              juce::ListBox::outlineColourId });
    // A default-constructed colour is fully transparent, so the text box outline disappears and a
    // tree view shows what lies behind it.
    setAll (juce::Colour(), { juce::Slider::textBoxOutlineColourId, juce::TreeView::backgroundColourId });
}

void LookWithCurrentTheme::setDefaultFont (const juce::String& fontName)
{
    auto& defaultLook = juce::LookAndFeel::getDefaultLookAndFeel();
    auto* fonts = Fonts::getInstance();

    // A default look of this type brings its own font set, which takes precedence. Otherwise the
    // pointer from getInstance stays, and it is checked for null before each use.
    if (auto* kvLook = dynamic_cast<KvLook*> (&defaultLook))
        fonts = &kvLook->getFonts();

    juce::Typeface::Ptr typeface;

    // The height has no effect, since a typeface is independent of size. With no usable name and
    // no font set, the typeface stays null.
    if (fontName.isNotEmpty() && fontName != embeddedFontName)
        typeface = juce::Font (fontName, "Regular", 15.0f).getTypefacePtr();
    else if (fonts != nullptr)
        typeface = fonts->getTypeface (Fonts::regularSlot);

    if (fonts != nullptr)
        fonts->setDefaultTypeface (typeface);

    defaultLook.setDefaultSansSerifTypeface (typeface);
}
} // namespace cmn
