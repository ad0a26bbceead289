#include "unit/editor/EditorTestSupport.h"

#include "core/PresetManager.h"
#include "core/ProductPresetManager.h"
#include "effects/EffectsChain.h"
#include "host/PedalGraph.h"
#include "support/MouseEvents.h"
#include "ui/controls/MainToolbarButton.h"
#include "ui/controls/ParamRotaryKnob.h"
#include "ui/controls/StatusBarButton.h"
#include "ui/editor/PluginToolbar.h"
#include "ui/editor/ZembrikControlPanelCompact.h"
#include "ui/editor/ZembrikCtrlPanel.h"
#include "ui/presets/GenericPresetsComp.h"

#include <cmath>
#include <functional>

using kztest::EditorFixture;

namespace
{
/** One mouse event through the window's peer, as the window system delivers it. */
void peerMouseEvent (juce::Component& window, juce::Point<float> position, juce::ModifierKeys buttons)
{
    window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, buttons,
                                        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                        juce::Time::currentTimeMillis());
}

juce::Point<float> centreIn (juce::Component& window, juce::Component& target)
{
    return window.getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
}

/** Presses on the control, moves the mouse up with the button held and lets go. */
void dragUpThroughPeer (juce::Component& window, juce::Component& control, float pixels)
{
    const auto start = centreIn (window, control);
    const auto left = juce::ModifierKeys::leftButtonModifier;
    peerMouseEvent (window, start, left);
    for (int step = 1; step <= 4; ++step)
        peerMouseEvent (window, start - juce::Point<float> (0.0f, pixels * (float) step / 4.0f), left);
    peerMouseEvent (window, start - juce::Point<float> (0.0f, pixels), {});
}

void clickThroughPeer (juce::Component& window, juce::Component& control)
{
    const auto centre = centreIn (window, control);
    peerMouseEvent (window, centre, juce::ModifierKeys::leftButtonModifier);
    peerMouseEvent (window, centre, {});
}

/** The editor on screen with the face's knobs, the undo and redo buttons and the preset bar. */
struct Face
{
    explicit Face (ZembrikEditor& editorToUse) : editor (editorToUse)
    {
        editor.setOpaque (true);
        editor.addToDesktop (0);
        editor.setTopLeftPosition (40, 40);
        editor.setVisible (true);
        kztest::runMessageLoopFor (30);
    }

    ~Face() { editor.removeFromDesktop(); }

    cmn::ParamRotaryKnob* knob (const juce::String& parameterId) const
    {
        auto* face = dynamic_cast<ZembrikControlPanelCompact&> (*editor.getControlPanel()).getPedalFace();
        for (int i = 0; i < face->getNumControls(); ++i)
            if (auto* k = dynamic_cast<cmn::ParamRotaryKnob*> (face->getControl (i)); k != nullptr && k->getParameterId() == parameterId)
                return k;
        return nullptr;
    }

    juce::String presetBarText() const
    {
        return dynamic_cast<kvb::PresetsComp&> (*editor.getToolbar()->getPresetBar()).getComboBox().getText();
    }

    ZembrikEditor& editor;
};
} // namespace

// Load a preset, turn VOLUME, then TONE, with the mouse on the face: each is one undo step. Undo
// takes back TONE (still modified), then VOLUME (the preset is clean again), then the load;
// redo brings them back in order, and the dirty flag and the preset bar follow every step.
TEST_F (EditorFixture, EachGestureIsOneUndoStep)
{
    auto& manager = dynamic_cast<zbd::PresetManager&> (*processor->getPresetManager());
    ASSERT_TRUE (manager.saveUserPreset ("Lead", "", nullptr));
    const auto lead = manager.getCurrentPreset();
    manager.loadPreset (manager.getDefaultPreset(), nullptr);
    processor->getUndoManager().clearUndoHistory();

    Face face (openEditor());
    auto* forwarding = processor->getForwardingManager();
    auto* volume = forwarding->findForwardingParameter ("volumeParam");
    auto* tone = forwarding->findForwardingParameter ("toneParam");
    ASSERT_TRUE (volume != nullptr && tone != nullptr);
    const auto volume0 = volume->getValue(), tone0 = tone->getValue();
    ASSERT_TRUE (face.knob ("volumeParam") != nullptr && face.knob ("toneParam") != nullptr);
    auto& volumeKnob = *face.knob ("volumeParam");
    auto& toneKnob = *face.knob ("toneParam");
    ASSERT_EQ (face.editor.getComponentAt (centreIn (face.editor, toneKnob).toInt()), &toneKnob.getSlider());

    manager.loadPreset (lead, nullptr);
    dragUpThroughPeer (face.editor, volumeKnob.getSlider(), 40.0f);
    ASSERT_GT (volume->getValue(), volume0 + 0.05f) << "the drag turned VOLUME";
    const auto volume1 = volume->getValue();
    ASSERT_EQ (face.editor.getComponentAt (centreIn (face.editor, toneKnob).toInt()), &toneKnob.getSlider());
    dragUpThroughPeer (face.editor, toneKnob.getSlider(), 40.0f);
    ASSERT_GT (tone->getValue(), tone0 + 0.05f) << "the drag turned TONE";
    const auto tone1 = tone->getValue();
    EXPECT_TRUE (manager.isDirty());

    struct Step
    {
        const char* preset;
        bool dirty;
        float volume, tone;
    };
    // Undo and redo are posted by their buttons: wait for the whole state, then say what differs.
    const auto expectStep = [&] (const Step& s, const juce::String& where)
    {
        const auto shown = juce::String (s.preset) + (s.dirty ? "*" : "");
        const auto reached = [&]
        {
            return manager.getCurrentPreset()->name == s.preset && manager.isDirty() == s.dirty
                   && std::abs (volume->getValue() - s.volume) < 1.0e-4f && std::abs (tone->getValue() - s.tone) < 1.0e-4f
                   && face.presetBarText() == shown;
        };
        kztest::runMessageLoopUntil (reached);
        EXPECT_EQ (manager.getCurrentPreset()->name, s.preset) << where;
        EXPECT_EQ (manager.isDirty(), s.dirty) << where;
        EXPECT_NEAR (volume->getValue(), s.volume, 1.0e-4f) << where;
        EXPECT_NEAR (tone->getValue(), s.tone, 1.0e-4f) << where;
        EXPECT_EQ (face.presetBarText(), shown) << where;
    };

    auto* toolbar = face.editor.getToolbar();
    const Step afterUndo[] = {
        { "Lead", true, volume1, tone0 },
        { "Lead", false, volume0, tone0 },
        { "Default", false, volume0, tone0 },
    };
    for (const auto& s : afterUndo)
    {
        ASSERT_TRUE (kztest::runMessageLoopUntilReady ([&] { return toolbar->getUndoButton().isEnabled(); }));
        clickThroughPeer (face.editor, toolbar->getUndoButton());
        expectStep (s, "undo to " + juce::String (s.preset) + (s.dirty ? "*" : ""));
    }
    EXPECT_FALSE (processor->getUndoManager().canUndo());

    const Step afterRedo[] = {
        { "Lead", false, volume0, tone0 },
        { "Lead", true, volume1, tone0 },
        { "Lead", true, volume1, tone1 },
    };
    for (const auto& s : afterRedo)
    {
        ASSERT_TRUE (kztest::runMessageLoopUntilReady ([&] { return toolbar->getRedoButton().isEnabled(); }));
        clickThroughPeer (face.editor, toolbar->getRedoButton());
        expectStep (s, "redo to " + juce::String (s.preset) + (s.dirty ? "*" : ""));
    }
    EXPECT_FALSE (processor->getUndoManager().canRedo());
}

// Every kind of control gesture after a preset load or an A/B switch is a step of its own: one
// undo takes back the gesture and leaves the load or the switch; the next undo takes that back.
TEST_F (EditorFixture, ControlGesturesAreStepsOfTheirOwn)
{
    auto& manager = dynamic_cast<zbd::PresetManager&> (*processor->getPresetManager());
    ASSERT_TRUE (manager.saveUserPreset ("Lead", "", nullptr));
    const auto lead = manager.getCurrentPreset();
    auto& undo = processor->getUndoManager();

    Face face (openEditor());
    auto& e = face.editor;
    auto* toolbar = e.getToolbar();
    ASSERT_TRUE (face.knob ("volumeParam") != nullptr && face.knob ("toneParam") != nullptr);
    auto& volumeKnob = *face.knob ("volumeParam");
    auto& toneKnob = *face.knob ("toneParam");
    auto* forwarding = processor->getForwardingManager();
    auto& tree = processor->getParameterTree();

    cmn::StatusBarButton::ParameterChoiceSelector selector (e, "os_factor");
    e.addAndMakeVisible (selector);
    selector.setBounds (20, 300, 200, 28);
    selector.toFront (false);

    struct Gesture
    {
        const char* name;
        juce::AudioProcessorParameter* parameter;
        std::function<void()> perform;
    };
    const Gesture gestures[] = {
        { "knob drag", forwarding->findForwardingParameter ("volumeParam"), [&] { dragUpThroughPeer (e, volumeKnob.getSlider(), 30.0f); } },
        { "typed value", forwarding->findForwardingParameter ("toneParam"), [&]
          {
              // A click shows the knob's bubble; a click on it opens its text field.
              clickThroughPeer (e, toneKnob.getSlider());
              auto* bubble = cmn::ParamRotaryKnob::getCurrentPopup();
              ASSERT_NE (bubble, nullptr);
              clickThroughPeer (e, bubble->getLabel());
              ASSERT_NE (bubble->getLabel().getCurrentTextEditor(), nullptr);
              auto& slider = toneKnob.getSlider();
              const auto text = slider.getTextFromValue (slider.proportionOfLengthToValue (0.9));
              bubble->getLabel().getCurrentTextEditor()->setText (text);
              e.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
          } },
        { "choice", tree.getParameter ("os_factor"), [&] { clickThroughPeer (e, *selector.getButton (2)); } },
    };

    for (const auto& g : gestures)
    {
        for (const bool viaSwitch : { false, true })
        {
            const auto where = juce::String (g.name) + (viaSwitch ? " after an A/B switch" : " after a preset load");
            ASSERT_NE (g.parameter, nullptr) << where;
            manager.loadPreset (manager.getDefaultPreset(), nullptr);
            undo.clearUndoHistory();

            if (viaSwitch)
                manager.switchABStates();
            else
                manager.loadPreset (lead, nullptr);
            const auto stepBefore = juce::String (manager.getCurrentPreset()->name) + (manager.isBStateActive() ? " B" : " A");
            const auto before = g.parameter->getValue();

            const kztest::Awaited turned ([&] { return std::abs (g.parameter->getValue() - before) > 0.01f; });
            g.perform();
            ASSERT_TRUE (turned.runMessageLoopUntilTrue()) << where;

            ASSERT_TRUE (kztest::runMessageLoopUntilReady ([&] { return toolbar->getUndoButton().isEnabled(); })) << where;
            clickThroughPeer (e, toolbar->getUndoButton());
            EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return std::abs (g.parameter->getValue() - before) < 1.0e-4f; })) << where;
            const auto stepAfter = juce::String (manager.getCurrentPreset()->name) + (manager.isBStateActive() ? " B" : " A");
            EXPECT_EQ (stepAfter, stepBefore) << where << ": the load or switch stays";
            EXPECT_FALSE (manager.isDirty()) << where;
            EXPECT_TRUE (undo.canUndo()) << where << ": the load or switch is a step of its own";

            undo.undo();
            EXPECT_EQ (manager.getCurrentPreset()->name, "Default") << where;
            EXPECT_FALSE (manager.isBStateActive()) << where;
            EXPECT_FALSE (undo.canUndo()) << where;
        }
    }
}

// The guitarist turns VOLUME on side A of "Fuzz Wall", listens to the clean B and comes back to
// A with the toolbar's buttons: the bar shows A's unsaved changes again ("Fuzz Wall*"), and B
// showed its own clean state. Undo of the switch back to A shows B as it was.
TEST_F (EditorFixture, TheBarShowsTheUnsavedChangesOfTheSideItSwitchesTo)
{
    auto& manager = dynamic_cast<zbd::PresetManager&> (*processor->getPresetManager());
    ASSERT_TRUE (manager.saveUserPreset ("Fuzz Wall", "", nullptr));
    processor->getUndoManager().clearUndoHistory();

    Face face (openEditor());
    auto* toolbar = face.editor.getToolbar();
    auto* volume = processor->getForwardingManager()->findForwardingParameter ("volumeParam");
    ASSERT_TRUE (volume != nullptr && face.knob ("volumeParam") != nullptr);
    const auto saved = volume->getValue();
    ASSERT_EQ (face.presetBarText(), "Fuzz Wall");

    struct Step
    {
        const char* what;
        std::function<void()> action;
        const char* shown;
        bool b, turned;
    };
    float turned = saved;
    const Step steps[] = {
        { "B, a copy of the clean A", [&] { clickThroughPeer (face.editor, toolbar->getBButton()); }, "Fuzz Wall", true, false },
        { "back to A", [&] { clickThroughPeer (face.editor, toolbar->getAButton()); }, "Fuzz Wall", false, false },
        { "VOLUME turned on A",
          [&]
          {
              dragUpThroughPeer (face.editor, face.knob ("volumeParam")->getSlider(), 40.0f);
              turned = volume->getValue();
          },
          "Fuzz Wall*", false, true },
        { "B", [&] { clickThroughPeer (face.editor, toolbar->getBButton()); }, "Fuzz Wall", true, false },
        { "A again", [&] { clickThroughPeer (face.editor, toolbar->getAButton()); }, "Fuzz Wall*", false, true },
        { "undo", [&] { clickThroughPeer (face.editor, toolbar->getUndoButton()); }, "Fuzz Wall", true, false },
        { "redo", [&] { clickThroughPeer (face.editor, toolbar->getRedoButton()); }, "Fuzz Wall*", false, true },
    };
    for (const auto& s : steps)
    {
        // The buttons follow the switch and the undo history through posted updates.
        ASSERT_TRUE (kztest::runMessageLoopUntilReady ([&]
        {
            auto& undo = processor->getUndoManager();
            return toolbar->getBButton().getToggleState() == manager.isBStateActive()
                   && toolbar->getUndoButton().isEnabled() == undo.canUndo() && toolbar->getRedoButton().isEnabled() == undo.canRedo();
        })) << s.what;

        // The turned value is known once the drag is over.
        const kztest::Awaited reached ([&]
        {
            return face.presetBarText() == s.shown && manager.isBStateActive() == s.b
                   && std::abs (volume->getValue() - (s.turned ? turned : saved)) < 1.0e-4f;
        });
        s.action();
        const auto value = s.turned ? turned : saved;
        reached.runMessageLoopUntilTrue();
        EXPECT_EQ (face.presetBarText(), s.shown) << s.what;
        EXPECT_EQ (manager.isDirty(), juce::String (s.shown).endsWith ("*")) << s.what;
        EXPECT_EQ (manager.isBStateActive(), s.b) << s.what;
        EXPECT_NEAR (volume->getValue(), value, 1.0e-4f) << s.what;
    }
    EXPECT_GT (std::abs (turned - saved), 0.05f) << "the drag turned VOLUME";
}

// A knob turned just before a preset step or an A/B switch: the undo history keeps the nodes the
// change took out only as what rebuilds them. Undo from the toolbar brings them back rebuilt,
// and the next undo takes the knob back on them: VOLUME and the whole graph state are as they
// were before the turn. Redo turns it again on the same nodes and makes the change again.
TEST_F (EditorFixture, AKnobTurnedBeforeAChangeUndoesOnTheNodesItsUndoBringsBack)
{
    auto& manager = dynamic_cast<zbd::PresetManager&> (*processor->getPresetManager());
    ASSERT_TRUE (manager.saveUserPreset ("Lead", "", nullptr));
    const auto lead = manager.getCurrentPreset();
    processor->prepareToPlay (48000.0, 256);

    Face face (openEditor());
    auto* toolbar = face.editor.getToolbar();
    auto& bar = dynamic_cast<kvb::PresetsComp&> (*toolbar->getPresetBar());
    auto* volume = processor->getForwardingManager()->findForwardingParameter ("volumeParam");
    ASSERT_TRUE (volume != nullptr && face.knob ("volumeParam") != nullptr && bar.getNextButton() != nullptr);
    auto& undo = processor->getUndoManager();

    struct Road
    {
        const char* what;
        std::function<void()> setUp, change;
    };
    const Road roads[] = {
        { "a preset step", [] {}, [&] { clickThroughPeer (face.editor, *bar.getNextButton()); } },
        { "an A/B switch",
          [&] { clickThroughPeer (face.editor, toolbar->getBButton()); },
          [&] { clickThroughPeer (face.editor, toolbar->getAButton()); } },
    };
    const auto graphState = [&] { return processor->getEffectsChain().createStateXml (true)->toString(); };
    const auto click = [&] (juce::Button& button)
    {
        ASSERT_TRUE (kztest::runMessageLoopUntilReady ([&] { return button.isEnabled(); }));
        clickThroughPeer (face.editor, button);
    };

    for (const auto& road : roads)
    {
        SCOPED_TRACE (road.what);
        manager.loadPreset (lead, nullptr);
        road.setUp();
        undo.clearUndoHistory();
        ASSERT_TRUE (kztest::runMessageLoopUntilReady ([&] { return ! toolbar->getUndoButton().isEnabled(); }));

        const auto before = volume->getValue();
        const auto stateBefore = graphState();
        const auto& effects = processor->getEffectsChain().getEffects();
        const juce::Array<zbd::EffectBase*> nodesBefore (effects.begin(), effects.size());
        dragUpThroughPeer (face.editor, face.knob ("volumeParam")->getSlider(), 40.0f);
        const auto turned = volume->getValue();
        ASSERT_GT (turned, before + 0.05f) << "the drag turned VOLUME";
        const auto stateTurned = graphState();

        road.change(); // the preset bar's and the A/B buttons' clicks act at once
        ASSERT_TRUE (kztest::runMessageLoopUntilReady ([&] { return graphState() != stateTurned; })) << "the change changed the graph";
        for (auto* node : nodesBefore)
            EXPECT_FALSE (processor->getEffectsChain().getEffects().contains (node)) << "the change took every node out";

        struct Step
        {
            const char* what;
            juce::Button& button;
            float volume;
            const juce::String& state;
        };
        const Step steps[] = {
            { "undo of the change", toolbar->getUndoButton(), turned, stateTurned },
            { "undo of the turn", toolbar->getUndoButton(), before, stateBefore },
            { "redo of the turn", toolbar->getRedoButton(), turned, stateTurned },
        };
        for (const auto& s : steps)
        {
            click (s.button);
            EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return std::abs (volume->getValue() - s.volume) < 1.0e-4f && graphState() == s.state; }))
                << s.what << ": VOLUME " << volume->getValue() << ", wanted " << s.volume;
        }
        click (toolbar->getRedoButton());
        EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return graphState() != stateTurned; })) << "the redone change";
        EXPECT_FALSE (undo.canRedo());
    }
}

// On a preset whose graph has the fuzz clipper in the drive's place, SUSTAIN is bound to nothing
// ("Unused", 0): its knob on the face shows that value, not the one the preset before left there;
// a turn leaves it there and makes no undo step and no "*". Undo and redo of the step show each
// preset's own value.
TEST_F (EditorFixture, AnUnboundKnobShowsTheUnboundValueAndATurnChangesNothing)
{
    auto& manager = dynamic_cast<zbd::PresetManager&> (*processor->getPresetManager());
    auto& undo = processor->getUndoManager();
    const auto fallback = manager.getDefaultPreset();
    auto clipped = manager.getState();
    ASSERT_NE (kztest::driveIn (*clipped), nullptr);
    kztest::putClipperForDrive (*clipped);
    ASSERT_TRUE (processor->getEffectsChain().restoreState (nullptr, *clipped, {}, false));
    ASSERT_TRUE (manager.saveUserPreset ("Clipped", "", nullptr));
    const auto clipper = manager.getCurrentPreset();
    manager.loadPreset (fallback, nullptr);
    undo.clearUndoHistory();

    Face face (openEditor());
    auto* toolbar = face.editor.getToolbar();
    auto* sustain = processor->getForwardingManager()->findForwardingParameter ("sustainParam");
    ASSERT_TRUE (sustain != nullptr && face.knob ("sustainParam") != nullptr);
    auto& knob = face.knob ("sustainParam")->getSlider();
    ASSERT_EQ (sustain->getName (100), "Sustain");
    const auto boundValue = (double) sustain->convertFrom0to1 (sustain->getValue());
    ASSERT_GT (boundValue, 0.1);
    ASSERT_NEAR (knob.getValue(), boundValue, 1.0e-4);

    struct Step
    {
        const char* what;
        std::function<void()> action;
        const char* preset;
        const char* name;
        double shown;
    };
    const Step steps[] = {
        { "the step to the preset without the drive", [&] { manager.loadPreset (clipper, nullptr); }, "Clipped", "Unused", 0.0 },
        { "a turn of the unbound knob", [&] { dragUpThroughPeer (face.editor, knob, 40.0f); }, "Clipped", "Unused", 0.0 },
        { "undo", [&] { clickThroughPeer (face.editor, toolbar->getUndoButton()); }, "Default", "Sustain", boundValue },
        { "redo", [&] { clickThroughPeer (face.editor, toolbar->getRedoButton()); }, "Clipped", "Unused", 0.0 },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        ASSERT_TRUE (kztest::runMessageLoopUntilReady ([&]
        {
            return toolbar->getUndoButton().isEnabled() == undo.canUndo() && toolbar->getRedoButton().isEnabled() == undo.canRedo();
        }));
        s.action();
        kztest::runMessageLoopUntilReady ([&] { return manager.getCurrentPreset()->name == s.preset && std::abs (knob.getValue() - s.shown) < 1.0e-4; });
        kztest::runMessageLoopFor (50); // what the knob's attachment and the preset bar still had to hear
        EXPECT_EQ (manager.getCurrentPreset()->name, s.preset);
        EXPECT_EQ (sustain->getName (100), s.name);
        EXPECT_NEAR (knob.getValue(), s.shown, 1.0e-4) << "the knob shows what SUSTAIN holds";
        EXPECT_FALSE (manager.isDirty());
        EXPECT_EQ (face.presetBarText(), s.preset);
    }

    // The turn made no step: the one undo left is the preset step's.
    undo.undo();
    EXPECT_EQ (manager.getCurrentPreset()->name, "Default");
    EXPECT_FALSE (undo.canUndo());
}
