#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include "support/XInput.h"
#include "support/MessagePump.h"
#include "support/Pictures.h"
#include "host/HostState.h"
#include "host/LoadedPlugin.h"
#include "host/ShownView.h"
#include "ui/look/ColourTable.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

// Its own namespace: the host tests compile in batches, and their helpers share names.
namespace kz_undo_host_test
{

// Only what the user does in the plug-in's editor enters its undo history: the host's automation
// while blocks run, the host's own controls and a state the host restores never do. Through the
// built bundle in a window of the host, with the X server's pointer.
namespace
{
/** The plug-in's own value of a parameter, normalised, as its state holds it; -1 when not there. */
using StateReader = std::function<float (const juce::XmlElement& document)>;

juce::XmlElement* paramIn (const juce::XmlElement* parameters, const juce::String& id)
{
    if (parameters != nullptr)
        for (auto* p : parameters->getChildWithTagNameIterator ("PARAM"))
            if (p->getStringAttribute ("id") == id)
                return p;
    return nullptr;
}

/** "out_level" of the main parameters: a fader position, 0 to 1. */
juce::XmlElement* outLevelParamIn (const juce::XmlElement& document)
{
    return paramIn (document.getChildByName ("Parameters"), "out_level");
}

float outLevelIn (const juce::XmlElement& document)
{
    const auto* p = outLevelParamIn (document);
    return p != nullptr ? (float) p->getDoubleAttribute ("value", -1.0) : -1.0f;
}

/** The clean gain stage's (instance 1) "gain", which the host sees as Volume: -18 to +18 dB. */
juce::XmlElement* volumeParamIn (const juce::XmlElement& document)
{
    if (auto* chain = document.getChildByName ("effect_chain"))
        for (auto* effect : chain->getChildWithTagNameIterator ("effect"))
            if (effect->getStringAttribute ("uid") == "2014CA72-561A-4B6C-8063-1AE49A46906F" && effect->getIntAttribute ("inst") == 1)
                return paramIn (effect->getChildByName ("Parameters"), "gain");
    return nullptr;
}

float volumeIn (const juce::XmlElement& document)
{
    const auto* p = volumeParamIn (document);
    return p != nullptr ? ((float) p->getDoubleAttribute ("value") + 18.0f) / 36.0f : -1.0f;
}

/** A parameter both the host and the user move: its name at the host, where its control is in
    the 869 x 510 view, and its value in the plug-in's state. */
struct Moved
{
    const char* hostName;
    juce::Point<int> control;
    StateReader inState;
};

const Moved volume { "Volume", { 253 + 80, 61 + 81 }, volumeIn }; // the VOLUME knob on the face
const Moved outGain { "Out Gain", { 810, 300 }, outLevelIn };     // on the output fader's slot

/** The plug-in in a host window, and what the user sees of it. */
struct UndoView
{
    UndoView() : plugin (kztest::loadPlugin (48000.0, 512))
    {
        if (plugin == nullptr)
            return;
        plugin->prepareToPlay (48000.0, 512);
        host = std::make_unique<kztest::HostWindow> (*plugin);
    }

    ~UndoView()
    {
        host.reset();
        kztest::runMessageLoopFor (50);
        if (plugin != nullptr)
            plugin->releaseResources();
        plugin.reset();
        kztest::runMessageLoopFor (100);
    }

    juce::AudioProcessorParameter& hostParameter (const Moved& m) const { return *kztest::findParameter (*plugin, m.hostName); }

    /** The plug-in's value, from a fresh copy of its state. */
    float pluginValue (const Moved& m) const
    {
        const auto document = kztest::readDocument (*plugin);
        return document != nullptr ? m.inState (*document) : -1.0f;
    }

    /** The current preset's name in the plug-in's state, "*" appended while it is modified. */
    juce::String presetName() const
    {
        const auto document = kztest::readDocument (*plugin);
        const auto* state = document != nullptr ? document->getChildByName ("Preset_State") : nullptr;
        const auto* preset = state != nullptr ? state->getChildByName ("Preset") : nullptr;
        return preset == nullptr ? "(none)" : preset->getStringAttribute ("name") + (state->getBoolAttribute ("preset_dirty") ? "*" : "");
    }

    /** What the user sees of the view and where it is on the screen. */
    kztest::ShownView shownView() const { return { *host, input }; }
    juce::Point<int> onScreen (juce::Point<int> p) const { return shownView().onScreen (p); }
    juce::Point<int> inWindow (juce::Point<int> p) const { return shownView().inWindow (p); }

    /** The brightest pixel of a toolbar button's glyph, given the button's centre: the undo and
        redo glyphs are dimmed while there is nothing to undo or redo. */
    int glyphBrightness (int centreX) const
    {
        const auto shown = kztest::grabWindow (host->window);
        int brightest = 0;
        for (int y = 6; y < 26; ++y)
            for (int x = centreX - 13; x < centreX + 14; ++x)
            {
                const auto w = inWindow ({ x, y });
                const auto c = shown.getPixelAt (w.x, w.y);
                brightest = juce::jmax (brightest, c.getRed() + c.getGreen() + c.getBlue());
            }
        return brightest;
    }

    int undoGlyphBrightness() const { return glyphBrightness (79); }
    /** Redo, dimmed as long as nothing was undone: what a dimmed glyph looks like. */
    int redoGlyphBrightness() const { return glyphBrightness (125); }

    /** The y of a level fader's cap in the view: its light centre line is the brightest row of
        the fader's column (x); -1 when none shows. */
    int faderCapLine (int x) const
    {
        const auto shown = kztest::grabWindow (host->window);
        int best = -1, brightest = 0;
        for (int y = 70; y < 470; ++y)
        {
            const auto w = inWindow ({ x, y });
            const auto c = shown.getPixelAt (w.x, w.y);
            if (const auto b = c.getRed() + c.getGreen() + c.getBlue(); b > brightest)
                brightest = b, best = y;
        }
        return brightest > 450 ? best : -1;
    }

    /** Waits until the plug-in has handled the X events sent so far (see ShownView); the pointer
        then rests away from Undo. */
    bool settle() const { return shownView().settle(); }

    void clickUndo() const { input.click (onScreen ({ 79, 16 })); }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<kztest::HostWindow> host;
    mutable kztest::XInput input;
};

/** The host plays automation as a DAW does: before each block, on the audio thread, each lane's
    parameter gets the lane's next value, a ramp that ends on the lane's last value in the last
    block. Blocks come at about the real-time rate, with a tone on the input. */
void playAutomation (juce::AudioPluginInstance& plugin, std::vector<std::pair<juce::AudioProcessorParameter*, float>> lanes, int blocks = 60)
{
    std::vector<float> from;
    for (auto& [parameter, to] : lanes)
        from.push_back (parameter->getValue());

    std::atomic<bool> done { false };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        for (int b = 1; b <= blocks; ++b)
        {
            for (size_t i = 0; i < lanes.size(); ++i)
                lanes[i].first->setValue (from[i] + (lanes[i].second - from[i]) * (float) b / (float) blocks);
            for (int ch = 0; ch < 2; ++ch)
                for (int s = 0; s < 512; ++s)
                    block.setSample (ch, s, 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (b * 512 + s) / 48000.0));
            plugin.processBlock (block, midi);
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        done = true;
    });
    // The plug-in's updates from the blocks run on its message thread, which is this one.
    kztest::runMessageLoopUntilReady ([&] { return done.load(); }, 60000);
    audio.join();
}
} // namespace

// The host changes Volume (an effect's parameter, forwarded) and Out Gain (a main parameter) in
// each way it can: through its own controls (the edit controller, no blocks running), by
// restoring a state, and by automation while blocks run. After each the undo button stays
// dimmed and a click on it changes nothing; the preset's unsaved marker follows the changes.
TEST (Vst3HostUndo, TheHostsChangesNeverEnterTheUndoHistory)
{
    UndoView view;
    ASSERT_NE (view.plugin, nullptr);
    ASSERT_TRUE (view.input.isAvailable());
    auto& hostVolume = view.hostParameter (volume);
    auto& hostOutGain = view.hostParameter (outGain);
    ASSERT_TRUE (view.settle());
    const auto dimmed = view.redoGlyphBrightness();
    const auto looksDimmed = [&] { return std::abs (view.undoGlyphBrightness() - dimmed) < 40; };

    struct Way
    {
        const char* name;
        float volume, outGain; // where the host takes them
        std::function<void (float volume, float outGain)> change;
        const char* preset;    // the preset and its marker afterwards
    };
    const Way ways[] = {
        { "the host's controls", 0.3f, 0.55f, [&] (float v, float o)
          {
              hostVolume.setValue (v); // on the message thread: to the edit controller at once
              hostOutGain.setValue (o);
          },
          "Default*" },
        { "a restored state", 0.7f, 0.45f, [&] (float v, float o)
          {
              auto document = kztest::readDocument (*view.plugin);
              ASSERT_NE (document, nullptr);
              volumeParamIn (*document)->setAttribute ("value", v * 36.0f - 18.0f);
              outLevelParamIn (*document)->setAttribute ("value", o);
              document->getChildByName ("Preset_State")->setAttribute ("preset_dirty", 0);
              const auto state = kztest::hostStateOf (*document);
              view.plugin->setStateInformation (state.getData(), (int) state.getSize());
          },
          "Default" },
        { "automation while blocks run", 0.2f, 0.6f, [&] (float v, float o)
          {
              playAutomation (*view.plugin, { { &hostVolume, v }, { &hostOutGain, o } });
          },
          "Default*" },
    };

    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.name);
        const auto arrived = [&] { return std::abs (view.pluginValue (volume) - way.volume) < 1.0e-4f
                                          && std::abs (view.pluginValue (outGain) - way.outGain) < 1.0e-4f; };
        const kztest::Awaited reached (arrived);
        way.change (way.volume, way.outGain);
        ASSERT_TRUE (reached.runMessageLoopUntilTrue()) << view.pluginValue (volume) << " " << view.pluginValue (outGain);
        EXPECT_EQ (view.presetName(), way.preset);

        ASSERT_TRUE (view.settle());
        EXPECT_TRUE (looksDimmed()) << "undo glyph " << view.undoGlyphBrightness() << ", dimmed " << dimmed;
        view.clickUndo();
        ASSERT_TRUE (view.settle());
        EXPECT_TRUE (arrived()) << "the click on Undo changed " << view.pluginValue (volume) << " " << view.pluginValue (outGain);
        EXPECT_NEAR (hostVolume.getValue(), way.volume, 1.0e-4f);
        EXPECT_NEAR (hostOutGain.getValue(), way.outGain, 1.0e-4f);
        EXPECT_EQ (view.presetName(), way.preset);
        EXPECT_TRUE (looksDimmed());
    }
}

// The user drags the VOLUME knob (or the output fader) between two passes of the host's
// automation of both parameters: Undo, once lit, takes the dragged parameter back to its value
// before the drag and leaves the other one where the host put it; then it is dimmed again.
TEST (Vst3HostUndo, AnEditUndoesToItsValueBeforeWhateverTheHostDidSince)
{
    UndoView view;
    ASSERT_NE (view.plugin, nullptr);
    ASSERT_TRUE (view.input.isAvailable());
    ASSERT_TRUE (view.settle());
    const auto dimmed = view.redoGlyphBrightness();
    const auto lit = [&] { return view.undoGlyphBrightness() > dimmed + 40; };

    const auto dragBy = [&] (const Moved& m, juce::Point<int> by)
    {
        return [&view, &m, by] { view.input.drag (view.onScreen (m.control), view.onScreen (m.control + by)); };
    };
    struct Edit
    {
        const char* name;
        const Moved& edited;
        const Moved& other;
        std::function<void()> perform;
    };
    const Edit edits[] = {
        { "a drag on VOLUME", volume, outGain, dragBy (volume, { 0, -40 }) },
        { "a drag on the output fader", outGain, volume, dragBy (outGain, { 0, 40 }) },
        { "a double click on the output fader", outGain, volume, [&]
          {
              // On the cap, where the automation left it: a click there grabs it without moving it.
              const juce::Point<int> cap (outGain.control.x, view.faderCapLine (outGain.control.x));
              view.input.click (view.onScreen (cap));
              view.input.click (view.onScreen (cap));
          } },
    };
    for (const auto& edit : edits)
    {
        SCOPED_TRACE (edit.name);
        auto& edited = view.hostParameter (edit.edited);
        auto& other = view.hostParameter (edit.other);

        playAutomation (*view.plugin, { { &edited, 0.35f }, { &other, 0.4f } });
        ASSERT_TRUE (kztest::runMessageLoopUntilReady ([&] { return std::abs (view.pluginValue (edit.edited) - 0.35f) < 1.0e-4f; }));
        const auto before = view.pluginValue (edit.edited);

        // The step is there once the drag has ended: Undo lights up.
        const kztest::Awaited dragged ([&] { return std::abs (edited.getValue() - before) > 0.02f && lit(); });
        edit.perform();
        ASSERT_TRUE (view.settle());
        ASSERT_TRUE (dragged.runMessageLoopUntilTrue()) << edited.getValue() << ", undo glyph " << view.undoGlyphBrightness();
        kztest::writePicture (kztest::grabWindow (view.host->window), "undo-lit-after-" + juce::String (edit.name).replace (" ", "-") + ".png");

        playAutomation (*view.plugin, { { &edited, 0.8f }, { &other, 0.65f } });
        ASSERT_TRUE (kztest::runMessageLoopUntilReady ([&] { return std::abs (view.pluginValue (edit.edited) - 0.8f) < 1.0e-4f
                                                                    && std::abs (view.pluginValue (edit.other) - 0.65f) < 1.0e-4f; }));

        const kztest::Awaited undone ([&] { return std::abs (view.pluginValue (edit.edited) - before) < 1.0e-4f
                                                   && std::abs (edited.getValue() - before) < 1.0e-4f; });
        view.clickUndo();
        EXPECT_TRUE (undone.runMessageLoopUntilTrue()) << view.pluginValue (edit.edited) << " for " << before;
        ASSERT_TRUE (view.settle());
        EXPECT_NEAR (view.pluginValue (edit.other), 0.65f, 1.0e-4f) << "the host's value of the other parameter stays";
        EXPECT_FALSE (lit()) << "nothing else to undo";
        EXPECT_EQ (view.presetName(), "Default*") << "the host's automation of Volume changed the preset";
    }
}

namespace
{
/** The begins and ends of edit the host's component handler hears for one parameter: the
    framework's host turns each into a gesture of its own copy of the parameter. */
struct HostEdits : private juce::AudioProcessorParameter::Listener
{
    explicit HostEdits (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~HostEdits() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& parameter;
    std::atomic<int> begins { 0 }, ends { 0 };
};

/** The left button held down; let go however the test leaves the scope. */
struct HeldButton
{
    HeldButton (kztest::XInput& i, juce::Point<int> at) : input (i) { input.press (at); }
    ~HeldButton() { release(); }
    void release()
    {
        if (std::exchange (held, false))
            input.release();
    }

    kztest::XInput& input;
    bool held = true;
};
} // namespace

// The user presses on VOLUME (or the output fader) and moves it; with the button still held
// the host closes the editor. The host hears the end of that edit, and the drag is one undo
// step: after the editor is opened again a later drag is a step of its own, Undo takes that one
// back to where it began, and the next Undo to the value before the cut-short drag.
TEST (Vst3HostUndo, ADragCutShortByTheEditorClosingEndsThereAndIsOneStep)
{
    UndoView view;
    ASSERT_NE (view.plugin, nullptr);
    ASSERT_TRUE (view.input.isAvailable());
    ASSERT_TRUE (view.settle());
    const auto dimmed = view.redoGlyphBrightness();
    const auto lit = [&] { return view.undoGlyphBrightness() > dimmed + 40; };

    struct Cut
    {
        const char* name;
        const Moved& edited;
        juce::Point<int> by; // each drag's move
    };
    const Cut cuts[] = { { "VOLUME", volume, { 0, -40 } }, { "the output fader", outGain, { 0, 40 } } };

    for (const auto& cut : cuts)
    {
        SCOPED_TRACE (cut.name);
        auto& edited = view.hostParameter (cut.edited);
        const HostEdits edits (edited);
        const auto before = view.pluginValue (cut.edited);

        {
            const kztest::Awaited moved ([&] { return std::abs (view.pluginValue (cut.edited) - before) > 0.02f && edits.begins.load() == 1; });
            HeldButton held (view.input, view.onScreen (cut.edited.control));
            const auto from = cut.edited.control;
            for (int step = 1; step <= 8; ++step)
            {
                kztest::runMessageLoopFor (15);
                view.input.moveTo (view.onScreen (from + cut.by * step / 8));
            }
            ASSERT_TRUE (moved.runMessageLoopUntilTrue()) << "the drag moved " << view.pluginValue (cut.edited) << " from " << before;

            const kztest::Awaited ended ([&] { return edits.ends.load() > 0; });
            view.host.reset();
            EXPECT_TRUE (ended.runMessageLoopUntilTrue()) << "the host heard no end of the edit";
            held.release();
        }
        EXPECT_EQ (edits.begins.load(), 1);
        EXPECT_EQ (edits.ends.load(), 1);
        const auto cutAt = view.pluginValue (cut.edited);
        EXPECT_GT (std::abs (cutAt - before), 0.02f) << "the drag's value stays";

        view.host = std::make_unique<kztest::HostWindow> (*view.plugin);
        ASSERT_TRUE (view.settle()) << "the editor opened again shows no hover: the plug-in takes the button as still held";
        EXPECT_TRUE (lit()) << "the cut-short drag is a step";

        const auto endsBefore = edits.ends.load();
        const kztest::Awaited dragged ([&] { return std::abs (view.pluginValue (cut.edited) - cutAt) > 0.02f && edits.ends.load() > endsBefore; });
        view.input.drag (view.onScreen (cut.edited.control + cut.by), view.onScreen (cut.edited.control + cut.by * 2));
        ASSERT_TRUE (view.settle());
        ASSERT_TRUE (dragged.runMessageLoopUntilTrue()) << view.pluginValue (cut.edited) << ", edits ended " << edits.ends.load();
        EXPECT_EQ (edits.begins.load(), 2);
        EXPECT_EQ (edits.ends.load(), 2) << "begin and end of edit pair up";

        for (const auto& [undoneTo, what] : { std::pair (cutAt, "where the later drag began"), std::pair (before, "the value before the cut-short drag") })
        {
            const kztest::Awaited undone ([&, undoneTo = undoneTo] { return std::abs (view.pluginValue (cut.edited) - undoneTo) < 1.0e-4f; });
            view.clickUndo();
            EXPECT_TRUE (undone.runMessageLoopUntilTrue()) << "Undo gave " << view.pluginValue (cut.edited) << ", not " << what << " (" << undoneTo << ")";
            ASSERT_TRUE (view.settle());
        }
        EXPECT_FALSE (lit()) << "nothing else to undo";
    }
}
} // namespace kz_undo_host_test
