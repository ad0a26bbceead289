/*
 * Measures and paints the application's widgets for JUCE, from menus and tooltips to sliders,
 * tables and window buttons. Colours are looked up by theme key in the look or through the
 * component being drawn, and the constructor fills in every key so that painting works before a
 * theme is applied. Several methods work in pairs and must agree on their numbers: one reports a
 * size, another paints inside it, with drawsShadowMargins deciding for both whether a transparent
 * shadow margin surrounds a tooltip. Components pick variants through named properties. Owners
 * share one look through a common holder.
 */
#include "ui/look/KvLook.h"

#include "platform/SharedInstanceHolder.h"
#include "ui/look/AppDocumentWindowButton.h"
#include "ui/look/StackShadow.h"
#include "ui/look/TooltipText.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

// The settings file sits in a higher layer; only this source reaches it.
#include "app/settings/SettingsFile.h"

namespace cmn
{
namespace
{
using K = ThemeColourId;

// Distance from the menu window's edge to its items. The painted body is inset 5 px at the sides
// and 6 px above and below, so the items keep 7 and 6 px clear inside it. A smaller value could
// push rows over the outline or into the shadow.
constexpr int popupBorder = 12;
// Shadow room on each side of a tooltip. getTooltipBounds adds it and drawTooltip takes it off
// again; the literal 6 and 6.5 offsets in drawTooltip repeat this value and must change with it.
constexpr int tooltipMargin = 6;

const juce::Identifier boldTextProperty { "bold_text" };
const juce::Identifier noBackgroundProperty { "NoBackground" };
const juce::Identifier noOutlineProperty { "NoOutline" };
const juce::Identifier nativeWindowKey { "native_window" };

int shadowKey (const char* name) { return StackShadow::keyForName (name); }

// Both styles get a background that shows on hover and a text label that lets clicks through to
// the box.
bool isSelectorStyle (const juce::String& style) { return style == "InputSelector" || style == "PresetSelector"; }

juce::String styleOf (const juce::Component& component)
{
    // A component without the property gives an empty text, which matches none of the style names
    // and so leads to the ordinary drawing.
    return component.getProperties()[KvLook::styleProperty].toString();
}

juce::Path roundedRectangle (float x, float y, float w, float h, float corner)
{
    juce::Path path;
    path.addRoundedRectangle (x, y, w, h, corner);
    return path;
}

/** A font of the look's font set in a style (FontStyle) at a height. */
juce::Font styledFont (const KvLook& look, FontStyle style, float height)
{
    return look.getFonts().getFont (style, height);
}
} // namespace

// The default colours are read as hexadecimal ARGB, so each text needs its alpha digits: six
// digits alone would give alpha 0, a fully transparent colour.
KvLook::KvLook()
    : fonts (Fonts::getSharedInstance())
{
    // Until a theme is applied the theme keys hold the built-in "Default" colours: the framework
    // asserts on a colour id that was never set, and a look may draw before any theme arrives.
    for (auto& entry : ThemeColourTable::getEntries())
        setColour ((int) entry.key, juce::Colour ((juce::uint32) juce::String (entry.defaultColour).getHexValue32()));
}

KvLook::~KvLook() = default;

// Both accessors below must go through this one holder, or a look created by one would be unknown
// to the other.
static kvb::SharedInstanceHolder<KvLook>& sharedLookHolder()
{
    static kvb::SharedInstanceHolder<KvLook> holder;
    return holder;
}

// The caller has to keep the returned pointer for as long as components use the look, since the
// holder does not keep it alive.
std::shared_ptr<KvLook> KvLook::getSharedInstance()
{
    return sharedLookHolder().lockOrCreate();
}

KvLook* KvLook::getShared()
{
    // Creating one here would hand out a look that dies before the caller gets it.
    return sharedLookHolder().lockIfAlive().get();
}

bool KvLook::drawsShadowMargins() const
{
    // An explicit choice wins over what the desktop reports. Without see-through windows a shadow
    // margin would appear as a solid border, so the drawing methods then fill the window to its
    // edges.
    return transparentWindows.has_value() ? *transparentWindows : juce::Desktop::canUseSemiTransparentWindows();
}

//==============================================================================
void KvLook::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height, const juce::PopupMenu::Options&)
{
    const auto w = (float) width;
    const auto h = (float) height;

    if (! drawsShadowMargins())
    {
        // Square corners here: rounded ones would leave unpainted pixels in an opaque window.
        g.setColour (getThemeColour (K::popupMenuBackground));
        g.fillRect (0, 0, width, height);
        g.setColour (getThemeColour (K::popupMenuOutline));
        g.drawRect (0, 0, width, height, 1);
        return;
    }

    // The shadow's shape lies under the body, so just its blurred rim shows. In a 200 x 100 window
    // the shape is 180 x 80 at (10, 10) and the body 190 x 88 at (5, 6). The clamps keep a window
    // under 20 px from giving a negative size.
    StackShadow::drawShadow (shadowKey ("popup_menu_background"), g,
                             roundedRectangle (10.0f, 10.0f, juce::jmax (w - 20.0f, 0.0f), juce::jmax (h - 20.0f, 0.0f), 5.0f),
                             juce::Colours::black.withAlpha ((juce::uint8) 0x99), 11, { 0, 1 });

    const juce::Rectangle<float> body (5.0f, 6.0f, w - 10.0f, h - 12.0f);
    g.setColour (getThemeColour (K::popupMenuBackground));
    g.fillRoundedRectangle (body, 8.0f);
    g.setColour (getThemeColour (K::popupMenuOutline));
    g.drawRoundedRectangle (body, 8.0f, 1.0f);
}

// Lays the row out by spending a width budget: x or textX marks the left edge and remaining the
// width still free. The leading icon or tick takes its share first, then the sub-menu arrow from
// the right, then the text gets what is left. Each share is limited to remaining, so the budget
// cannot go below zero in a very narrow menu. The key caps come last and are painted over the
// right end of the text area.
void KvLook::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                const juce::String& shortcutKeyText, const juce::Drawable* icon, const juce::Colour*)
{
    if (isSeparator)
    {
        g.setColour (getThemeColour (K::toolbarBackground).contrasting (0.1f));
        // A 1 px line at half height, 15 px in from both sides: a row 10 px high puts it 4 px
        // down.
        g.fillRect (area.getX() + 15, area.getY() + (juce::jmax (area.getHeight(), 0) - 1) / 2,
                    juce::jmax (area.getWidth() - 30, 0), 1);
        return;
    }

    auto x = area.getX() + 7;
    auto remaining = juce::jmax (area.getWidth() - 14, 0);
    const auto rowHeight = juce::jmax (area.getHeight(), 0);
    const auto y = area.getY();
    const auto textColour = findColour (juce::PopupMenu::textColourId).withMultipliedAlpha (isActive ? 1.0f : 0.5f);

    // A disabled row gets no highlight, so hovering does not make it look clickable.
    if (isHighlighted && isActive)
    {
        g.setColour (getThemeColour (K::popupMenuBackgroundActive));
        g.fillRoundedRectangle ((float) (x + 4), (float) y, (float) juce::jmax (remaining - 8, 0), (float) rowHeight, 5.0f);
    }

    auto font = getPopupMenuFont();
    // A twentieth of the row's width, at most 5 px: 60 px gives 3, and 100 px or more gives 5.
    const auto margin = juce::jmin (area.getWidth() / 20, 5);
    remaining = juce::jmax (remaining - 2 * margin, 0);
    x += margin;

    // The same 1.3 ratio is used in getIdealPopupMenuItemSize, so text is measured at the size it
    // is drawn. A 22 px row allows a font of about 16.9.
    if (font.getHeight() > (float) rowHeight / 1.3f)
        font.setHeight ((float) rowHeight / 1.3f);

    // The leading column for an icon or a tick: 17 px in a 22 px row. A plain row gets an 8 px
    // indent instead, so there its text starts further left than that of a ticked row.
    const auto column = juce::jmin (remaining, juce::roundToInt ((float) rowHeight / 1.3f));
    int textX;

    if (icon != nullptr)
    {
        // onlyReduceInSize keeps a small icon at its own size instead of blowing it up to fill the
        // column.
        icon->drawWithin (g, juce::Rectangle<int> (x, y, column, rowHeight).toFloat(),
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
        remaining -= column;
        // Half a column between icon and text: 8 px in a 22 px row, so the text starts 25 px after
        // x.
        const auto gap = juce::jmin (remaining, juce::roundToInt ((float) rowHeight / 1.3f / 2.0f));
        textX = x + column + gap;
        remaining -= gap;
    }
    else if (isTicked)
    {
        // The height passed here does not matter, because the path is then scaled, in proportion,
        // into the middle three fifths of the column: 10.2 px starting 3.4 px in for a column of
        // 17.
        const auto tick = getTickShape (1.0f);
        const juce::Rectangle<float> tickArea ((float) x + (float) column / 5.0f, (float) y,
                                               3.0f * (float) column / 5.0f, (float) rowHeight);
        g.setColour (textColour);
        g.fillPath (tick, tick.getTransformToScaleToFit (tickArea, true));
        textX = x + column;
        remaining -= column;
    }
    else
    {
        const auto indent = juce::jmin (remaining, 8);
        textX = x + indent;
        remaining -= indent;
    }

    g.setColour (textColour);

    if (hasSubMenu)
    {
        const auto arrow = 0.6f * font.getHeight();
        // The arrow's width is reserved before the text is drawn, so the two cannot overlap. A 15
        // px font gives an arrow 9 px tall and takes 12 px from the right.
        const auto taken = juce::jmin (remaining, (int) arrow + 3);
        const auto arrowX = (float) (textX + remaining - taken);
        const auto centreY = (float) (y + rowHeight / 2);

        juce::Path chevron;
        chevron.startNewSubPath (arrowX, centreY - arrow / 2.0f);
        chevron.lineTo (arrowX + arrow / 2.0f, centreY);
        chevron.lineTo (arrowX, centreY + arrow / 2.0f);
        g.strokePath (chevron, juce::PathStrokeType (1.5f));
        remaining -= taken;
    }

    remaining -= juce::jmin (3, remaining);

    g.setFont (font);
    g.drawFittedText (text, textX, y, remaining, rowHeight, juce::Justification::centredLeft, 1, 1.0f);

    if (shortcutKeyText.isEmpty())
        return;

    juce::StringArray keys;
    // "Ctrl + S" splits into two keys, and the trim below removes the spaces around the plus sign.
    // The loop runs from the last key to the first because the caps are placed from the right edge
    // inwards.
    keys.addTokens (shortcutKeyText, "+", {});

    const auto capFont = styledFont (*this, 2, 10.5f);
    auto right = textX + remaining;

    for (int i = keys.size(); --i >= 0;)
    {
        const auto key = keys[i].trim();
        // At least 15 px, so narrow letters still get a key-shaped cap: text 5 px wide would need
        // 13 and gets 15. The painted cap is 2 px narrower than the space taken, which leaves the
        // gap to its neighbour.
        const auto capWidth = juce::jmax ((int) std::ceil (capFont.getStringWidthFloat (key) + 8.0f), 15);
        const auto taken = juce::jmin (remaining, capWidth);
        const juce::Rectangle<int> cap (right - taken - 3, y + 5, juce::jmax (taken - 2, 0), juce::jmax (rowHeight - 10, 0));

        // Text and background colours swap roles on a cap: it is filled with the text colour and
        // lettered in the background colour.
        g.setColour (getThemeColour (K::popupMenuText).withAlpha (isActive ? 0.9f : 0.35f));
        g.fillRoundedRectangle (cap.toFloat(), 3.0f);
        g.setColour (getThemeColour (K::popupMenuBackground));
        g.setFont (capFont);
        g.drawText (key, cap, juce::Justification::centred, true);

        remaining -= taken;
        right -= taken;
    }
}

// Must allow for what drawPopupMenuItem spends beside the text. With a standard height of 22 and
// text 80 px wide, the width is 80 + 22 + 17 + 3 = 122.
void KvLook::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                        int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        // A tenth of a normal row, so 2 px at a standard height of 22. A standard height of 0 or
        // less means that none was given.
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 10 : 10;
        return;
    }

    auto font = getPopupMenuFont();

    if (standardMenuItemHeight > 0 && font.getHeight() > (float) standardMenuItemHeight / 1.3f)
        font.setHeight ((float) standardMenuItemHeight / 1.3f);

    idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight : juce::roundToInt (font.getHeight() * 1.3f);

    // Room for the leading tick or icon column and the arrow's spacing too: with only the row
    // height added, the widest item's text was cut short when it had an icon or a sub-menu.
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + idealHeight
               + juce::roundToInt ((float) idealHeight / 1.3f) + 3;

    // The framework measures "text   shortcut"; the key caps take less room than the spaces.
    if (text.contains ("  "))
        idealWidth -= 46;
}

int KvLook::getMenuWindowFlags()
{
    // The system's drop shadow flag is left out, because the menu background paints its own shadow
    // and the two would add up.
    return juce::ComponentPeer::windowIsTemporary;
}

int KvLook::getPopupMenuBorderSize()
{
    return popupBorder;
}

juce::PopupMenu::Options KvLook::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    auto options = LookAndFeel_V4::getOptionsForComboBoxPopupMenu (box, label).withStandardItemHeight (22);

    // Inside a plug-in editor the menu becomes a child of the editor rather than a desktop window
    // of its own. preparePopupMenuWindow tells the two cases apart by the window's parent. A box
    // outside an editor keeps the standard options.
    if (auto* editor = box.findParentComponentOfClass<juce::AudioProcessorEditor>())
        options = options.withParentComponent (editor);

    return options;
}

void KvLook::preparePopupMenuWindow (juce::Component& window)
{
    LookAndFeel_V4::preparePopupMenuWindow (window);

    // A click on an item takes the keys, and an item takes none itself, so the framework hands
    // them up its parents: in a window of its own that ends at the menu, but inside the editor
    // it reaches the editor, behind the dialog the menu was opened from (Settings' lists), where
    // Escape is no one's. The control that opened the menu keeps them, as with a menu in its
    // own window.
    if (window.getParentComponent() != nullptr)
        for (auto* item : window.getChildren())
            item->setMouseClickGrabsKeyboardFocus (false);
}

//==============================================================================
juce::Rectangle<int> KvLook::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                               juce::Rectangle<int> parentArea)
{
    const auto layout = layoutTooltipText (tipText, getThemeColour (K::popupMenuText));
    // The padding around the text is 17 px in width and 10 in height, so text of 100 x 14 gives a
    // body of 117 x 24. drawTooltip works back from these totals, so the numbers have to change
    // together.
    const auto bodyWidth = (int) (layout.getWidth() + 17.0f);
    const auto bodyHeight = (int) (layout.getHeight() + 10.0f);

    // The body sits at the same place with or without the shadow margin around it.
    const auto x = screenPos.x <= parentArea.getX() + parentArea.getWidth() / 2 ? screenPos.x + 24
                                                                                  : screenPos.x - bodyWidth - 12;
    // On each axis the body opens towards the half of the area with more room. In an area from 0
    // to 1000 with a body 117 wide, a pointer at 300 puts its left edge at 324, and one at 800
    // puts it at 800 - 117 - 12 = 671.
    const auto y = screenPos.y <= parentArea.getY() + parentArea.getHeight() / 2 ? screenPos.y + 6
                                                                                   : screenPos.y - bodyHeight - 6;
    const auto margin = drawsShadowMargins() ? tooltipMargin : 0;

    // The final constraint acts on the window with its margin, so near an edge the tooltip can be
    // moved from the place worked out above.
    return juce::Rectangle<int> (x - margin, y - margin, juce::jmax (bodyWidth + 2 * margin, 0),
                                 juce::jmax (bodyHeight + 2 * margin, 0))
        .constrainedWithin (parentArea);
}

void KvLook::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto layout = layoutTooltipText (expandCharacterCodes (text), getThemeColour (K::popupMenuText));

    if (! drawsShadowMargins())
    {
        g.setColour (getThemeColour (K::popupMenuBackground));
        g.fillRect (0, 0, width, height);
        g.setColour (getThemeColour (K::popupMenuOutline));
        g.drawRect (0, 0, width, height, 1);
        // The text starts 9 px from the body's left edge, the same distance as in the variant with
        // a shadow.
        layout.draw (g, juce::Rectangle<int> (9, 0, juce::jmax (width - 18, 0), height).toFloat());
        return;
    }

    // Takes the margins off again to get the body: a window of 129 x 36 gives 117 x 24.
    const auto w = (float) juce::jmax (width - 2 * tooltipMargin, 0);
    const auto h = (float) juce::jmax (height - 2 * tooltipMargin, 0);

    StackShadow::drawShadow (shadowKey ("tooltip_wnd"), g,
                             roundedRectangle (8.0f, 8.0f, juce::jmax (w - 4.0f, 0.0f), juce::jmax (h - 4.0f, 0.0f), 5.0f),
                             juce::Colours::black.withAlpha ((juce::uint8) 0x70), 8, {});

    g.setColour (getThemeColour (K::popupMenuBackground));
    g.fillRoundedRectangle (6.0f, 6.0f, w, h, 5.0f);
    g.setColour (getThemeColour (K::popupMenuOutline));
    // A 1 px stroke is centred on its path, so half a pixel of offset makes it cover whole pixels
    // instead of blurring over two.
    g.drawRoundedRectangle (6.5f, 6.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 5.0f, 1.0f);

    // For the 129 x 36 window the text area is 99 x 24 and starts at (117 - 99) / 2 + 6 = 15,
    // which is 9 px inside the body. The first 6 is the body's own offset.
    const auto textWidth = (float) (width - 30);
    const auto textHeight = (float) (height - 12);
    layout.draw (g, { (w - textWidth) / 2.0f + 6.0f, (h - textHeight) / 2.0f + 6.0f, textWidth, textHeight });
}

void KvLook::drawBubble (juce::Graphics& g, juce::BubbleComponent&, const juce::Point<float>& tip,
                         const juce::Rectangle<float>& body)
{
    // A fifth of the shorter side, at most 15 px: a body of 100 x 40 gets an arrow base of 8.
    const auto arrowBase = juce::jmin (0.2f * body.getWidth(), 0.2f * body.getHeight(), 15.0f);
    const juce::Rectangle<float> tipPixel (tip.x, tip.y, 1.0f, 1.0f);
    // The bubble has to fit inside this area, so it must reach out to the tip as well as cover the
    // body. With an empty body just the tip's pixel is used.
    const auto maximumArea = body.isEmpty() ? tipPixel : body.getUnion (tipPixel);
    const juce::Rectangle<float> outline (body.getX() + 0.5f, body.getY() + 0.5f,
                                          juce::jmax (body.getWidth() - 1.0f, 0.0f), juce::jmax (body.getHeight() - 1.0f, 0.0f));

    juce::Path path;
    path.addBubble (outline, maximumArea, tip, 5.0f, arrowBase);

    StackShadow::drawShadow (shadowKey ("bubble"), g, path, juce::Colours::black.withAlpha ((juce::uint8) 0x70), 8, {});

    g.setColour (getThemeColour (K::popupMenuBackground));
    g.fillPath (path);
    g.setColour (getThemeColour (K::popupMenuOutline));
    g.strokePath (path, juce::PathStrokeType (1.0f));
}

void KvLook::drawCallOutBoxBackground (juce::CallOutBox& box, juce::Graphics& g, const juce::Path& path,
                                       juce::Image& cachedImage)
{
    // The shadow is rendered once into the image the caller keeps, and later paints reuse it. A
    // new path or size shows a matching shadow only after the caller passes a null image again.
    // The size is at least 1 x 1 because an image cannot be empty.
    if (cachedImage.isNull())
    {
        cachedImage = juce::Image (juce::Image::ARGB, juce::jmax (box.getWidth(), 1), juce::jmax (box.getHeight(), 1), true);
        juce::Graphics shadowGraphics (cachedImage);
        StackShadow::drawShadow (shadowKey ("callout_box_background"), shadowGraphics, path,
                                 juce::Colours::black.withAlpha ((juce::uint8) 0x4c), 8, { 0, 1 });
    }

    // Images are drawn with the current colour's opacity, so an opaque colour has to be set first
    // or the shadow could come out fainter.
    g.setColour (juce::Colours::black);
    g.drawImageAt (cachedImage, 0, 0);

    g.setColour (getThemeColour (box, K::popupMenuBackground));
    g.fillPath (path);
    g.setColour (getThemeColour (box, K::popupMenuOutline));
    g.strokePath (path, juce::PathStrokeType (1.0f));
}

int KvLook::getCallOutBoxBorderSize (const juce::CallOutBox&)
{
    // Room on each side of the content for the arrow and the shadow, both of which are painted
    // outside the body.
    return 20;
}

void KvLook::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                           juce::TextLayout& textLayout)
{
    const auto bounds = alert.getLocalBounds();
    const auto cornerSize = 8.0f;

    // The outline comes first because the clip set below shuts out the outermost pixel. That same
    // clip keeps the oversized icon from painting over the outline.
    g.setColour (getThemeColour (alert, K::popupMenuOutline));
    g.drawRoundedRectangle (bounds.toFloat(), cornerSize, 1.0f);

    const auto body = bounds.reduced (1);
    g.reduceClipRegion (body);
    g.setColour (getThemeColour (alert, K::dialogBackground));
    g.fillRoundedRectangle (body.toFloat(), cornerSize);

    auto iconSize = juce::jmin (130, body.getHeight() + 20);

    // Extra components or more than two buttons take up space below the text, so the icon is tied
    // to the text's height: 40 px of text limits it to 90.
    if (alert.containsAnyExtraComponents() || alert.getNumButtons() > 2)
        iconSize = juce::jmin (iconSize, textArea.getHeight() + 50);

    // The negative origin pushes a tenth of the icon past the top left corner, where the clip cuts
    // it off: 130 px starts at -13.
    const juce::Rectangle<int> iconArea (iconSize / -10, iconSize / -10, iconSize, iconSize);
    auto iconSpace = 0;

    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        juce::Path icon;
        juce::juce_wchar character;
        juce::Colour colour;

        if (alert.getAlertType() == juce::MessageBoxIconType::WarningIcon)
        {
            character = '!';
            const auto area = iconArea.toFloat();
            icon.addTriangle (area.getCentreX(), area.getY(), area.getRight(), area.getBottom(), area.getX(), area.getBottom());
            icon = icon.createPathWithRoundedCorners (5.0f);
            colour = juce::Colour (0x66ff2a00);
        }
        else
        {
            character = alert.getAlertType() == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
            icon.addEllipse (iconArea.toFloat());
            colour = juce::Colour (0xff00b0b9).withAlpha ((juce::uint8) 0x66);
        }

        juce::GlyphArrangement glyph;
        glyph.addFittedText (juce::Font ((float) iconArea.getHeight() * 0.9f, juce::Font::bold),
                             juce::String::charToString (character), (float) iconArea.getX(), (float) iconArea.getY(),
                             (float) iconArea.getWidth(), (float) iconArea.getHeight(), juce::Justification::centred, false);
        glyph.createPath (icon);
        // With even-odd filling the character inside the shape becomes a hole, so the background
        // shows through it. Non-zero winding could fill it in and leave a plain triangle or disc.
        icon.setUsingNonZeroWinding (false);

        g.setColour (colour);
        g.fillPath (icon);
        // A fixed shift, not the icon's width: the text starts at 81 while a 130 px icon reaches
        // to 117, so the text is drawn over the translucent icon.
        iconSpace = 80;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    textLayout.draw (g, juce::Rectangle<int> (1 + iconSpace, 30, bounds.getWidth() - 2,
                                              bounds.getHeight() - 2 - getAlertWindowButtonHeight() - 20).toFloat());
}

//==============================================================================
void KvLook::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                            bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver, bool)
{
    // The thumb's position and size apply along the direction of travel; across it the bar's own
    // position and thickness are used.
    auto thumb = isScrollbarVertical ? juce::Rectangle<int> (x, thumbStartPosition, width, thumbSize)
                                     : juce::Rectangle<int> (thumbStartPosition, y, thumbSize, height);
    thumb = { thumb.getX() + 1, thumb.getY() + 1, juce::jmax (thumb.getWidth() - 2, 0), juce::jmax (thumb.getHeight() - 2, 0) };

    auto colour = bar.findColour (juce::ScrollBar::thumbColourId);

    if (isMouseOver)
    {
        // Moves a channel a fifth of the way to white: 100 becomes 255 - 155 * 0.8 = 131. Alpha is
        // passed on unchanged, so hovering does not alter the thumb's transparency.
        auto lighten = [] (juce::uint8 c) { return (juce::uint8) (255.0f - (255.0f - (float) c) * 0.8f); };
        colour = juce::Colour (lighten (colour.getRed()), lighten (colour.getGreen()), lighten (colour.getBlue()), colour.getAlpha());
    }

    const auto thickness = isScrollbarVertical ? width : height;
    g.setColour (colour);
    // Half the inset thickness as corner radius gives fully round ends: a bar 12 px thick gets a
    // radius of 5.
    g.fillRoundedRectangle (thumb.toFloat(), (float) (thickness - 2) / 2.0f);
}

juce::Path KvLook::getTickShape (float height)
{
    juce::Path line;
    line.startNewSubPath (0.4f * height, 0.6f * height);
    line.lineTo (0.475f * height, 0.7f * height);
    line.lineTo (0.65f * height, 0.475f * height);

    juce::Path tick;
    // Callers fill the returned path, so the open line has to be turned into the outline of its
    // stroke; filling the bare line would give a solid triangle. At a height of 15 the stroke is 1
    // px thick.
    juce::PathStrokeType (height / 15.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (tick, line, {}, 5.0f);
    return tick;
}

//==============================================================================
juce::Font KvLook::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return juce::Font ((float) buttonHeight / 1.7f);
}

void KvLook::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                             bool shouldDrawButtonAsDown)
{
    const auto height = button.getHeight();
    const auto bold = (bool) button.getProperties().getWithDefault (boldTextProperty, false);
    // The bold variant is also a little larger: at a height of 20 it is 13, against about 11.8 for
    // the normal font.
    const auto font = bold ? styledFont (*this, 2, 0.65f * (float) height) : getTextButtonFont (button, height);

    auto colourId = button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;

    // Hover takes the "on" colour, except while the button is held down.
    if (shouldDrawButtonAsHighlighted && ! shouldDrawButtonAsDown)
        colourId = juce::TextButton::textColourOnId;

    g.setFont (font);
    g.setColour (button.findColour (colourId).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    const auto yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
    const auto cornerSize = juce::jmin (height, button.getWidth()) / 2;
    const auto fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    // A side joined to another button needs less indent because it has no rounded end. For an 80 x
    // 24 button with the normal font the corner is 12 and the font limit 8, so a free side gets 8
    // and a joined one 2 + 12 / 4 = 5.
    const auto leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const auto rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const auto textWidth = button.getWidth() - leftIndent - rightIndent;

    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth, height - yIndent * 2,
                          juce::Justification::centred, 1);
}

//==============================================================================
void KvLook::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Having the property is enough: even a value of false switches the background off.
    if (editor.getProperties().contains (noBackgroundProperty))
        return;

    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (2.0f, 3.0f, (float) (width - 4), (float) (height - 6), 5.0f);
}

void KvLook::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (editor.getProperties().contains (noOutlineProperty) || ! editor.isEnabled())
        return;

    // Counts focus held by a child component too. A read-only editor keeps the normal outline,
    // since typing there changes nothing.
    const auto focused = editor.hasKeyboardFocus (true) && ! editor.isReadOnly();
    g.setColour (editor.findColour (focused ? juce::TextEditor::focusedOutlineColourId : juce::TextEditor::outlineColourId));
    // The same rectangle and corners as the background fill, so the 2 px stroke sits on the edge
    // of the fill. Change both together.
    g.drawRoundedRectangle (2.0f, 3.0f, (float) (width - 4), (float) (height - 6), 5.0f, 2.0f);
}

//==============================================================================
void KvLook::drawTreeviewPlusMinusBox (juce::Graphics& g, const juce::Rectangle<float>& area, juce::Colour,
                                       bool isOpen, bool isMouseOver)
{
    juce::Path chevron;
    chevron.startNewSubPath (0.0f, 0.0f);
    chevron.lineTo (0.5f, 0.5f);
    // Open ends the line at (1, 0), which makes a chevron pointing down; closed ends it at (0, 1),
    // which makes one pointing right.
    chevron.lineTo (isOpen ? 1.0f : 0.0f, isOpen ? 0.0f : 1.0f);

    // Half the shorter side, centred, so the chevron keeps its proportions in an oblong area: 18 x
    // 18 gives a square of 9.
    const auto side = juce::jmin (area.getWidth(), area.getHeight()) / 2.0f;
    const auto square = juce::Rectangle<float> (side, side).withCentre (area.getCentre());
    chevron.applyTransform (chevron.getTransformToScaleToFit (square, true));

    g.setColour (getThemeColour (K::panelText).withAlpha (isMouseOver ? 0.7f : 1.0f));
    g.strokePath (chevron, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

int KvLook::getTreeViewIndentSize (juce::TreeView&)
{
    return 36;
}

//==============================================================================
void KvLook::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto style = styleOf (box);
    const auto w = (float) width;
    const auto h = (float) height;

    // The Inspector style skips the background, outline and focus ring and gets just the arrow.
    if (style != "Inspector")
    {
        // The hover test includes child components, because the box's text label lies on top of
        // it. An open popup keeps the highlight while the pointer is in the menu.
        if (isSelectorStyle (style))
            g.setColour (box.isMouseOver (true) || box.isPopupActive() ? getThemeColour (box, K::toolbarHover)
                                                                         : juce::Colours::transparentBlack);
        else
            g.setColour (box.findColour (juce::ComboBox::backgroundColourId));

        g.fillRoundedRectangle (0.0f, 0.0f, w, h, 5.0f);

        g.setColour (box.findColour (juce::ComboBox::outlineColourId));
        g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 5.0f, 1.0f);

        // A selector's arrow keys change the sound: while it holds the keyboard it wears the
        // accent ring the search fields wear, so no key acts unseen.
        if (isSelectorStyle (style) && box.hasKeyboardFocus (true))
        {
            g.setColour (getThemeColour (box, K::toolbarActiveText));
            g.drawRoundedRectangle (1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f), 5.0f, 2.0f);
        }
    }

    // The arrow is placed from the right edge and centred in the height: a box of 100 x 24 has its
    // centre at 12, and the arrow runs from 81 to 89.
    const auto centre = (height - 18) / 2 + 9;
    juce::Path arrow;
    arrow.startNewSubPath ((float) (width - 19), (float) (centre - 2));
    arrow.lineTo ((float) (width - 15), (float) (centre + 2));
    arrow.lineTo ((float) (width - 11), (float) (centre - 2));

    g.setColour (getThemeColour (box, K::panelText).withAlpha (box.isEnabled() ? 0.9f : 0.2f));
    g.strokePath (arrow, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

juce::Font KvLook::getComboBoxFont (juce::ComboBox& box)
{
    // Limited at both ends: a height of 14 gives 13.5, 16 gives 13.6, and 24 gives 15 rather than
    // 20.4.
    const auto height = juce::jlimit (13.5f, 15.0f, 0.85f * (float) box.getHeight());

    if (auto typeface = fonts->getTypeface (Fonts::regularSlot))
        return juce::Font (typeface).withHeight (height);

    // Reached when the font set has no regular typeface; the framework's default font stands in at
    // the same height.
    return juce::Font (height);
}

juce::Label* KvLook::createComboBoxTextBox (juce::ComboBox& box)
{
    auto* label = new juce::Label();

    // The label covers much of the box, so in a selector it has to ignore the mouse for a click to
    // open the list. The box takes ownership of the label.
    if (isSelectorStyle (styleOf (box)))
        label->setInterceptsMouseClicks (false, false);

    return label;
}

void KvLook::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    const auto alpha = label.isEnabled() ? 1.0f : 0.5f;

    // During editing the editor component shows the text, and painting it here as well would put a
    // second copy behind it.
    if (! label.isBeingEdited())
    {
        const auto font = getLabelFont (label);
        const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());

        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (font);
        // As many lines as fit, but at least one: 40 px with a 15 px font gives 2.
        g.drawFittedText (label.getText(), textArea, label.getJustificationType(),
                          juce::jmax (1, (int) ((float) textArea.getHeight() / font.getHeight())),
                          label.getMinimumHorizontalScale());

        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    g.drawRect (label.getLocalBounds());
}

//==============================================================================
void KvLook::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                               float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Sliders without this style keep the framework's drawing.
    if (styleOf (slider) != "SliderObject")
    {
        LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.fillRect (1, 1, juce::jmax (slider.getWidth() - 2, 0), juce::jmax (slider.getHeight() - 2, 0));

    constexpr float marker = 4.0f;
    // A style missing from this list is drawn as vertical, LinearBarVertical included.
    const auto horizontal = style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar
                         || style == juce::Slider::TwoValueHorizontal || style == juce::Slider::ThreeValueHorizontal;

    // The marker travels over the track from its start to 4 px before its end.
    g.setColour (slider.findColour (juce::Slider::trackColourId));

    if (horizontal)
    {
        // Scales the position to the track less the marker's width: on a track from 0 to 100,
        // position 50 puts the left edge at 48 and position 100 puts it at 96, so the marker ends
        // at 100. The width test avoids a division by zero.
        const auto proportion = width > 0 ? (sliderPos - (float) x) / (float) width : 0.0f;
        const auto left = (float) x + proportion * ((float) width - marker);
        g.fillRoundedRectangle (left, (float) y, marker, (float) height, 1.375f);
    }
    else
    {
        const auto proportion = height > 0 ? (sliderPos - (float) y) / (float) height : 0.0f;
        const auto top = (float) y + proportion * ((float) height - marker);
        g.fillRoundedRectangle ((float) x, top, (float) width, marker, 1.375f);
    }
}

//==============================================================================
void KvLook::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool)
{
    juce::Path triangle;
    triangle.addTriangle (0.0f, (float) h, (float) w, (float) h, (float) w, 0.0f);
    g.setColour (juce::Colour (0xffd3d3d3).withAlpha (isMouseOver ? 0.8f : 0.6f));
    g.fillPath (triangle);
}

// Left empty so that the base class's frame is not painted around resizable windows.
void KvLook::drawResizableFrame (juce::Graphics&, int, int, const juce::BorderSize<int>&) {}

void KvLook::fillResizableWindowBackground (juce::Graphics& g, int w, int h, const juce::BorderSize<int>&,
                                            juce::ResizableWindow& window)
{
    // Other windows paint their own content edge to edge.
    if (dynamic_cast<juce::FileChooserDialogBox*> (&window) != nullptr)
    {
        g.setColour (getThemeColour (window, K::canvasBackground));
        g.fillRect (0, 0, w, h);
    }
}

void KvLook::drawResizableWindowBorder (juce::Graphics&, int, int, const juce::BorderSize<int>&, juce::ResizableWindow&) {}

juce::Button* KvLook::createDocumentWindowButton (int buttonType)
{
    // A type of -1 is taken as the close button. The caller takes ownership of the returned
    // button.
    return new AppDocumentWindowButton (buttonType == -1 ? juce::DocumentWindow::closeButton : buttonType);
}

void KvLook::positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY, int titleBarW,
                                            int titleBarH, juce::Button* minimiseButton, juce::Button* maximiseButton,
                                            juce::Button* closeButton, bool)
{
    // With the native window setting on, the system's title bar supplies the buttons, so these are
    // not placed.
    if (SettingsFile::getInstance()->getBool (nativeWindowKey))
        return;

    // Buttons run from the right edge leftwards, starting with close. A title bar 400 wide and 26
    // high gives a width of 31 and positions 369, 338 and 307. A missing button leaves no gap:
    // without maximise, minimise moves to 338.
    const auto buttonWidth = (int) (1.2 * titleBarH);
    auto x = titleBarX + titleBarW - buttonWidth;

    for (auto* button : { closeButton, maximiseButton, minimiseButton })
    {
        if (button == nullptr)
            continue;

        button->setBounds (x, titleBarY, buttonWidth, titleBarH);
        x -= buttonWidth;
    }
}

//==============================================================================
juce::Font KvLook::getTabButtonFont (juce::TabBarButton&, float)
{
    return fonts->getFont (0, 13.5f);
}

void KvLook::drawPropertyPanelSectionHeader (juce::Graphics& g, const juce::String& name, bool isOpen, int width, int height)
{
    const auto boxSize = 0.75f * (float) height;
    // The same margin above, below and left of the box: a height of 24 gives a box of 18, an
    // indent of 3 and text starting at 26.
    const auto indent = ((float) height - boxSize) / 2.0f;
    drawTreeviewPlusMinusBox (g, { indent, indent, boxSize, boxSize }, {}, isOpen, false);

    const auto textX = (int) (2.0f * indent + boxSize + 2.0f);
    drawStyledText (g, name, textX, 0, juce::jmax (width - textX - 4, 0), height,
                    findColour (juce::PropertyComponent::labelTextColourId), 1,
                    juce::roundToInt (0.6f * (float) height), juce::Justification::centredLeft);
}

void KvLook::drawPropertyComponentLabel (juce::Graphics& g, int, int height, juce::PropertyComponent& component)
{
    const auto colour = component.findColour (juce::PropertyComponent::labelTextColourId)
                            .withMultipliedAlpha (component.isEnabled() ? 1.0f : 0.6f);
    // The label gets half the component's width, at most 300 px: at 400 wide it starts at 10 and
    // is 200 wide. The font height stops growing at a row height of 24, where it is 15.6.
    const juce::Rectangle<int> area (juce::jmin (component.getWidth() / 10, 10), 0,
                                     juce::jmin (component.getWidth() / 2, 300), component.getHeight() - 1);

    drawFittedDefaultText (g, component.getName(), area, colour, 1.0f, (float) juce::jmin (height, 24) * 0.65f,
                           juce::Justification::centredLeft);
}

void KvLook::drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header)
{
    g.setColour (getThemeColour (header, K::popupMenuOutline));

    // Passing true counts just the visible columns, so i is an index among those. Each line sits
    // in the last pixel of its column.
    for (int i = header.getNumColumns (true); --i >= 0;)
    {
        const auto column = header.getColumnPosition (i);

        if (column.getWidth() > 0)
            g.fillRect (column.getRight() - 1, 2, 1, juce::jmax (header.getHeight() - 4, 0));
    }
}

void KvLook::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& columnName,
                                    int, int width, int height, bool, bool, int)
{
    g.setFont (styledFont (*this, 2, 14.0f));
    g.setColour (getThemeColour (header, K::panelText));
    g.drawFittedText (columnName, 4, 0, juce::jmax (width - 8, 0), juce::jmax (height, 0), juce::Justification::centred, 1);
}

void KvLook::drawLasso (juce::Graphics& g, juce::Component& lasso)
{
    auto scale = 1.0f;

    if (auto* parent = lasso.getParentComponent())
    {
        const auto t = parent->getTransform();
        // The square root of the determinant's size is the parent's zoom: scaling by 2 both ways
        // gives 4, hence 2, and the stroke becomes 0.375 so that it still looks 0.75 thick. The
        // tiny lower limit prevents a division by zero when the transform is flattened. Transforms
        // further up are not counted.
        scale = juce::jmax (std::sqrt (std::abs (t.mat00 * t.mat11 - t.mat01 * t.mat10)), 1.1920929e-7f);
    }

    juce::Path outline;
    outline.addRectangle (1.0f, 1.0f, (float) juce::jmax (lasso.getWidth() - 2, 0), (float) juce::jmax (lasso.getHeight() - 2, 0));

    g.setColour (lasso.findColour (0x1000440 /* lassoFillColourId */));
    g.fillPath (outline);
    g.setColour (lasso.findColour (0x1000441 /* lassoOutlineColourId */));
    g.strokePath (outline, juce::PathStrokeType (0.75f / scale));
}
} // namespace cmn
