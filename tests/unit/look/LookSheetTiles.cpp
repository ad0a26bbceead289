// The look's own widgets and popups on the control sheet (see ControlSheet.h).

#include "tests/support/MessagePump.h"
#include "tests/unit/look/ControlSheet.h"

#include "ui/look/AppDocumentWindowButton.h"
#include "ui/look/IconGlyphs.h"

namespace
{
using kztest::SheetTile;
using K = ThemeColourId;

// One row of a menu as paintMenu draws it. The sample rows fill it by position, so the order of
// the flags matters: the fifth flag after the two strings is active, and the "Disabled item" row
// spells out all four flags before it just to turn that one off. A row that stops earlier stays
// enabled, because active defaults to true.
struct MenuRow
{
    // Either string may be empty: a separator has neither, and a row without a shortcut is
    // measured by its text alone.
    juce::String text, shortcut;
    bool separator = false, ticked = false, subMenu = false, highlighted = false, active = true, icon = false;
};

// Draws the folder glyph into a cleared 18 x 18 image, in the look's menu text colour at the time
// of the call. The colour is baked into the pixels, so a change of theme needs a new icon. The
// drawable keeps the image alive after the local handle goes.
std::unique_ptr<juce::Drawable> makeIcon (cmn::KvLook& look)
{
    juce::Image image (juce::Image::ARGB, 18, 18, true);
    juce::Graphics g (image);
    cmn::drawIconGlyph (g, cmn::IconGlyphs::openFolder, { 0, 0, 18, 18 }, look.findColour (juce::PopupMenu::textColourId), 16);
    auto drawable = std::make_unique<juce::DrawableImage>();
    drawable->setImage (image);
    return drawable;
}

/** A menu window laid out the way the framework does: rows as wide as the window, inside the border. */
void paintMenu (juce::Graphics& g, cmn::KvLook& look, const std::vector<MenuRow>& rows)
{
    // Two passes are needed: the widest row sets the window's width, so all rows are measured
    // before the first is drawn. With a border of 2 and rows of 100 x 20 and 120 x 20, the window
    // becomes 124 x 44 and the rows start at y 2 and y 22, both 124 wide.
    const auto border = look.getPopupMenuBorderSize();
    int width = 0, height = 0;
    std::vector<int> heights;

    for (auto& row : rows)
    {
        int w = 0, h = 0;
        // The shortcut is measured as part of the text, three spaces apart, or the window could be
        // too narrow to show both. The 0 means that no standard item height is requested.
        look.getIdealPopupMenuItemSize (row.shortcut.isEmpty() ? row.text : row.text + "   " + row.shortcut,
                                        row.separator, 0, w, h);
        width = juce::jmax (width, w);
        // Heights are kept per row because the look may answer differently for a separator than
        // for a text row; the drawing pass must advance by the same amounts.
        heights.push_back (h);
        height += h;
    }

    width += 2 * border;
    height += 2 * border;
    // The background covers the whole window, border included, so it has to be painted before the
    // rows.
    look.drawPopupMenuBackgroundWithOptions (g, width, height, {});

    // One drawable serves every row that asks for an icon. The rows only borrow the pointer, and
    // it stays valid until the last one is drawn.
    const auto icon = makeIcon (look);
    auto y = border;

    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto& row = rows[i];
        look.drawPopupMenuItem (g, { 0, y, width, heights[i] }, row.separator, row.active, row.highlighted, row.ticked,
                                row.subMenu, row.text, row.shortcut, row.icon ? icon.get() : nullptr, nullptr);
        y += heights[i];
    }
}

// The first two rows write their shortcuts without and with spaces around the plus, so both forms
// go through the look.
const std::vector<MenuRow> menuRows {
    { "Undo", "Ctrl+Z" },
    { "Redo", "Ctrl + Shift + Z" },
    { {}, {}, true },
    { "Show tooltips", {}, false, true },
    { "Open preset folder", {}, false, false, false, false, true, true },
    { "Theme", {}, false, false, true },
    { "Highlighted item", "F2", false, false, false, true },
    { "Disabled item", "Ctrl+D", false, false, false, false, false },
};

// The tile's area is ignored: paintMenu derives its size from the rows, so a longer text or an
// extra row can outgrow these 300 x 250 pixels.
const SheetTile menuTile { "Popups", "Popup menu", { 300, 250 }, [] (juce::Graphics& g, cmn::KvLook& look, juce::Rectangle<int>)
{
    paintMenu (g, look, menuRows);
} };

const SheetTile flatMenuTile { "Popups", "Popup menu, window that cannot be transparent", { 300, 250 },
                               [] (juce::Graphics& g, cmn::KvLook& look, juce::Rectangle<int>)
{
    // Same rows as the tile above, so this switch is the only difference. The look belongs to the
    // caller and outlives the tile, so the switch is turned back on afterwards; otherwise later
    // painting with this look would also come out in the opaque form.
    look.setTransparentWindows (false);
    paintMenu (g, look, menuRows);
    look.setTransparentWindows (true);
} };

const SheetTile liveMenuTile { "Popups", "Combo-box menu, framework window here", { 220, 170 },
                               [] (juce::Graphics& g, cmn::KvLook& look, juce::Rectangle<int> area)
{
    // The framework decides the window's opacity from the desktop, so the look must too.
    look.setTransparentWindows (std::nullopt);
    // The menu opens as a child of this component instead of as a desktop window, so painting the
    // parent paints the menu too, with the look set here.
    juce::Component parent;
    parent.setSize (area.getWidth(), area.getHeight());
    parent.setLookAndFeel (&look);

    juce::PopupMenu menu;
    // The two flags are enabled and ticked: this item is the ticked one, as the current choice of
    // a combo box would be, and "Mid" below is disabled.
    menu.addItem (1, "Stereo", true, true);
    menu.addItem (2, "Mono (left)");
    menu.addItem (3, "Mono (right)");
    menu.addSeparator();
    menu.addItem (4, "Mid", false);
    // The target is a strip 160 wide and one pixel high at the top edge, so the menu drops down
    // from there, at least as wide as the strip. The call returns without waiting for a choice,
    // which lets the next line paint the open menu.
    menu.showMenuAsync (juce::PopupMenu::Options().withParentComponent (&parent).withStandardItemHeight (22)
                            .withTargetScreenArea ({ 0, 0, 160, 1 }).withMinimumWidth (160));
    parent.paintEntireComponent (g, true);

    // Dismissing only starts the closing; the menu window is deleted later from the message loop.
    // The loop therefore has to run while the parent and its look are still in place.
    juce::PopupMenu::dismissAllActiveMenus();
    kztest::runMessageLoopFor (20);
    parent.setLookAndFeel (nullptr);
    look.setTransparentWindows (true);
} };

void paintTooltip (juce::Graphics& g, cmn::KvLook& look, const juce::String& text)
{
    // Only the size of these bounds is used, since drawTooltip paints from the origin. The very
    // large parent area keeps its edges from influencing the result.
    const auto bounds = look.getTooltipBounds (text, {}, { 0, 0, 2000, 2000 });
    look.drawTooltip (g, text, bounds.getWidth(), bounds.getHeight());
}

const SheetTile tooltipTile { "Popups", "Tooltip: named lines, a character code", { 300, 70 },
                              [] (juce::Graphics& g, cmn::KvLook& look, juce::Rectangle<int>)
{
    // The raw text goes to the look, which has to deal with the names in brackets, the # code and
    // the line break itself.
    paintTooltip (g, look, "(Drive) how hard the fuzz is pushed\n(Tone) #2192 brighter");
} };

const SheetTile plainTooltipTile { "Popups", "Tooltip with plain lines", { 200, 70 },
                                   [] (juce::Graphics& g, cmn::KvLook& look, juce::Rectangle<int>)
{
    paintTooltip (g, look, "Saves the preset\nunder a new name");
} };

const SheetTile flatTooltipTile { "Popups", "Tooltip, no transparency", { 180, 70 },
                                  [] (juce::Graphics& g, cmn::KvLook& look, juce::Rectangle<int>)
{
    // Switched for this one tooltip and then back on, as in the flat menu tile, because the look
    // is shared with the caller.
    look.setTransparentWindows (false);
    paintTooltip (g, look, "(Mix) dry/wet balance");
    look.setTransparentWindows (true);
} };

// The least a bubble needs: the framework asks for the content size, adds the frame and arrow
// around it, and then calls paintContent with the origin at the content's corner.
struct SheetBubble : juce::BubbleComponent
{
    void getContentSize (int& w, int& h) override { w = 96; h = 24; }
    void paintContent (juce::Graphics& g, int w, int h) override
    {
        // The theme key doubles as a colour id. The bubble sets no colour of its own, so the
        // lookup ends at the look inherited from its parent; without that look the key would not
        // be known.
        g.setColour (findColour ((int) K::popupMenuText));
        g.setFont (15.0f);
        g.drawText ("-12.0 dB", 0, 0, w, h, juce::Justification::centred);
    }
};

const SheetTile bubbleTile { "Popups", "Bubble", { 140, 90 }, [] (juce::Graphics& g, cmn::KvLook& look, juce::Rectangle<int> area)
{
    juce::Component holder;
    holder.setSize (area.getWidth(), area.getHeight());
    SheetBubble bubble;
    // The bubble needs its parent before setPosition, which fits it into the parent's bounds;
    // without one it would be placed against the screen.
    holder.addAndMakeVisible (bubble);
    bubble.setAllowedPlacement (juce::BubbleComponent::above);
    // The target sits near the bottom and is centred at x 70, the middle of the 140 pixel tile, so
    // the bubble has its room above. The last two numbers are the distance to the target and the
    // arrow length.
    bubble.setPosition (juce::Rectangle<int> (60, 78, 20, 10), 15, 10);
    kztest::paintComponent (g, look, holder);
} };

const SheetTile calloutTile { "Popups", "Call-out box", { 220, 130 }, [] (juce::Graphics& g, cmn::KvLook& look, juce::Rectangle<int> area)
{
    juce::Component holder;
    holder.setSize (area.getWidth(), area.getHeight());
    holder.setLookAndFeel (&look);

    auto content = std::make_unique<juce::Label> ("content", "Oversampling: 4x");
    content->setJustificationType (juce::Justification::centred);
    // The box sizes itself around its content, so the label needs its size before the box is
    // built.
    content->setSize (150, 50);
    {
        // Given a parent, the box adds itself to it and needs no desktop window. It refers to the
        // label without owning it, so the label must live longer. The target touches the holder's
        // bottom edge (110 + 20 = 130), which leaves the space above for the box. The inner scope
        // removes the box before the holder gives up the look.
        juce::CallOutBox box (*content, { 100, 110, 20, 20 }, &holder);
        holder.paintEntireComponent (g, true);
    }
    holder.setLookAndFeel (nullptr);
} };

const SheetTile alertTile { "Popups", "Alert box", { 460, 200 }, [] (juce::Graphics& g, cmn::KvLook& look, juce::Rectangle<int>)
{
    juce::AlertWindow alert ("Delete preset", "The preset \"Warm Fuzz\" will be deleted from disk.",
                             juce::MessageBoxIconType::WarningIcon);
    // The look comes before the buttons, because adding a button lays the box out again with the
    // metrics of the current look.
    alert.setLookAndFeel (&look);
    // The numbers are the results a modal run would return; here the window is only painted, so
    // they have no effect.
    alert.addButton ("Delete", 1);
    alert.addButton ("Cancel", 0);
    alert.paintEntireComponent (g, true);
    alert.setLookAndFeel (nullptr);
} };

//==============================================================================
juce::StringArray choices { "Stereo", "Mono (left)", "Mono (right)", "Mid" };

// Builds a tile for one value of the "Style" property. The inner function runs later and keeps
// only the style pointer, so callers must pass text that lives as long as the tile, as string
// literals do.
const auto comboTile = [] (const char* style, const char* title)
{
    return SheetTile { "Controls", title, { 170, 28 }, [style] (juce::Graphics& g, cmn::KvLook& look, juce::Rectangle<int> area)
    {
        juce::ComboBox box;
        // Set before the look and the size, since both of those can already call into the look,
        // which should then find the style in place.
        box.getProperties().set ("Style", style);
        box.setLookAndFeel (&look);
        // Ids start at 1 because 0 means that nothing is selected; "Stereo" gets 1 and is chosen
        // below.
        box.addItemList (choices, 1);
        box.setSelectedId (1, juce::dontSendNotification);
        box.setSize (area.getWidth(), area.getHeight());
        box.paintEntireComponent (g, true);
        box.setLookAndFeel (nullptr);
    } };
};

const SheetTile comboDefault = comboTile ("", "Combo box");
const SheetTile comboInspector = comboTile ("Inspector", "Combo box \"Inspector\"");
const SheetTile comboInput = comboTile ("InputSelector", "\"InputSelector\" (idle)");
const SheetTile comboPreset = comboTile ("PresetSelector", "\"PresetSelector\" (idle)");

// Builds a text editor tile with one variation. The tile keeps its own copy of setUp and calls it
// last before painting, so a variation can override anything set up before it.
const auto editorTile = [] (const char* title, std::function<void (juce::TextEditor&)> setUp)
{
    return SheetTile { "Controls", title, { 170, 30 }, [setUp] (juce::Graphics& g, cmn::KvLook& look, juce::Rectangle<int> area)
    {
        juce::TextEditor editor;
        // The look must be set before the text: the editor stores the text with the colour it
        // finds at the moment of insertion.
        editor.setLookAndFeel (&look);
        editor.setSize (area.getWidth(), area.getHeight());
        editor.setText ("Warm Fuzz");
        editor.setIndents (8, 7);
        setUp (editor);
        editor.paintEntireComponent (g, true);
        editor.setLookAndFeel (nullptr);
    } };
};

const SheetTile editorPlain = editorTile ("Text editor", [] (juce::TextEditor&) {});
const SheetTile editorNoOutline = editorTile ("Text editor \"NoOutline\"", [] (juce::TextEditor& e) { e.getProperties().set ("NoOutline", true); });
const SheetTile editorNoBackground = editorTile ("Text editor \"NoBackground\"", [] (juce::TextEditor& e) { e.getProperties().set ("NoBackground", true); });
const SheetTile editorDisabled = editorTile ("Text editor, disabled", [] (juce::TextEditor& e) { e.setEnabled (false); });

const SheetTile labelTile { "Controls", "Labels: plain, outlined, disabled", { 260, 24 },
                            [] (juce::Graphics& g, cmn::KvLook& look, juce::Rectangle<int>)
{
    juce::Label plain ({}, "Input"), outlined ({}, "Output"), disabled ({}, "Mix");
    // A colour set on the label itself takes precedence over the look's, so the other two labels
    // keep whatever outline the look gives them.
    outlined.setColour (juce::Label::outlineColourId, look.getThemeColour (K::popupMenuOutline));
    disabled.setEnabled (false);
    int x = 0;
    for (auto* label : { &plain, &outlined, &disabled })
    {
        label->setSize (80, 24);
        // setOrigin moves relative to the current origin, so each pass restores it. Without this
        // the labels would land at 0, 90 and 270 instead of 0, 90 and 180, and the last one would
        // miss the 260 pixel tile.
        const juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (x, 0);
        kztest::paintComponent (g, look, *label);
        x += 90;
    }
} };

const SheetTile sliderTile { "Controls", "\"SliderObject\" at 0, 30 and 100 %, vertical; framework slider", { 420, 80 },
                             [] (juce::Graphics& g, cmn::KvLook& look, juce::Rectangle<int>)
{
    // Paints one slider at its place in the tile. The object flag decides whether the "Style"
    // property is set, so the same value can be compared with and without it: the last call
    // repeats the 0.3 of the second, on the same row.
    auto paintSlider = [&] (juce::Slider::SliderStyle style, double value, juce::Rectangle<int> bounds, bool object)
    {
        juce::Slider slider (style, juce::Slider::NoTextBox);
        if (object)
            slider.getProperties().set ("Style", "SliderObject");
        // No interval is given, so 0.3 and 0.7 are kept as they are and not snapped to a step.
        slider.setRange (0.0, 1.0);
        slider.setValue (value, juce::dontSendNotification);
        slider.setSize (bounds.getWidth(), bounds.getHeight());
        const juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (bounds.getPosition());
        kztest::paintComponent (g, look, slider);
    };
    paintSlider (juce::Slider::LinearHorizontal, 0.0, { 0, 0, 140, 20 }, true);
    paintSlider (juce::Slider::LinearHorizontal, 0.3, { 0, 28, 140, 20 }, true);
    paintSlider (juce::Slider::LinearHorizontal, 1.0, { 0, 56, 140, 20 }, true);
    paintSlider (juce::Slider::LinearVertical, 0.7, { 160, 0, 20, 76 }, true);
    paintSlider (juce::Slider::LinearHorizontal, 0.3, { 200, 28, 200, 20 }, false);
} };

const SheetTile scrollTile { "Controls", "Scroll bars (the lower one under the mouse)", { 220, 120 },
                             [] (juce::Graphics& g, cmn::KvLook& look, juce::Rectangle<int>)
{
    juce::ScrollBar vertical (true), horizontal (false);
    for (auto* bar : { &vertical, &horizontal })
    {
        bar->setLookAndFeel (&look);
        // The limits come first, because the current range is confined to them. The visible part
        // then starts at 20 and is 35 long, so it ends at 55 of 100.
        bar->setRangeLimits (0.0, 100.0);
        bar->setCurrentRange (20.0, 35.0);
    }
    vertical.setSize (10, 120);
    horizontal.setSize (190, 10);
    vertical.paintEntireComponent (g, true);
    // The origin shifts add up here, with no saved state between them: the horizontal bar is at
    // (30, 40) and the hovered one at (30, 80).
    g.setOrigin (30, 40);
    horizontal.paintEntireComponent (g, true);
    g.setOrigin (0, 40);
    // Drawn through the look, since the hover state can be passed as an argument and needs no
    // mouse. The thumb is also given by hand, from 60 to 130 of the 190 pixels, and does not
    // follow the bar's range.
    look.drawScrollbar (g, horizontal, 0, 0, 190, 10, false, 60, 70, true, false);
    vertical.setLookAndFeel (nullptr);
    horizontal.setLookAndFeel (nullptr);
} };

const SheetTile buttonTile { "Controls", "Text buttons: plain, \"bold_text\", on, disabled", { 420, 30 },
                             [] (juce::Graphics& g, cmn::KvLook& look, juce::Rectangle<int>)
{
    juce::TextButton plain ("Okay"), bold ("Save"), on ("A/B"), disabled ("Delete");
    bold.getProperties().set ("bold_text", true);
    on.setClickingTogglesState (true);
    on.setToggleState (true, juce::dontSendNotification);
    disabled.setEnabled (false);
    int x = 0;
    for (auto* button : { &plain, &bold, &on, &disabled })
    {
        // Four buttons of 96 at steps of 106 end at 318 + 96 = 414, just inside the 420 pixel
        // tile.
        button->setSize (96, 30);
        const juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (x, 0);
        kztest::paintComponent (g, look, *button);
        x += 106;
    }
} };

const SheetTile tickTile { "Controls", "Tick", { 60, 40 }, [] (juce::Graphics& g, cmn::KvLook& look, juce::Rectangle<int>)
{
    g.setColour (look.getThemeColour (K::panelText));
    // The path is filled where the look places it, from the tile's origin, at a height that
    // matches the tile's 40 pixels.
    g.fillPath (look.getTickShape (40.0f));
} };

// A tree row with a fixed answer to whether it can have children. That answer, not the actual
// number of children, makes the tree offer an open/close button, so the leaves get none.
struct SheetTreeItem : juce::TreeViewItem
{
    SheetTreeItem (juce::String itemName, bool folder) : name (std::move (itemName)), isFolder (folder) {}
    bool mightContainSubItems() override { return isFolder; }
    void paintItem (juce::Graphics& g, int w, int h) override
    {
        // An item is not a component and has no look of its own, so it asks the tree that shows
        // it. Painting happens only inside a tree, so the owner is there.
        g.setColour (getOwnerView()->findColour ((int) K::panelText));
        g.setFont (14.0f);
        g.drawText (name, 4, 0, w - 4, h, juce::Justification::centredLeft);
    }
    juce::String name;
    bool isFolder;
};

const SheetTile treeTile { "Controls", "Tree view chevrons", { 220, 130 }, [] (juce::Graphics& g, cmn::KvLook& look, juce::Rectangle<int> area)
{
    SheetTreeItem root ("Presets", true);
    // Sub-items are allocated with new because the parent item takes ownership and deletes them.
    // The root stays on the stack, as the tree view never owns it.
    auto* factory = new SheetTreeItem ("Factory", true);
    auto* user = new SheetTreeItem ("User", true);
    root.addSubItem (factory);
    root.addSubItem (user);
    factory->addSubItem (new SheetTreeItem ("Classic", false));
    user->addSubItem (new SheetTreeItem ("Warm Fuzz", false));
    user->addSubItem (new SheetTreeItem ("Glass", false));
    root.setOpen (true);
    // "User" is opened and "Factory" is left to the default openness, which is closed below, so
    // both chevron directions appear.
    user->setOpen (true);

    juce::TreeView tree;
    tree.setLookAndFeel (&look);
    tree.setSize (area.getWidth(), area.getHeight());
    tree.setDefaultOpenness (false);
    tree.setRootItem (&root);
    // The tree builds its rows asynchronously, so the message loop has to run before painting or
    // the rows could be missing.
    kztest::runMessageLoopFor (20);
    tree.paintEntireComponent (g, true);
    // The view lets go of the root while both still exist.
    tree.setRootItem (nullptr);
    tree.setLookAndFeel (nullptr);
} };

const SheetTile headerTile { "Controls", "Table header", { 300, 24 }, [] (juce::Graphics& g, cmn::KvLook& look, juce::Rectangle<int> area)
{
    juce::TableHeaderComponent header;
    // Ids must be unique and not 0. The widths add up to 120 + 90 + 90 = 300, exactly the tile's
    // width.
    header.addColumn ("Name", 1, 120);
    header.addColumn ("Vendor", 2, 90);
    header.addColumn ("Category", 3, 90);
    header.setSize (area.getWidth(), area.getHeight());
    kztest::paintComponent (g, look, header);
} };

/** A settings row as the settings pages draw it: the look draws the label into 85 % of the row. */
struct SheetPropertyRow : juce::PropertyComponent
{
    explicit SheetPropertyRow (const juce::String& name) : juce::PropertyComponent (name, 32) {}
    void refresh() override {}
    void paint (juce::Graphics& g) override
    {
        // With the row height of 32 this is 27.2, rounded to 27, which leaves the lowest 5 pixels
        // out of the label's area.
        getLookAndFeel().drawPropertyComponentLabel (g, getWidth(), juce::roundToInt (0.85f * (float) getHeight()), *this);
    }
};

const SheetTile propertyTile { "Controls", "Property sections and row labels (last row disabled)", { 380, 190 },
                               [] (juce::Graphics& g, cmn::KvLook& look, juce::Rectangle<int> area)
{
    look.drawPropertyPanelSectionHeader (g, "Audio device", true, area.getWidth(), 26);

    // Four rows of 32 from y 28 put the card's bottom at 156. It is filled before the rows, which
    // are painted on top of it.
    const juce::Rectangle<int> card (0, 28, area.getWidth(), 4 * 32);
    g.setColour (look.getThemeColour (K::panelForeground));
    g.fillRoundedRectangle (card.toFloat(), 8.0f);

    int y = card.getY();
    for (auto* name : { "Input device", "Sample rate", "Buffer size", "Output channels" })
    {
        SheetPropertyRow row (name);
        row.setLookAndFeel (&look);
        row.setBounds (0, y, area.getWidth(), 32);
        // Wrapped in a String to compare the characters; two plain char pointers would compare
        // addresses.
        row.setEnabled (juce::String (name) != "Output channels");
        {
            const juce::Graphics::ScopedSaveState state (g);
            // Painting a component starts at its own top-left corner and ignores its position in
            // the bounds, so the origin has to be moved as well.
            g.setOrigin (0, y);
            row.paintEntireComponent (g, true);
        }
        row.setLookAndFeel (nullptr);
        y += 32;
        g.setColour (look.getThemeColour (K::outline));
        // A divider goes between rows only: at y 60, 92 and 124, but not at 156, where the card
        // ends.
        if (y < card.getBottom())
            g.fillRect (0, y, area.getWidth(), 1);
    }

    const juce::Graphics::ScopedSaveState state (g);
    g.setOrigin (0, card.getBottom() + 4);
    look.drawPropertyPanelSectionHeader (g, "MIDI (closed)", false, area.getWidth(), 26);
} };

const SheetTile tabTile { "Controls", "Tab bar", { 300, 30 }, [] (juce::Graphics& g, cmn::KvLook& look, juce::Rectangle<int> area)
{
    juce::TabbedButtonBar tabs (juce::TabbedButtonBar::TabsAtTop);
    tabs.setLookAndFeel (&look);
    for (auto* name : { "Audio", "MIDI", "Theme" })
        tabs.addTab (name, look.getThemeColour (K::selectedTabBackground), -1);
    tabs.setCurrentTabIndex (0);
    tabs.setSize (area.getWidth(), area.getHeight());
    tabs.paintEntireComponent (g, true);
    tabs.setLookAndFeel (nullptr);
} };

//==============================================================================
const SheetTile windowButtonTile { "Windows", "Window buttons (last one hovered)", { 200, 23 },
                                   [] (juce::Graphics& g, cmn::KvLook& look, juce::Rectangle<int>)
{
    // The look is asked for a button by type. Types 2 and 4 occur twice, once to compare untoggled
    // with toggled and once to compare idle with hovered.
    struct Case { int type; bool toggled, over; };
    int x = 0;
    for (auto c : { Case { 1, false, false }, Case { 2, false, false }, Case { 2, true, false }, Case { 4, false, false }, Case { 4, false, true } })
    {
        // The look hands over a new button, and the caller has to delete it.
        std::unique_ptr<juce::Button> button (look.createDocumentWindowButton (c.type));
        button->setLookAndFeel (&look);
        button->setSize (27, 23);
        button->setToggleState (c.toggled, juce::dontSendNotification);
        const juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (x, 0);
        // Called directly so that the hover flag can be given without a mouse. The cast is
        // unchecked and relies on the look creating this class for every type in the list.
        static_cast<cmn::AppDocumentWindowButton&> (*button).paintButton (g, c.over, false);
        button->setLookAndFeel (nullptr);
        x += 32;
    }
} };

const SheetTile resizerTile { "Windows", "Corner resizer, hovered", { 130, 20 },
                              [] (juce::Graphics& g, cmn::KvLook& look, juce::Rectangle<int>)
{
    // The last two flags are hover and drag; the second call differs from this one only in the
    // first of them.
    look.drawCornerResizer (g, 20, 20, false, false);
    g.setOrigin (30, 0);
    look.drawCornerResizer (g, 20, 20, true, false);
} };

const SheetTile lassoTile { "Windows", "Lasso", { 120, 70 }, [] (juce::Graphics& g, cmn::KvLook& look, juce::Rectangle<int> area)
{
    // Painted through the look directly: the component itself insists on a mouse drag in progress.
    juce::LassoComponent<int> lasso;
    lasso.setLookAndFeel (&look);
    // drawLasso receives no bounds, so the component's own size is the only extent it can use.
    lasso.setSize (area.getWidth(), area.getHeight());
    look.drawLasso (g, lasso);
    lasso.setLookAndFeel (nullptr);
} };
} // namespace
