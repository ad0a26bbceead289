#include "unit/editor/EditorTestSupport.h"

#include "app/settings/SettingsFile.h"
#include "core/PluginStateManager.h"
#include "support/MouseEvents.h"
#include "support/Pictures.h"
#include "ui/controls/DryWetControl.h"
#include "ui/controls/InputSelector.h"
#include "ui/controls/OsControl.h"
#include "ui/controls/ParamControlStatic.h"
#include "ui/controls/ParamRotaryKnob.h"
#include "ui/controls/ParamSwitch.h"
#include "ui/look/ImageStrip.h"
#include "ui/editor/CPUMeter.h"
#include "ui/editor/CompactViewMainPanel.h"
#include "ui/editor/EditorImageKeeper.h"
#include "ui/editor/PluginControlPanelCompact.h"
#include "ui/editor/PluginStatusBar.h"
#include "ui/editor/ZembrikControlPanelCompact.h"
#include "ui/editor/ZembrikCtrlPanel.h"

#include <thread>

using kztest::EditorFixture;
using kztest::EditorThreads;
using Rect = juce::Rectangle<int>;

namespace
{
/** A bare panel on the base class: counts context-menu requests and can follow the touch rules. */
struct TestPanel : public cmn::PluginControlPanel
{
    TestPanel (cmn::PluginEditor* e, const juce::Image& image, float scale) : cmn::PluginControlPanel (e, image, scale) {}

    void createControls() override {}
    void showContextMenu() override { ++contextMenus; }
    bool usesTouchInput() const override { return touch; }
    using cmn::PluginControlPanel::addControl;

    int contextMenus = 0;
    bool touch = false;
};

using kztest::compactPanelOf;

/** Sends a press (and, unless held, a release) of a mouse button through the window's peer, as
    the window system does: the framework finds the component under the point. */
void clickThroughPeer (juce::Component& window, juce::Point<float> position, juce::ModifierKeys button, bool hold = false)
{
    auto* peer = window.getPeer();
    jassert (peer != nullptr);
    const auto now = juce::Time::currentTimeMillis();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, button,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, now);
    if (! hold)
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, now + 20);
}

void moveThroughPeer (juce::Component& window, juce::Point<float> position, juce::ModifierKeys buttons)
{
    window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, buttons,
                                        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                        juce::Time::currentTimeMillis());
}

using kztest::showOnDesktop;

/** Writes one level reading per channel into a meter's client record, as the measurer does. */
void feed (LevelMeasurer::Client& client, int numChannels, float db)
{
    const juce::SpinLock::ScopedLockType lock (client.lock);
    client.numChannels = numChannels;
    for (int ch = 0; ch < numChannels; ++ch)
        client.channels[ch].level = db;
}

/** The level in dB that the meters show at a position. */
float dbAt (float position) { return 20.0f * std::log (position) + 6.0f; }
} // namespace

//==============================================================================
// Panel size = image size x scale, each rounded; without an image the size stays.
TEST_F (EditorFixture, PanelSizeFollowsTheArtworkAndScale)
{
    auto& e = openSizedEditor ({ 869, 478 });
    struct Case { int w, h; float scale; Rect expected; };
    const Case cases[] = {
        { 670, 695, 0.544f, { 0, 0, 364, 378 } },
        { 1580, 815, 0.55f, { 0, 0, 869, 448 } },
        { 100, 10, 1.5f, { 0, 0, 150, 15 } },
        { 0, 0, 1.0f, { 0, 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        const auto image = c.w > 0 ? juce::Image (juce::Image::RGB, c.w, c.h, true) : juce::Image();
        TestPanel panel (&e, image, c.scale);
        EXPECT_EQ (panel.getLocalBounds(), c.expected) << c.w << " x " << c.h << " x " << c.scale;
        EXPECT_EQ (panel.getImageSize(), juce::Point<int> (c.w, c.h));
    }

    // The product's own artwork.
    ZembrikCtrlPanel face (&e);
    EXPECT_EQ (face.getLocalBounds(), Rect (0, 0, 364, 378));
    ZembrikControlPanelCompact compact (&e);
    EXPECT_EQ (compact.getLocalBounds(), Rect (0, 0, 869, 478));
    cmn::PluginControlPanelCompact framework (&e, -1, 0.5f);
    EXPECT_EQ (framework.getImageSize(), juce::Point<int> (2660, 605));
}

// The artwork is drawn into the content bounds from a copy made once for the pixels it covers;
// no image paints the plain fallback colour.
TEST_F (EditorFixture, PanelPaintsItsArtworkFromACachedCopy)
{
    auto& e = openSizedEditor ({ 869, 478 });
    juce::Image art (juce::Image::RGB, 200, 100, true);
    juce::Graphics (art).fillAll (juce::Colour (0xff336699));
    TestPanel panel (&e, art, 0.5f);
    auto image = kztest::paintToImage (panel);
    ASSERT_TRUE (panel.getScaledImage().isValid());
    EXPECT_EQ (panel.getScaledImage().getBounds(), Rect (0, 0, 100, 50));
    EXPECT_EQ (image.getPixelAt (50, 25), juce::Colour (0xff336699));
    const auto cached = panel.getScaledImage();
    kztest::paintToImage (panel);
    EXPECT_TRUE (panel.getScaledImage() == cached) << "the same copy is drawn again";

    // On more pixels (the editor's scale, a HiDPI screen) the copy is made once for the pixels
    // the content covers and drawn pixel for pixel at every repaint.
    struct Case
    {
        float scale;
        Rect copy;
    };
    const Case cases[] = { { 1.25f, { 0, 0, 125, 62 } }, { 1.5f, { 0, 0, 150, 75 } }, { 2.0f, { 0, 0, 200, 100 } }, { 0.8f, { 0, 0, 80, 40 } } };
    for (const auto& c : cases)
    {
        auto scaled = kztest::paintToImage (panel, c.scale);
        EXPECT_EQ (panel.getScaledImage().getBounds(), c.copy) << c.scale; // 62.5 rounds to even
        EXPECT_EQ (scaled.getPixelAt (scaled.getWidth() / 2, scaled.getHeight() / 2), juce::Colour (0xff336699)) << c.scale;
        const auto copy = panel.getScaledImage();
        kztest::paintToImage (panel, c.scale);
        EXPECT_TRUE (panel.getScaledImage() == copy) << c.scale << ": made again";
    }

    // Enlarged by its own transform, the full artwork is drawn instead; the copy stays as it was.
    kztest::paintToImage (panel);
    const auto atContentSize = panel.getScaledImage();
    panel.setTransform (juce::AffineTransform::scale (2.0f));
    juce::Image enlarged (juce::Image::ARGB, 200, 100, true);
    {
        juce::Graphics g (enlarged);
        g.addTransform (panel.getTransform());
        panel.paintEntireComponent (g, false);
    }
    EXPECT_EQ (enlarged.getPixelAt (100, 50), juce::Colour (0xff336699));
    EXPECT_TRUE (panel.getScaledImage() == atContentSize);
    panel.setTransform ({});

    TestPanel plain (&e, {}, 1.0f);
    plain.setSize (20, 20);
    EXPECT_EQ (kztest::paintToImage (plain).getPixelAt (10, 10), juce::Colour (0xff17212b));

    // An editor's painter that paints everything takes over.
    e.controlPanelPainter = [] (juce::Graphics& g, Rect area) { g.setColour (juce::Colours::white); g.fillRect (area); return true; };
    EXPECT_EQ (kztest::paintToImage (panel).getPixelAt (50, 25), juce::Colours::white);
    e.controlPanelPainter = nullptr;
}

// Controls sit at the smallest integer rectangle that contains their relative rectangle; a
// control without a strip, or with an empty rectangle, gets an empty one.
TEST_F (EditorFixture, PanelPlacesControlsByTheirRelativeRectangles)
{
    auto& e = openSizedEditor ({ 869, 478 });
    TestPanel panel (&e, {}, 1.0f);
    auto* placed = panel.addControl (std::make_unique<cmn::ParamControlStatic> (
        *processor, std::make_unique<cmn::ControlImageStrip> (3, 0.1, 0.25, 0.333, 0.5, Rect (0, 0, 51, 51))));
    auto* empty = panel.addControl (std::make_unique<cmn::ParamControlStatic> (
        *processor, std::make_unique<cmn::ControlImageStrip> (3, 0.0, 0.0, 0.0, 0.0, Rect())));
    auto* noStrip = panel.addControl (std::make_unique<cmn::ParamControlStatic> (*processor, nullptr));
    noStrip->setBounds (5, 5, 5, 5);

    panel.setSize (101, 41);
    EXPECT_EQ (placed->getBounds(), Rect (10, 10, 34, 21)); // 10.1 .. 43.733, 10.25 .. 30.75
    EXPECT_EQ (empty->getBounds(), Rect());
    EXPECT_EQ (noStrip->getBounds(), Rect());
    EXPECT_EQ (cmn::placeRelative ({ 0.0, 0.0, 1e12, 1.0 }, 1000, 10).getWidth(), std::numeric_limits<int>::max());
}

// The decoration by date, from an injected clock: late October the pumpkin, late December the
// December one, nothing on the 20th or in November.
TEST_F (EditorFixture, SeasonalDecorationByDate)
{
    struct Case { int month, day, expected; };
    const Case cases[] = {
        { 9, 20, -1 }, { 9, 21, 64032 }, { 9, 31, 64032 }, { 10, 25, -1 },
        { 11, 20, -1 }, { 11, 21, 64031 }, { 11, 31, 64031 }, { 0, 1, -1 }, { 6, 25, -1 },
    };
    auto& e = openSizedEditor ({ 869, 478 });
    TestPanel panel (&e, {}, 1.0f);
    for (const auto& c : cases)
    {
        const juce::Time date (2026, c.month, c.day, 12, 0);
        EXPECT_EQ (cmn::PluginControlPanel::seasonalDecorationFor (date), c.expected) << c.month << "/" << c.day;
        panel.loadSeasonalDecoration (date);
        EXPECT_EQ (panel.getSeasonalDecoration() != nullptr, c.expected >= 0);
    }
}

// The dragging hand unless the view mode says otherwise.
TEST_F (EditorFixture, PanelCursorFollowsTheViewMode)
{
    auto& e = openSizedEditor ({ 869, 478 });
    TestPanel dragging (&e, {}, 1.0f);
    EXPECT_EQ (dragging.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));
    processor->setViewMode (1);
    TestPanel normal (&e, {}, 1.0f);
    EXPECT_EQ (normal.getMouseCursor(), juce::MouseCursor());
    processor->setViewMode (0);
}

//==============================================================================
// The product editor: the compact view at 869 x 510 (the promotions bar adds 60 until it is
// removed), no status bar shown, the pedal face and every control where the artwork has them.
TEST_F (EditorFixture, ProductLayoutAtTheDefaultSize)
{
    auto& e = openEditor();
    EXPECT_EQ (e.getLocalBounds(), Rect (0, 0, 869, 510));
    auto& compact = compactPanelOf (e);
    EXPECT_EQ (compact.getBounds(), Rect (0, 32, 869, 478));
    EXPECT_EQ (compact.getContentBounds(), Rect (0, 0, 869, 448));
    EXPECT_FALSE (e.getStatusBar()->isVisible());
    EXPECT_NE (dynamic_cast<cmn::CompactViewMainPanel*> (e.getMainPanel()), nullptr);

    struct Place { juce::Component* component; Rect expected; const char* name; };
    auto* face = compact.getPedalFace();
    ASSERT_NE (face, nullptr);
    const Place compactPlaces[] = {
        { face, { 253, 29, 364, 378 }, "pedal face" },
        { &compact.getInputMeter(), { 101, 66, 47, 305 }, "input meter" },
        { &compact.getOutputMeter(), { 727, 66, 47, 305 }, "output meter" },
        { &compact.getInputFader(), { 43, 59, 47, 345 }, "input fader" },
        { &compact.getOutputFader(), { 786, 59, 47, 345 }, "output fader" },
        { &compact.getBypassButton(), {}, "image bypass button" },
        { &compact.getInputSelector(), { 220, 452, 100, 24 }, "input selector" },
        { &compact.getDryWetControl(), { 360, 450, 56, 28 }, "dry/wet" },
        { &compact.getOsControl(), { 456, 450, 56, 28 }, "oversampling" },
        { &compact.getCPUMeter(), { 552, 450, 56, 28 }, "CPU meter" },
    };
    for (const auto& p : compactPlaces)
        EXPECT_EQ (p.component->getBounds(), p.expected) << p.name;

    // The face's controls, in the processor's parameter order: the switch and LED come with "bypass".
    ASSERT_EQ (face->getNumControls(), 5);
    std::map<juce::String, Rect> byId;
    for (int i = 0; i < face->getNumControls(); ++i)
    {
        auto* control = face->getControl (i);
        const auto key = control == face->getBypassLed() ? juce::String ("led") : control->getParameterId();
        byId[key] = control->getBounds();
    }
    EXPECT_EQ (byId["volumeParam"], Rect (39, 39, 83, 83));
    EXPECT_EQ (byId["toneParam"], Rect (142, 39, 83, 83));
    EXPECT_EQ (byId["sustainParam"], Rect (245, 39, 84, 83));
    EXPECT_EQ (byId["bypass"], Rect (40, 222, 45, 83));
    EXPECT_EQ (byId["led"], Rect (288, 248, 31, 31));
}

TEST_F (EditorFixture, PromotionsBarAddsItsHeightUntilRemoved)
{
    auto settings = cmn::SettingsFile::getInstance();
    settings->setProperty ("pb", (double) (juce::Time::currentTimeMillis() - 13 * 3600 * 1000));
    auto& e = openEditor();
    ASSERT_NE (e.getPromoBar(), nullptr);
    EXPECT_EQ (e.getLocalBounds(), Rect (0, 0, 869, 570));
    EXPECT_EQ (e.getControlPanel()->getBounds(), Rect (0, 32, 869, 478));
    e.removePromoBar();
    EXPECT_EQ (e.getLocalBounds(), Rect (0, 0, 869, 510));
}

// The strip along the bottom: a 428-pixel row centred within 20-pixel margins, 28 high under
// the artwork; a panel under 30 pixels high gives the strip its whole height less 2.
TEST_F (EditorFixture, CompactStripLayout)
{
    auto& e = openSizedEditor ({ 869, 478 });
    ZembrikControlPanelCompact compact (&e);
    struct Case { juce::Point<int> size; Rect selector; int x0, top, height; };
    const Case cases[] = {
        { { 869, 478 }, { 220, 452, 100, 24 }, 220, 450, 28 },
        { { 869, 20 }, { 220, 4, 100, 14 }, 220, 2, 18 },
        { { 468, 300 }, { 20, 274, 100, 24 }, 20, 272, 28 },
        { { 300, 1 }, { -64, 3, 100, 0 }, -64, 1, 0 },
    };
    for (const auto& c : cases)
    {
        compact.setSize (c.size.x, c.size.y);
        EXPECT_EQ (compact.getInputSelector().getBounds(), c.selector) << c.size.toString();
        EXPECT_EQ (compact.getDryWetControl().getBounds(), Rect (c.x0 + 140, c.top, 56, c.height));
        EXPECT_EQ (compact.getOsControl().getBounds(), Rect (c.x0 + 236, c.top, 56, c.height));
        EXPECT_EQ (compact.getCPUMeter().getBounds(), Rect (c.x0 + 332, c.top, 56, c.height));
        EXPECT_EQ (compact.getContentBounds().getHeight(), juce::jmax (0, c.size.y - 30));
    }
}

// The status bar at 1024, 500 and 300 pixels: the right-hand buttons go rather than squeeze.
TEST_F (EditorFixture, StatusBarLayout)
{
    auto& e = openEditor();
    auto& bar = *e.getStatusBar();
    struct Case { int width; Rect bypass, selector, input, output, cpu, os, dryWet; };
    const Case cases[] = {
        { 1024, { 11, 0, 32, 32 }, { 65, 2, 100, 28 }, { 170, 2, 120, 28 }, { 893, 2, 120, 28 },
          { 826, 0, 56, 32 }, { 759, 0, 56, 32 }, { 692, 0, 56, 32 } },
        { 500, { 11, 0, 32, 32 }, { 65, 2, 100, 28 }, { 170, 2, 120, 28 }, { 369, 2, 120, 28 },
          { 302, 0, 56, 32 }, {}, {} },
        { 300, { 11, 0, 32, 32 }, { 65, 2, 100, 28 }, { 170, 2, 119, 28 }, { 289, 2, 0, 28 }, {}, {}, {} },
    };
    for (const auto& c : cases)
    {
        bar.setSize (c.width, 32);
        EXPECT_EQ (bar.getBypassButton().getBounds(), c.bypass) << c.width;
        EXPECT_EQ (bar.getInputSelector().getBounds(), c.selector) << c.width;
        EXPECT_EQ (bar.getInputFader().getBounds(), c.input) << c.width;
        EXPECT_EQ (bar.getOutputFader().getBounds(), c.output) << c.width;
        const std::pair<juce::Component*, Rect> side[] = { { &bar.getCPUMeter(), c.cpu }, { &bar.getOsControl(), c.os },
                                                           { &bar.getDryWetControl(), c.dryWet } };
        for (const auto& [button, expected] : side)
        {
            EXPECT_EQ (button->isVisible(), ! expected.isEmpty()) << c.width;
            if (! expected.isEmpty())
            {
                EXPECT_EQ (button->getBounds(), expected) << c.width;
            }
        }
    }
}

// The hidden status bar still follows "bypass", its faders read their measurers in peak mode
// and name their level; its level bars are registered but not drawn while it is hidden.
TEST_F (EditorFixture, HiddenStatusBarRunsButIsNotDrawn)
{
    auto& e = openEditor();
    auto& bar = *e.getStatusBar();
    EXPECT_FALSE (bar.isVisible());
    ASSERT_TRUE (bar.isBypassAttached());
    EXPECT_EQ (bar.getInputFader().getLevelMeasurer(), &processor->getInputLevelMeasurer());
    EXPECT_EQ (bar.getOutputFader().getLevelMeasurer(), &processor->getOutputLevelMeasurer());
    EXPECT_EQ (processor->getInputLevelMeasurer().getMode(), (int) LevelMeasurer::peak);
    EXPECT_TRUE (bar.getInputFader().isUpdateRunning());
    EXPECT_EQ (bar.getInputFader().getSlider().getTextFromValue (std::exp (-0.3)), "Inp: 0 dB");
    EXPECT_EQ (bar.getOutputFader().getSlider().getTextFromValue (1.0), "Out: +6.0 dB");

    const kztest::Awaited bypassShown ([&] { return bar.getBypassButton().getToggleState(); });
    processor->getParameterTree().getParameter ("bypass")->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (bypassShown.runMessageLoopUntilTrue());
    processor->getParameterTree().getParameter ("bypass")->setValueNotifyingHost (0.0f);

    showOnDesktop (e);
    juce::AudioBuffer<float> tone (2, 441);
    for (int i = 0; i < 441; ++i)
        tone.setSample (0, i, 0.5f), tone.setSample (1, i, -0.5f);
    processor->getInputLevelMeasurer().measure (tone, 441);
    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return bar.getInputFader().getNumBars() == 2; }));
    EXPECT_TRUE (e.getRenderManager().isRegistered (bar.getInputFader().getBar (0)));
    kztest::runMessageLoopFor (50);
    auto& manager = e.getRenderManager();
    EXPECT_FALSE (manager.isRenderingContinuously()) << "nothing drawn is showing";
    EXPECT_FALSE (manager.isSurfaceAttached()) << "the framework paints the editor itself";

    bar.setVisible (true);
    EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return manager.isSurfaceAttached() && manager.isRenderingContinuously()
                                                         && bar.getInputFader().getBar (0)->isAttached(); }));
    bar.setVisible (false);
    EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return ! manager.isSurfaceAttached() && ! manager.isRenderingContinuously(); }));
    EXPECT_FALSE (bar.getInputFader().getBar (0)->isAttached());
    e.removeFromDesktop();
}

//==============================================================================
// The vertical faders' texts and snapping on the -96..+6 dB law; a double-click goes to 0 dB.
TEST_F (EditorFixture, CompactVolumeSliderTextsAndSnapping)
{
    auto& e = openEditor();
    auto& fader = compactPanelOf (e).getInputFader();
    ASSERT_TRUE (fader.isAttached());
    const auto positionOf = [] (double db) { return std::exp ((db - 6.0) * 0.05); };

    struct Text { double value; const char* text; };
    for (const auto& t : { Text { 0.0, "-inf" }, Text { 0.7408, "0 dB" }, Text { 1.0, "+6.0 dB" },
                           Text { positionOf (-12.0), "-12.0 dB" }, Text { positionOf (3.5), "+3.5 dB" },
                           Text { positionOf (-96.5), "-inf" }, Text { positionOf (-95.0), "-95.0 dB" } })
        EXPECT_EQ (fader.getTextFromValue (t.value), t.text) << t.value;

    struct Snap { double db, expected; };
    for (const auto& s : { Snap { -0.12, positionOf (0.0) }, Snap { 0.14, positionOf (0.0) }, Snap { -0.2, positionOf (-0.2) },
                           Snap { -12.34, positionOf (-12.3) }, Snap { -97.0, 0.0 } })
        EXPECT_NEAR (fader.snapValue (positionOf (s.db), juce::Slider::absoluteDrag), s.expected, 1e-6) << s.db;
    EXPECT_EQ (fader.snapValue (positionOf (-0.12), juce::Slider::absoluteDrag), std::exp (-0.3));

    // The fader tells its parameter on a message of its own.
    const kztest::Awaited moved ([&] { return std::abs (processor->getParameterTree().getParameter ("in_level")->getValue() - 0.2f) < 1e-4f; });
    fader.setValue (0.2);
    ASSERT_TRUE (moved.runMessageLoopUntilTrue());
    const kztest::Awaited reset ([&] {
        return std::abs (processor->getParameterTree().getParameter ("in_level")->getValue() - std::exp (-0.3f)) < 1e-4f; });
    fader.mouseDoubleClick (kztest::makeMouseEvent (fader, { 10.0f, 10.0f }));
    EXPECT_NEAR (fader.getValue(), std::exp (-0.3), 1e-6);
    EXPECT_TRUE (reset.runMessageLoopUntilTrue());

    // The thumb: drawn as wide as the fader, its travel the fader height less the thumb.
    fader.setValue (1.0);
    const auto top = fader.getThumbBounds();
    fader.setValue (0.0);
    const auto bottom = fader.getThumbBounds();
    EXPECT_FLOAT_EQ (top.getWidth(), 47.0f);
    EXPECT_NEAR (top.getHeight(), 96.0f * 47.0f / 57.0f, 1e-3);
    EXPECT_NEAR (top.getCentreY(), top.getHeight() / 2.0f, 1e-3);
    EXPECT_NEAR (bottom.getCentreY(), 345.0f - top.getHeight() / 2.0f, 1e-3);
}

// Meter ballistics with the client record written directly: bars follow the channel count
// (at most two), rise at once, fall 3 % a tick, and the clip mark goes on the 23rd tick after
// the peak, repainting then even though the level stays on the same hundredth.
TEST_F (EditorFixture, CompactMeterBallistics)
{
    openSizedEditor ({ 869, 478 });
    LevelMeasurer::Ptr measurer (new LevelMeasurer (-100.0f));
    cmn::PluginControlPanelCompact::LevelMeter meter (nullptr, measurer.get(), { 0.0, 0.0, 1.0, 1.0 });
    meter.setSize (47, 305);

    struct Count { int channels, bars; std::vector<Rect> places; };
    const Count counts[] = {
        { 1, 1, { { 2, 1, 43, 303 } } },
        { 2, 2, { { 2, 1, 19, 303 }, { 25, 1, 19, 303 } } },
        { 6, 2, { { 2, 1, 19, 303 }, { 25, 1, 19, 303 } } },
        { 0, 0, {} },
    };
    for (const auto& c : counts)
    {
        feed (meter, c.channels, -20.0f);
        meter.update();
        ASSERT_EQ (meter.getNumBars(), c.bars) << c.channels;
        for (int i = 0; i < c.bars; ++i)
            EXPECT_EQ (meter.getBar (i)->getBounds(), c.places[(size_t) i]) << c.channels;
    }

    feed (meter, 1, 0.0f);
    meter.update();
    auto& bar = *meter.getBar (0);
    EXPECT_NEAR (bar.level.load(), 0.7408f, 1e-4f);
    EXPECT_FLOAT_EQ (bar.clip.load(), 0.0f);

    // A peak over +5.6 dB lights the mark; the level is then held on one hundredth.
    feed (meter, 1, 6.0f);
    meter.update();
    EXPECT_FLOAT_EQ (bar.clip.load(), 1.0f);
    const auto red = juce::Colour (0xffff0000);
    for (int tick = 1; tick <= 23; ++tick)
    {
        bar.level.store (0.499f);
        feed (meter, 1, dbAt (0.5f));
        const auto requests = bar.getRepaintRequests();
        meter.update();
        const auto image = kztest::paintToImage (bar);
        if (tick < 23)
        {
            EXPECT_GT (bar.clip.load(), 0.5f) << tick;
            EXPECT_EQ (bar.getRepaintRequests(), requests) << tick << ": nothing visible changed";
            EXPECT_EQ (image.getPixelAt (5, 2), red) << tick;
        }
        else
        {
            EXPECT_LT (bar.clip.load(), 0.5f);
            EXPECT_EQ (bar.getRepaintRequests(), requests + 1) << "the mark went";
            EXPECT_NE (image.getPixelAt (5, 2), red);
        }
    }

    // Falling: 3 % a tick down to 0.01, then 0; silence repaints nothing more.
    bar.level.store (0.02f);
    int ticks = 0;
    while (bar.level.load() > 0.0f && ticks < 100)
    {
        feed (meter, 1, -100.0f);
        const auto before = bar.level.load();
        meter.update();
        const auto after = bar.level.load();
        EXPECT_FLOAT_EQ (after, before > 0.01f ? before * 0.97f : 0.0f);
        ++ticks;
    }
    EXPECT_EQ (ticks, 24);
    const auto requests = bar.getRepaintRequests();
    for (int i = 0; i < 5; ++i)
        meter.update();
    EXPECT_EQ (bar.getRepaintRequests(), requests);

    // The lit part: the bottom share of the bar, below the dark background.
    bar.level.store (0.5f);
    const auto lit = kztest::paintToImage (bar);
    EXPECT_EQ (lit.getPixelAt (9, 10), juce::Colour (0xff1c2126));
    EXPECT_NE (lit.getPixelAt (9, 290), juce::Colour (0xff1c2126));

    // Without a measurer a meter has no bars.
    cmn::PluginControlPanelCompact::LevelMeter none (nullptr, nullptr, {});
    none.update();
    EXPECT_EQ (none.getNumBars(), 0);
}

// The image bypass button: the upper frame while processing, the lower one while bypassed;
// without an image blue and red.
TEST_F (EditorFixture, CompactBypassButtonFrames)
{
    auto& e = openSizedEditor ({ 869, 478 });
    cmn::PluginControlPanelCompact framework (&e, -1, 0.5f);
    framework.createControls();
    auto& button = framework.getBypassButton();
    EXPECT_EQ (button.getName(), "bypass_btn");
    ASSERT_TRUE (button.isAttached());
    EXPECT_NE (button.getBounds(), Rect()) << "placed at its default place";

    button.setSize (106, 55);
    const auto processing = kztest::paintToImage (button);
    const kztest::Awaited bypassSet ([&] { return processor->getParameterTree().getParameter ("bypass")->getValue() > 0.5f; });
    button.setToggleState (true, juce::sendNotificationSync);
    const auto bypassed = kztest::paintToImage (button);
    EXPECT_NE (processing.getPixelAt (53, 18), bypassed.getPixelAt (53, 18)) << "the power glyph is lit only while processing";
    EXPECT_TRUE (bypassSet.runMessageLoopUntilTrue());
    button.setToggleState (false, juce::sendNotificationSync);
}

//==============================================================================
// The face: three knobs on the forwarded controls with no text box and a grey bubble, the
// footswitch on "bypass", the LED lit while processing; only "bypass" is listened to.
TEST_F (EditorFixture, PedalFaceControls)
{
    auto& e = openEditor();
    auto* face = compactPanelOf (e).getPedalFace();
    ASSERT_NE (face, nullptr);
    ASSERT_NE (face->getBypassParameter(), nullptr);
    EXPECT_EQ (face->getWatchedParameters().size(), 1);
    EXPECT_EQ (face->getWatchedParameters()[0], face->getBypassParameter());

    for (int i = 0; i < face->getNumControls(); ++i)
    {
        auto* control = face->getControl (i);
        if (auto* knob = dynamic_cast<cmn::ParamRotaryKnob*> (control))
        {
            EXPECT_TRUE (knob->isAttached()) << knob->getParameterId();
            EXPECT_EQ (knob->getSlider().getTextBoxPosition(), juce::Slider::NoTextBox);
            EXPECT_EQ (knob->popupOutlineColour, juce::Colour (0xffc0c0c0));
            EXPECT_EQ (knob->getImageStrip()->getNumFrames(), 105);
        }
        else if (auto* footswitch = dynamic_cast<cmn::ParamSwitch*> (control))
        {
            EXPECT_TRUE (footswitch->isAttached());
            EXPECT_EQ (footswitch->getImageStrip()->getNumFrames(), 2);
        }
    }

    auto* bypass = processor->getParameterTree().getParameter ("bypass");
    struct Case { float bypassValue; int frame; };
    for (const auto& c : { Case { 0.0f, 1 }, Case { 1.0f, 0 }, Case { 0.0f, 1 } })
    {
        bypass->setValueNotifyingHost (c.bypassValue);
        face->updateBypassLed();
        EXPECT_EQ (face->getBypassLed()->getCurrentFrame(), c.frame) << c.bypassValue;
    }

}

// The LED strip decides what the LED can show: one frame always shows it, none shows nothing.
TEST_F (EditorFixture, PedalFaceLedWithOtherStrips)
{
    auto& e = openSizedEditor ({ 869, 478 });
    auto* bypass = processor->getParameterTree().getParameter ("bypass");

    ZembrikCtrlPanel singleFrame (&e);
    singleFrame.ledStripResourceId = 12; // a plain image: one frame
    singleFrame.createControls();
    for (const auto value : { 0.0f, 1.0f })
    {
        bypass->setValueNotifyingHost (value);
        singleFrame.updateBypassLed();
        EXPECT_EQ (singleFrame.getBypassLed()->getCurrentFrame(), 0);
    }

    ZembrikCtrlPanel noFrames (&e);
    noFrames.ledStripResourceId = -1;
    noFrames.createControls();
    noFrames.updateBypassLed();
    auto& led = *noFrames.getBypassLed();
    ASSERT_EQ (led.getImageStrip()->getNumFrames(), 0);
    const auto painted = kztest::paintToImage (led);
    EXPECT_EQ (painted.getPixelAt (led.getWidth() / 2, led.getHeight() / 2), juce::Colour (0x00000000)) << "nothing painted";
    bypass->setValueNotifyingHost (0.0f);
}

//==============================================================================
// With a real message loop: a right mouse-down asks for the context menu once; a left one only
// moves the drag anchor; a left drag reports the new centre to the editor's hook.
TEST_F (EditorFixture, PanelGesturesThroughTheWindow)
{
    auto& e = openSizedEditor ({ 600, 400 });
    auto* panel = dynamic_cast<kztest::SizedControlPanel*> (e.getControlPanel());
    ASSERT_NE (panel, nullptr);
    showOnDesktop (e);
    const auto inPanel = juce::Point<float> (300.0f, 200.0f);

    clickThroughPeer (e, inPanel, juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE (kztest::runMessageLoopPastTimers (750)); // past a long press
    EXPECT_EQ (panel->contextMenus, 1);

    clickThroughPeer (e, inPanel, juce::ModifierKeys::leftButtonModifier, true);
    EXPECT_EQ (panel->getDragAnchor(), juce::Point<int> (300, 32 + 200));
    moveThroughPeer (e, inPanel + juce::Point<float> (30.0f, 12.0f), juce::ModifierKeys::leftButtonModifier);
    moveThroughPeer (e, inPanel + juce::Point<float> (30.0f, 12.0f), juce::ModifierKeys());
    EXPECT_TRUE (kztest::runMessageLoopPastTimers (750)); // past a long press
    EXPECT_EQ (panel->contextMenus, 1);
    ASSERT_FALSE (e.drags.empty());
    EXPECT_EQ (e.drags.back(), juce::Point<int> (330, 32 + 212));
    e.removeFromDesktop();
}

// On touch input a press held for 750 ms asks for the context menu; moving more than 5 pixels
// or lifting earlier cancels it. A loaded machine serves the message loop late, so the test reads
// no clock: timers started beside the press, which the framework calls in order with the press's
// own, tell what had happened by 600 ms and by 900 ms into it.
TEST_F (EditorFixture, PanelLongPressOnTouchInput)
{
    auto& e = openSizedEditor ({ 869, 478 });
    TestPanel panel (&e, {}, 1.0f);
    panel.touch = true;
    panel.setSize (200, 200);
    const auto down = kztest::makeMouseEvent (panel, { 50.0f, 50.0f });
    using Repeat = kztest::TimerCall::Repeat;

    // The menus asked for by the time a timer of this delay, started after the gesture, fires.
    const auto menusAfter = [&] (int delayMs)
    {
        int menus = -1;
        kztest::TimerCall mark (delayMs, Repeat::no, [&] { menus = panel.contextMenus; });
        EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return menus >= 0; }, 20000)) << "the timer never fired";
        return menus;
    };

    int menusEarly = -1;
    kztest::TimerCall early (600, Repeat::no, [&] { menusEarly = panel.contextMenus; });
    panel.mouseDown (down);
    EXPECT_EQ (menusAfter (900), 1);
    EXPECT_EQ (menusEarly, 0) << "asked before 600 ms";

    panel.mouseDown (down);
    panel.mouseDrag (kztest::makeMouseEvent (panel, { 50.0f, 56.0f }, juce::ModifierKeys::leftButtonModifier, juce::Point<float> (50.0f, 50.0f)));
    EXPECT_EQ (menusAfter (900), 1) << "moved away";

    panel.mouseDown (down);
    panel.mouseDrag (kztest::makeMouseEvent (panel, { 50.0f, 54.0f }, juce::ModifierKeys::leftButtonModifier, juce::Point<float> (50.0f, 50.0f)));
    panel.mouseUp (down);
    EXPECT_EQ (menusAfter (900), 1) << "lifted early";

    panel.mouseDown (down);
    panel.mouseDrag (kztest::makeMouseEvent (panel, { 50.0f, 54.0f }, juce::ModifierKeys::leftButtonModifier, juce::Point<float> (50.0f, 50.0f)));
    EXPECT_EQ (menusAfter (900), 2) << "a small wobble keeps the press";
}

// On the product face: the artwork between the controls passes clicks to the compact panel;
// the knobs and the footswitch take theirs.
TEST_F (EditorFixture, ClicksOnTheFaceArtworkReachTheCompactPanel)
{
    auto& e = openEditor();
    auto& compact = compactPanelOf (e);
    auto* face = compact.getPedalFace();
    showOnDesktop (e);
    const auto faceOrigin = juce::Point<float> (253.0f, 32.0f + 29.0f);

    // The "ZEMBRIK" lettering, between the knobs and the footswitch.
    const auto artwork = faceOrigin + juce::Point<float> (182.0f, 160.0f);
    EXPECT_EQ (e.getComponentAt (artwork.toInt()), &compact);
    clickThroughPeer (e, artwork, juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (compact.getDragAnchor(), juce::Point<int> (434, 32 + 239));

    for (int i = 0; i < face->getNumControls(); ++i)
    {
        auto* control = face->getControl (i);
        if (control == face->getBypassLed())
            continue;
        auto* hit = e.getComponentAt ((faceOrigin + control->getBounds().getCentre().toFloat()).toInt());
        EXPECT_TRUE (hit == control || control->isParentOf (hit)) << control->getParameterId();
    }

    auto* bypass = processor->getParameterTree().getParameter ("bypass");
    ASSERT_LT (bypass->getValue(), 0.5f);
    const kztest::Awaited bypassed ([&] { return bypass->getValue() > 0.5f; });
    clickThroughPeer (e, faceOrigin + juce::Point<float> (62.0f, 263.0f), juce::ModifierKeys::leftButtonModifier);
    EXPECT_TRUE (bypassed.runMessageLoopUntilTrue()) << "the footswitch";
    EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return face->getBypassLed()->getCurrentFrame() == 0; })) << "the LED goes dark";
    bypass->setValueNotifyingHost (0.0f);
    e.removeFromDesktop();
}

// In the standalone program a left drag on the panel moves the window (unless the window system
// draws the frame); in a plug-in it is reported to the editor's drag hook.
TEST_F (EditorFixture, CompactPanelDragsTheStandaloneWindow)
{
    kztest::ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    auto& e = openSizedEditor ({ 869, 478 });
    {
        cmn::PluginControlPanelCompact compact (&e, -1, 0.5f);
        juce::DocumentWindow window ("Korvane-Zembrik", juce::Colours::black, juce::DocumentWindow::allButtons);
        window.setUsingNativeTitleBar (false);
        window.setContentNonOwned (&compact, true);
        window.setTopLeftPosition (100, 100);
        window.setVisible (true);
        kztest::runMessageLoopFor (50);

        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto before = peer->getBounds().getPosition();
        compact.mouseDown (kztest::makeMouseEvent (compact, { 400.0f, 100.0f }));
        EXPECT_TRUE (compact.getWindowDragger().dragging);
        compact.mouseDrag (kztest::makeMouseEvent (compact, { 420.0f, 130.0f }, juce::ModifierKeys::leftButtonModifier, juce::Point<float> (400.0f, 100.0f)));
        EXPECT_EQ (peer->getBounds().getPosition(), before + juce::Point<int> (20, 30));
        compact.mouseUp (kztest::makeMouseEvent (compact, { 420.0f, 130.0f }));
        EXPECT_FALSE (compact.getWindowDragger().dragging);
        EXPECT_TRUE (e.drags.empty());

        cmn::SettingsFile::getInstance()->setProperty ("native_window", true);
        compact.mouseDown (kztest::makeMouseEvent (compact, { 400.0f, 100.0f }));
        EXPECT_FALSE (compact.getWindowDragger().dragging);
        cmn::SettingsFile::getInstance()->setProperty ("native_window", false);
        window.clearContentComponent();
    }

    // A plug-in.
    AppAdapterImpl::getInstance().setWrapperType (juce::AudioProcessor::wrapperType_VST3);
    cmn::PluginControlPanelCompact compact (&e, -1, 0.5f);
    e.addAndMakeVisible (compact);
    compact.setTopLeftPosition (0, 0);
    compact.mouseDown (kztest::makeMouseEvent (compact, { 400.0f, 100.0f }));
    compact.mouseDrag (kztest::makeMouseEvent (compact, { 420.0f, 130.0f }, juce::ModifierKeys::leftButtonModifier, juce::Point<float> (400.0f, 100.0f)));
    ASSERT_EQ (e.drags.size(), 1u);
    EXPECT_EQ (e.drags[0], compact.getDragAnchor() + juce::Point<int> (20, 30));
    e.removeChildComponent (&compact);
}

//==============================================================================
// The full view's frame: sizes expanded and minimised keep the right edge, "ctrl.min" is kept
// and read back, the collapse button and a double-click toggle it.
TEST_F (EditorFixture, ControlPanelFrame)
{
    auto& e = openSizedEditor ({ 869, 478 });
    e.buildFullView();
    auto* frame = e.getControlPanelFrame();
    ASSERT_NE (frame, nullptr);
    auto* panel = e.getControlPanel();
    EXPECT_EQ (panel->getParentComponent(), frame);
    EXPECT_EQ (frame->getLocalBounds(), Rect (0, 0, 504, 324));
    EXPECT_EQ (panel->getBounds(), Rect (0, 20, 500, 300));
    auto& button = frame->getCollapseButton();
    EXPECT_EQ (button.getLabel(), "Collapse");
    EXPECT_EQ (button.getBounds().getRight(), 504 - 20);
    EXPECT_EQ (button.getHeight(), 20);

    // Placed from "ctrl.x" 0.5 and "ctrl.y" 0: centred at the top of the editor.
    EXPECT_EQ (frame->getBounds().getCentreX(), e.getWidth() / 2);
    EXPECT_EQ (frame->getY(), 0);

    const auto right = frame->getRight();
    button.triggerClick();
    EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return frame->isMinimised(); }));
    EXPECT_FALSE (panel->isVisible());
    EXPECT_EQ (button.getLabel(), "Expand");
    EXPECT_EQ (frame->getHeight(), 100 + 20 + 4);
    EXPECT_EQ (frame->getWidth(), juce::jmax (124, button.getIdealWidth (20) + 40));
    EXPECT_EQ (frame->getRight(), right);
    EXPECT_TRUE (processor->getStateManager().getUIState().getBool ("ctrl.min", false));
    EXPECT_TRUE (kztest::paintToImage (*frame).isValid());

    // A new frame starts as the last one was left.
    e.buildFullView();
    EXPECT_TRUE (e.getControlPanelFrame()->isMinimised());
    e.getControlPanelFrame()->mouseDoubleClick (kztest::makeMouseEvent (*e.getControlPanelFrame(), { 5.0f, 5.0f }));
    EXPECT_FALSE (e.getControlPanelFrame()->isMinimised());
    EXPECT_FALSE (processor->getStateManager().getUIState().getBool ("ctrl.min", true));

    // Ctrl+Down expands, Ctrl+Up minimises.
    EXPECT_TRUE (e.keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_TRUE (e.getControlPanelFrame()->isMinimised());
    EXPECT_TRUE (e.keyPressed (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_FALSE (e.getControlPanelFrame()->isMinimised());

    // Back to the compact view: the frame goes, the panel is the editor's again.
    e.buildCompactView();
    EXPECT_EQ (e.getControlPanelFrame(), nullptr);
    EXPECT_EQ (e.getControlPanel()->getParentComponent(), &e);
    EXPECT_FALSE (e.keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::ctrlModifier, 0)));
}

//==============================================================================
// "bypass" toggled many times on another thread: the LED follows with one update carrying the
// final state, and nothing is painted from that thread.
TEST_F (EditorThreads, LedFollowsBypassFromAnotherThread)
{
    auto& e = openEditor();
    showOnDesktop (e);
    auto* face = compactPanelOf (e).getPedalFace();
    auto* bypass = processor->getParameterTree().getParameter ("bypass");
    face->updateBypassLed();
    const auto before = face->getLedUpdateCount();

    // The message loop waits while the other thread toggles, as a busy host's would.
    std::thread ([bypass] {
        for (int i = 0; i < 101; ++i)
            bypass->setValueNotifyingHost ((i % 2) == 0 ? 1.0f : 0.0f);
    }).join();

    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return face->getLedUpdateCount() > before; }));
    kztest::runMessageLoopFor (100);
    EXPECT_EQ (face->getLedUpdateCount(), before + 1);
    EXPECT_EQ (face->getBypassLed()->getCurrentFrame(), 0) << "bypassed: dark";
    bypass->setValueNotifyingHost (0.0f);
    e.removeFromDesktop();
}

// A steady level, the floor a measurer reports at digital silence included, is drawn once and
// then repaints nothing: the level neither falls nor jumps back at each tick.
TEST_F (EditorFixture, CompactMeterAtASteadyLevelRepaintsNothing)
{
    openSizedEditor ({ 869, 478 });
    LevelMeasurer::Ptr measurer (new LevelMeasurer (-100.0f));
    cmn::PluginControlPanelCompact::LevelMeter meter (nullptr, measurer.get(), { 0.0, 0.0, 1.0, 1.0 });
    meter.setSize (47, 305);

    for (const auto db : { -96.0f, -60.0f, -20.0f, -3.0f })
    {
        for (int tick = 0; tick < 3; ++tick)
        {
            feed (meter, 2, db);
            meter.update();
        }
        ASSERT_EQ (meter.getNumBars(), 2);
        const auto requests = meter.getBar (0)->getRepaintRequests() + meter.getBar (1)->getRepaintRequests();
        const auto level = meter.getBar (0)->level.load();
        for (int tick = 0; tick < 20; ++tick)
        {
            feed (meter, 2, db);
            meter.update();
        }
        EXPECT_EQ (meter.getBar (0)->getRepaintRequests() + meter.getBar (1)->getRepaintRequests(), requests) << db << " dB";
        EXPECT_FLOAT_EQ (meter.getBar (0)->level.load(), level) << db << " dB";
        EXPECT_NEAR (level, cmn::LevelFader::positionForDb (db), 1e-6f) << db << " dB";
    }
}

// A reopened editor finds the images of the one before it: the panel artwork's copy is the same
// one and the controls' film strips stayed decoded after the first editor closed; they go with
// the processor.
TEST_F (EditorFixture, ReopenedEditorReusesTheImagesOfTheOneBefore)
{
    auto artworkOf = [] (cmn::PluginEditor& e)
    {
        auto* compact = dynamic_cast<cmn::PluginControlPanelCompact*> (e.getControlPanel());
        auto* face = compact != nullptr ? compact->getEmbeddedPanel() : nullptr;
        if (face == nullptr)
            return std::make_pair<juce::ImagePixelData*, juce::ImagePixelData*> (nullptr, nullptr);
        kztest::paintToImage (e);
        return std::make_pair (compact->getScaledImage().getPixelData(), face->getScaledImage().getPixelData());
    };

    auto& first = openEditor();
    const auto before = artworkOf (first);
    ASSERT_NE (before.first, nullptr);
    ASSERT_NE (before.second, nullptr);

    std::vector<int> stripIds;
    for (auto* panel : { first.getControlPanel(), dynamic_cast<cmn::PluginControlPanelCompact*> (first.getControlPanel())->getEmbeddedPanel() })
        for (int i = 0; i < panel->getNumControls(); ++i)
            if (auto* strip = panel->getControl (i)->getImageStrip())
                if (auto* current = strip->getCurrentStrip())
                    stripIds.push_back (current->getResourceId());
    ASSERT_FALSE (stripIds.empty());

    closeEditor();
    for (auto id : stripIds)
        EXPECT_TRUE (cmn::ImageStripCache::contains (id)) << id;

    auto& second = openEditor();
    const auto after = artworkOf (second);
    EXPECT_EQ (after.first, before.first) << "the compact artwork was resampled again";
    EXPECT_EQ (after.second, before.second) << "the face's artwork was resampled again";

    // A size not kept before is made once, and the two sizes used last are kept.
    auto& keeper = cmn::EditorImageKeeper::of (*processor);
    juce::Image source (juce::Image::RGB, 40, 20, true);
    const auto a = keeper.getResized (source, 20, 10);
    EXPECT_EQ (keeper.getResized (source, 20, 10).getPixelData(), a.getPixelData());
    keeper.getResized (source, 30, 15);
    keeper.getResized (source, 10, 5);
    EXPECT_NE (keeper.getResized (source, 20, 10).getPixelData(), a.getPixelData()) << "the oldest size was let go";
    EXPECT_TRUE (keeper.getResized ({}, 10, 10).isNull());
    EXPECT_TRUE (keeper.getResized (source, 0, 10).isNull());

    closeEditor();
    processor.reset();
    for (auto id : stripIds)
        EXPECT_FALSE (cmn::ImageStripCache::contains (id)) << id << " outlived the processor";
}
