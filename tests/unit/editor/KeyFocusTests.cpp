#include "unit/editor/EditorTestSupport.h"
#include "support/PeerInput.h"

#include "core/PresetManager.h"
#include "ui/controls/ParamRotaryKnob.h"
#include "ui/controls/ParamSwitch.h"
#include "ui/editor/PluginSidePanel.h"
#include "ui/editor/PluginToolbar.h"
#include "ui/editor/ZembrikCtrlPanel.h"
#include "ui/presets/GenericPresetsComp.h"

#include <functional>
#include <optional>
#include <typeinfo>

using kztest::EditorFixture;

namespace keyfocus
{
/** A click at a point of the window, through its peer, as the window system delivers one: the
    framework finds the component and moves the keyboard focus. */
static void clickAt (juce::Component& window, juce::Point<float> position)
{
    ASSERT_TRUE (kztest::clickThroughPeer (window, position.roundToInt()));
}

static juce::Point<float> centreIn (juce::Component& window, juce::Component& target)
{
    return window.getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
}

/** What a stray key could change: every parameter, the preset, the A/B side, the undo history
    and what is open over the editor. */
static juce::String describe (ZembrikProcessor& processor, juce::Component& editor)
{
    juce::String text;
    for (auto* p : processor.getParameters())
        text << p->getName (30) << "=" << p->getValue() << " ";
    if (auto* forwarding = processor.getForwardingManager())
        for (auto id : { "volumeParam", "toneParam", "sustainParam" })
            if (auto* p = forwarding->findForwardingParameter (id))
                text << id << "=" << p->getValue() << " ";

    auto* presets = processor.getPresetManager();
    text << "\npreset=" << (presets->getCurrentPreset() != nullptr ? presets->getCurrentPreset()->name : "-")
         << (presets->isDirty() ? "*" : "") << (presets->isBStateActive() ? " B" : " A");
    auto& undo = processor.getUndoManager();
    text << "\nundo=" << undo.getUndoDescriptions().size() << "/" << undo.getRedoDescriptions().size();
    text << "\nmodal=" << juce::ModalComponentManager::getInstance()->getNumModalComponents()
         << " dialogs=" << (int) kztest::visibleDialogs (editor).size() << " size=" << editor.getWidth() << "x" << editor.getHeight();
    return text;
}

/** The component's drawing, as it paints itself now. */
static juce::Image drawingOf (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

static bool sameDrawing (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

/** The editor as a host shows it: the content of a window of the host's (so Tab can move on
    from the editor, as in the plug-in's view and the standalone program's window). */
struct HostedEditor
{
    explicit HostedEditor (ZembrikEditor& e) : editor (e)
    {
        window.setUsingNativeTitleBar (false);
        window.setTitleBarHeight (0);
        window.setContentNonOwned (&editor, true);
        window.setTopLeftPosition (40, 40);
        window.setVisible (true);
        kztest::runMessageLoopUntilReady ([this] { return editor.isShowing() && window.getPeer() != nullptr; });
        kztest::runMessageLoopFor (50);
    }

    ~HostedEditor()
    {
        window.clearContentComponent();
        window.setVisible (false);
    }

    void press (const juce::KeyPress& key)
    {
        window.getPeer()->handleKeyPress (key);
        kztest::dispatchPendingMessages();
    }

    ZembrikEditor& editor;
    juce::DocumentWindow window { "Host", juce::Colours::black, 0 };
};
} // namespace keyfocus

// Clicks on the pedal face, a knob, the footswitch, the panel beside the face and the toolbar's
// buttons, and a dialog closed with the mouse, leave no control with the keys, even when Tab
// had given them to the preset selector: Return, space, the arrows and typing change nothing,
// above all not the bypass or the preset.
TEST_F (EditorFixture, KeysAfterClicksReachNoControlThatHidesItsFocus)
{
    auto& e = openEditor();
    keyfocus::HostedEditor host (e);
    auto& window = host.window;
    auto* face = kztest::compactPanelOf (e).getPedalFace();
    ASSERT_NE (face, nullptr);

    cmn::ParamSwitch* footswitch = nullptr;
    cmn::ParamRotaryKnob* knob = nullptr;
    for (int i = 0; i < face->getNumControls(); ++i)
    {
        if (auto* s = dynamic_cast<cmn::ParamSwitch*> (face->getControl (i)))
            footswitch = s;
        if (auto* k = dynamic_cast<cmn::ParamRotaryKnob*> (face->getControl (i)); k != nullptr && knob == nullptr)
            knob = k;
    }
    ASSERT_TRUE (footswitch != nullptr && knob != nullptr);
    auto* bypass = processor->getParameterTree().getParameter ("bypass");
    ASSERT_NE (bypass, nullptr);

    // A point of the face's artwork that no control covers.
    std::optional<juce::Point<float>> artwork;
    for (int y = 10; y < face->getHeight() && ! artwork; y += 10)
        for (int x = 10; x < face->getWidth() && ! artwork; x += 10)
        {
            const auto at = window.getLocalPoint (face, juce::Point<int> (x, y));
            if (window.getComponentAt (at) == &kztest::compactPanelOf (e))
                artwork = at.toFloat();
        }
    ASSERT_TRUE (artwork.has_value());
    // The panel beside the face: the strip of the meters and faders at the left.
    const auto besideFace = window.getLocalPoint (&kztest::compactPanelOf (e), juce::Point<int> (4, 4)).toFloat();

    struct Action
    {
        const char* name;
        std::function<void()> perform;
    };
    auto* toolbar = e.getToolbar();
    ASSERT_NE (toolbar, nullptr);
    auto* presetBar = dynamic_cast<kvb::PresetsComp*> (toolbar->getPresetBar());
    ASSERT_TRUE (presetBar != nullptr && presetBar->getNextButton() != nullptr);
    const auto clickButton = [&] (juce::Component& button) { keyfocus::clickAt (window, keyfocus::centreIn (window, button)); };
    const auto noMenuOpen = [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; };

    const Action actions[] = {
        { "a click on the pedal face", [&] { keyfocus::clickAt (window, *artwork); } },
        { "a click on the undo button", [&] { clickButton (toolbar->getUndoButton()); } },
        { "a click on the redo button", [&] { clickButton (toolbar->getRedoButton()); } },
        { "a click on the B button", [&] { clickButton (toolbar->getBButton()); } },
        { "a click on the sync button", [&] { clickButton (toolbar->getBToAButton()); } },
        { "a click on the A button", [&] { clickButton (toolbar->getAButton()); } },
        { "a click on the scale button, its menu closed with Escape", [&]
          {
              const kztest::Awaited menuOpen ([&] { return ! noMenuOpen(); });
              clickButton (toolbar->getScaleButton());
              ASSERT_TRUE (menuOpen.runMessageLoopUntilTrue());
              const kztest::Awaited menuClosed (noMenuOpen);
              host.press (juce::KeyPress (juce::KeyPress::escapeKey));
              ASSERT_TRUE (menuClosed.runMessageLoopUntilTrue());
          } },
        { "a click on the preset arrow", [&] { clickButton (*presetBar->getNextButton()); } },
        { "a click on a knob", [&] { keyfocus::clickAt (window, keyfocus::centreIn (window, knob->getSlider())); } },
        { "a click on the footswitch", [&] { keyfocus::clickAt (window, keyfocus::centreIn (window, footswitch->getButton())); } },
        { "a click beside the face", [&] { keyfocus::clickAt (window, besideFace); } },
        { "a dialog closed with its button", [&]
          {
              cmn::FullClientDialog::showMessageWithCallback (e, "Preset saved.", nullptr, "Okay");
              ASSERT_EQ (kztest::visibleDialogs (e).size(), 1u);
              auto* box = dynamic_cast<cmn::FullClientDialog::MessageBox*> (kztest::visibleDialogs (e).front()->getContent());
              ASSERT_NE (box, nullptr);
              keyfocus::clickAt (window, keyfocus::centreIn (window, *box->getButtons().front()));
              ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return kztest::visibleDialogs (e).empty(); }));
          } },
    };
    const juce::KeyPress keys[] = {
        juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::spaceKey),
        juce::KeyPress (juce::KeyPress::upKey), juce::KeyPress (juce::KeyPress::downKey),
        juce::KeyPress (juce::KeyPress::leftKey), juce::KeyPress (juce::KeyPress::rightKey),
        juce::KeyPress ('a', {}, 'a'),
    };

    const auto selectorHasKeys = [&]
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        return focused != nullptr && presetBar->isParentOf (focused);
    };

    for (const auto& action : actions)
    {
        // The third time, Tab has first given the preset selector the keys: the click takes
        // them away from it.
        for (int round = 0; round < 3; ++round)
        {
            const auto where = juce::String (action.name) + (round == 0 ? "" : round == 1 ? ", twice" : ", after Tab");
            if (round == 2)
            {
                // A knob's bubble, while shown, would take Tab's keys first.
                const auto noBubble = []
                {
                    auto* bubble = cmn::ParamRotaryKnob::getCurrentPopup();
                    return bubble == nullptr || ! bubble->isShowing();
                };
                if (! noBubble())
                {
                    ASSERT_TRUE (kztest::runMessageLoopUntil (noBubble));
                }
                host.press (juce::KeyPress (juce::KeyPress::tabKey));
                ASSERT_TRUE (selectorHasKeys()) << where << ": Tab gives the preset selector the keys";
            }
            action.perform();
            kztest::dispatchPendingMessages();
            kztest::runMessageLoopFor (20);
            EXPECT_FALSE (selectorHasKeys()) << where << ": the preset selector kept the keys";

            const auto before = keyfocus::describe (*processor, e);
            const auto bypassBefore = bypass->getValue();
            for (const auto& key : keys)
                host.press (key);
            kztest::runMessageLoopFor (50);
            EXPECT_EQ (bypass->getValue(), bypassBefore) << where << ": the keys worked the bypass";
            EXPECT_EQ (keyfocus::describe (*processor, e), before) << where;
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            EXPECT_EQ (dynamic_cast<juce::Button*> (focused), nullptr) << where << ": a button took the keyboard focus";
        }
    }
}

// Tab and Shift+Tab move the focus only to controls that show it: each one they reach draws
// itself differently while it has the focus, and neither gives the keys back to the editor,
// which holds them after a click on the face but shows nothing.
TEST_F (EditorFixture, TabReachesOnlyControlsThatShowTheirFocus)
{
    auto& e = openEditor();
    keyfocus::HostedEditor host (e);

    for (const auto forwards : { true, false })
    {
        const auto key = forwards ? juce::KeyPress (juce::KeyPress::tabKey)
                                  : juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);
        const auto keyName = juce::String (forwards ? "Tab" : "Shift+Tab");
        e.grabKeyboardFocus();
        ASSERT_TRUE (e.hasKeyboardFocus (false));

        std::vector<juce::Component*> seen;
        for (int i = 0; i < 40; ++i)
        {
            host.press (key);
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            if (focused == &e)
            {
                ADD_FAILURE() << keyName << " " << (i + 1) << " gave the keys back to the editor, which does not show them";
                break;
            }
            if (focused == nullptr || ! e.isParentOf (focused) || std::find (seen.begin(), seen.end(), focused) != seen.end())
                break;
            seen.push_back (focused);

            const auto name = juce::String (typeid (*focused).name()) + " '" + focused->getName() + "'";
            const auto withFocus = keyfocus::drawingOf (*focused);
            focused->giveAwayKeyboardFocus();
            kztest::dispatchPendingMessages();
            const auto withoutFocus = keyfocus::drawingOf (*focused);
            EXPECT_FALSE (keyfocus::sameDrawing (withFocus, withoutFocus)) << name << " takes the focus by " << keyName << " but does not show it";
            focused->grabKeyboardFocus();
            kztest::dispatchPendingMessages();
        }
        EXPECT_FALSE (seen.empty()) << keyName << " reaches the preset selector";
    }
}
