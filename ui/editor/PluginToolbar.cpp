/*
 * Builds the editor's top bar, lays it out and turns its clicks into calls on the processor's undo
 * manager, its preset manager or the editor. State flows back the other way: the undo manager
 * broadcasts a change, and the handler re-reads both the undo history and the A/B state rather
 * than tracking either here. Undo and redo are posted to the message queue, while A/B switching
 * and syncing run inside the click. Left-button presses on the bar itself can move the standalone
 * window, with one drag flag linking press, drag and release.
 */
#include "ui/editor/PluginToolbar.h"
#include "core/AppAdapterImpl.h"
#include "core/PluginProcessor.h"
#include "core/PresetManager.h"
#include "ui/controls/MainToolbarButton.h"
#include "ui/editor/PluginEditor.h"
#include "ui/editor/PluginSidePanel.h"
#include "ui/look/Drawables.h"
#include "ui/look/IconGlyphs.h"
#include "ui/presets/PresetsComp.h"

namespace cmn
{
namespace
{
    // Distance from one button's left edge to the next. A button is the bar's height plus 5 wide
    // and the gap takes the rest, so a height of 36 gives 41 + 5.
    constexpr int slotWidth = 46;
}

//==============================================================================
void PluginToolbar::InputMutedButtonLF::drawDrawableButton (juce::Graphics& g, juce::DrawableButton& button,
                                                             bool highlighted, bool down)
{
    // Pressed is tested before highlighted, so a button that is both gets the darker red.
    auto colour = juce::Colour (0xffff0000);
    if (down)
        colour = colour.darker (0.4f);
    else if (highlighted)
        colour = colour.brighter (0.4f);

    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    juce::Path shape;
    // Corner radii follow the size on each axis: a 40 x 24 button gets corners 5 wide and 3 high.
    shape.addRoundedRectangle (0.0f, 0.0f, w, h, w / 8.0f, h / 8.0f, true, true, true, true);
    g.setColour (colour);
    g.fillPath (shape);
}

//==============================================================================
PluginToolbar::PluginToolbar (PluginEditor& owner)
    : editor (owner)
{
    // Opaque means JUCE does not paint what lies behind, so paint() has to keep filling the whole
    // area.
    setOpaque (true);

    mainMenuButton = makeButton (IconGlyphs::menu, "Main menu", 1.5f, [this]
    {
        if (auto* panel = editor.getSidePanel())
            panel->setPanelVisible (true);
    });
    undoButton = makeButton (IconGlyphs::undo, "Undo", 1.5f, [this]
    {
        postToEditor ([] (PluginEditor& e)
        {
            juce::Logger::writeToLog ("Undo started");
            e.getPluginProcessor().getUndoManager().undo();
        });
    });
    undoButton->setUndo (true);
    redoButton = makeButton (IconGlyphs::redo, "Redo", 1.5f, [this]
    {
        // The action receives the editor as an argument instead of capturing the toolbar, which
        // may be gone when the message runs.
        postToEditor ([] (PluginEditor& e)
        {
            juce::Logger::writeToLog ("Redo started");
            e.getPluginProcessor().getUndoManager().redo();
        });
    });
    redoButton->setRedo (true);

    // The lit button marks the active state, so clicking it does nothing; only the unlit one
    // switches.
    auto switchStates = [this] (MainToolbarButton* button)
    {
        return [this, button]
        {
            if (button->getToggleState())
                return;
            if (auto* presets = editor.getPluginProcessor().getPresetManager())
                presets->switchABStates();
        };
    };
    auto syncStates = [this]
    {
        if (auto* presets = editor.getPluginProcessor().getPresetManager())
            presets->syncABStates();
    };
    // A and B get their handlers after creation because each handler needs the pointer to its own
    // button.
    aButton = makeButton (IconGlyphs::stateA, "Switch between two plug-in states", 1.5f, {});
    aButton->onClick = switchStates (aButton.get());
    bButton = makeButton (IconGlyphs::stateB, "Switch between two plug-in states", 1.5f, {});
    bButton->onClick = switchStates (bButton.get());
    aToBButton = makeButton (IconGlyphs::syncAToB, "Sync settings between two plug-in states", 2.0f, syncStates);
    bToAButton = makeButton (IconGlyphs::syncBToA, "Sync settings between two plug-in states", 2.0f, syncStates);

    // The bar exists only for this concrete preset manager type. With another type, or none,
    // presetBar stays null and the layout merely reserves its area.
    if (auto* presets = dynamic_cast<zbd::PresetManager*> (editor.getPluginProcessor().getPresetManager()))
    {
        presetBar = std::make_unique<zbd::PresetsComp> (*presets);
        addAndMakeVisible (*presetBar);
    }

    scaleButton = makeButton (IconGlyphs::viewScale, "Set scale factor", 1.5f, [this] { showScaleMenu(); });

    const auto white = juce::Colours::white;
    inputMutedButton = createDrawableButton (64019, white, white, white, white, white);
    inputMutedButton->setTooltip ("Audio input is muted to avoid feedback loop...");
    inputMutedButton->onClick = [] { juce::MessageManager::callAsync ([] {}); };
    addChildComponent (*inputMutedButton);
    inputMutedLook = std::make_unique<InputMutedButtonLF>();
    inputMutedButton->setLookAndFeel (inputMutedLook.get());

    // Registered once every button exists, since the callback dereferences them. The direct update
    // that follows sets the initial states, as the listener hears only later changes.
    editor.getPluginProcessor().getUndoManager().addChangeListener (this);
    updateButtonStates();
}

PluginToolbar::~PluginToolbar()
{
    // Unregistering comes first so that no change message reaches a toolbar whose buttons are
    // already reset. The editor and its processor must still be alive here.
    editor.getPluginProcessor().getUndoManager().removeChangeListener (this);
    // The button has to let go of the look before the look is destroyed.
    inputMutedButton->setLookAndFeel (nullptr);
    inputMutedButton.reset();
    inputMutedLook.reset();
    scaleButton.reset();
    presetBar.reset();
    bToAButton.reset();
    aToBButton.reset();
    bButton.reset();
    aButton.reset();
    redoButton.reset();
    undoButton.reset();
    mainMenuButton.reset();
}

std::unique_ptr<MainToolbarButton> PluginToolbar::makeButton (const juce::String& glyph, const juce::String& tooltip,
                                                              float glyphScale, std::function<void()> onClick)
{
    auto button = std::make_unique<MainToolbarButton>();
    button->setButtonText (glyph);
    button->setTooltip (tooltip);
    button->setGlyphScale (glyphScale);
    button->onClick = std::move (onClick);
    addAndMakeVisible (*button);
    return button;
}

void PluginToolbar::postToEditor (std::function<void (PluginEditor&)> action)
{
    juce::MessageManager::callAsync ([safeEditor = juce::Component::SafePointer<PluginEditor> (&editor), action]
                                     {
                                         if (safeEditor != nullptr)
                                             action (*safeEditor);
                                     });
}

//==============================================================================
void PluginToolbar::updateButtonStates()
{
    auto& undoManager = editor.getPluginProcessor().getUndoManager();
    undoButton->setEnabled (undoManager.canUndo());
    redoButton->setEnabled (undoManager.canRedo());

    auto* presets = editor.getPluginProcessor().getPresetManager();
    // Without a preset manager A counts as active, so exactly one of the two buttons is lit in
    // every case.
    const auto bActive = presets != nullptr && presets->isBStateActive();
    // No notification is sent, because a click notification would run onClick and could switch the
    // states again.
    aButton->setToggleState (! bActive, juce::dontSendNotification);
    bButton->setToggleState (bActive, juce::dontSendNotification);
    aToBButton->setVisible (! bActive);
    bToAButton->setVisible (bActive);
}

void PluginToolbar::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &editor.getPluginProcessor().getUndoManager())
        updateButtonStates();
}

//==============================================================================
void PluginToolbar::paint (juce::Graphics& g)
{
    g.fillAll (findColour ((int) ThemeColourId::toolbarBackground));
    g.setColour (findColour ((int) ThemeColourId::outline));
    const auto line = juce::jmin (getHeight(), 1);
    g.fillRect (0, getHeight() - line, getWidth(), line);
}

void PluginToolbar::resized()
{
    const auto w = getWidth(), h = getHeight();
    // In a bar 1000 wide and 36 high, b is 41 and gap 5, so the menu button takes 0 to 41 and x
    // becomes 46. The examples below continue with these numbers.
    const auto b = h + 5, gap = slotWidth - b;
    bool centred = true;
    auto e = editor.getPresetBarWidth (centred);

    mainMenuButton->setBounds (0, 0, juce::jmin (w, b), h);
    auto x = juce::jmin (w, b);
    x += juce::jmin (w - x, gap);
    const auto r = w - x;

    const auto m = 5 * slotWidth; // undo, redo, A, B and the shared sync slot
    const auto t = slotWidth;

    int u;
    if (centred)
    {
        // Centres the bar but never starts it left of w / 2 - 150. A width of 300 gives 350 from
        // both terms; a width of 400 would centre at 300, so it starts at 350 instead, off centre.
        u = juce::jmax ((w - e) / 2, w / 2 - m + 80);
    }
    else
    {
        // Here the five slots come first and the bar gives way. With w = 600 and e = 400, u is 276
        // rather than 100, and since 676 passes the limit of 554, e shrinks to 278. In a very
        // narrow window e can turn negative, which is clamped when the area is stored.
        u = juce::jmax ((w - e) / 2, x + m);
        if (u + e > x + r - t)
            e = x + r - t - u;
    }

    // Centres the button group between the menu slot and the preset bar: with u = 350 it starts at
    // 46 + (350 - 46 - 230) / 2 = 83.
    auto slotX = x + (u - x - m) / 2;
    auto left = m;
    // Places a button at slotX and, when advancing, deducts its width and gap from the space left.
    // From 83 the first four land at 83, 129, 175 and 221.
    auto placeNext = [&] (juce::Component& button, bool advance)
    {
        const auto width = juce::jmin (left, b);
        button.setBounds (slotX, 0, width, h);
        if (! advance)
            return;
        left -= width;
        const auto step = juce::jmin (left, gap);
        slotX += width + step;
        left -= step;
    };

    for (auto* button : { undoButton.get(), redoButton.get(), aButton.get(), bButton.get() })
        placeNext (*button, true);
    // Neither call advances, so both sync buttons get the same bounds, at 267 in the example. Only
    // one may be visible at a time, which the lines below ensure.
    placeNext (*aToBButton, false);
    placeNext (*bToAButton, false);

    auto* presets = editor.getPluginProcessor().getPresetManager();
    const auto bActive = presets != nullptr && presets->isBStateActive();
    aToBButton->setVisible (! bActive);
    bToAButton->setVisible (bActive);

    scaleButton->setVisible (true);
    // Centres the scale slot in the space right of the preset bar: 650 + (1000 - 650 - 46) / 2 =
    // 802. The button sits at the slot's right edge, from 807 to 848.
    const auto v = u + e + (x + r - u - e - t) / 2;
    scaleButton->setBounds (v + t - juce::jmin (t, b), 0, juce::jmin (t, b), h);

    presetBarArea = { u, 2, juce::jmax (e, 0), juce::jmax (h - 4, 0) };
    if (presetBar != nullptr)
        presetBar->setBounds (presetBarArea);
}

//==============================================================================
float PluginToolbar::scaleForMenuItem (int itemId) noexcept
{
    switch (itemId)
    {
        case 1: return 0.75f;
        case 2: return 1.0f;
        case 3: return 1.25f;
        case 4: return 1.5f;
        default: return 0.0f;
    }
}

void PluginToolbar::showScaleMenu()
{
    // The two scales can differ. The tick follows the shown one, while the choice is later
    // compared with s: if s is 1.5 and 1.25 is shown, picking the ticked 125% still sets 1.25.
    const auto s = editor.getViewScaleFactor();
    const auto shown = editor.getShownViewScaleFactor();

    // A scale at which the editor would not fit its screen is not offered.
    juce::PopupMenu menu;
    const char* names[] = { "75%", "100%", "125%", "150%" };
    // Ids start at 1 because JUCE reports a dismissed menu as 0. The names must keep the order of
    // scaleForMenuItem(): id 3 is names[2], "125%", and 1.25.
    for (int id = 1; id <= 4; ++id)
    {
        const auto scale = scaleForMenuItem (id);
        menu.addItem (id, names[id - 1], juce::approximatelyEqual (editor.getFittingViewScale (scale), scale),
                      juce::approximatelyEqual (shown, scale));
    }

    // The menu returns at once and answers later, when the toolbar may have been deleted, hence
    // the safe pointer.
    menu.showMenuAsync (juce::PopupMenu::Options().withParentComponent (&editor).withTargetComponent (scaleButton.get()),
                        [safeThis = juce::Component::SafePointer<PluginToolbar> (this), s] (int result)
                        {
                            if (safeThis != nullptr)
                                safeThis->scaleMenuItemChosen (result, s);
                        });
}

void PluginToolbar::scaleMenuItemChosen (int result, float scaleWhenShown)
{
    const auto factor = scaleForMenuItem (result);
    if (factor > 0.0f && ! juce::approximatelyEqual (factor, scaleWhenShown))
        editor.setViewScaleFactor (factor);
}

//==============================================================================
juce::Component* PluginToolbar::findMainWindow() const
{
    // Null stops both drag handlers, so inside a plug-in host the window is never moved from here.
    if (! AppAdapterImpl::getInstance().isStandalone())
        return nullptr;
    return findParentComponentOfClass<juce::DocumentWindow>();
}

void PluginToolbar::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown())
        return;

    auto* window = findMainWindow();
    if (window == nullptr)
        return;

    // Cleared before the setting is checked, so with a native window the flag stays false and
    // mouseDrag() returns immediately.
    windowDragger.dragging = false;
    if (! editor.getPluginProcessor().getSettingsFile().getBool ("native_window"))
        WindowDragger::startDraggingWindow (windowDragger, window, e);
}

void PluginToolbar::mouseDrag (const juce::MouseEvent& e)
{
    if (! windowDragger.dragging)
        return;

    // The window and the setting are looked up again for each drag event, so no window pointer is
    // kept between events.
    if (auto* window = findMainWindow(); window != nullptr
        && ! editor.getPluginProcessor().getSettingsFile().getBool ("native_window"))
        WindowDragger::dragWindow (windowDragger, window, e);
}

void PluginToolbar::mouseUp (const juce::MouseEvent&)
{
    windowDragger.dragging = false;
}
} // namespace cmn
