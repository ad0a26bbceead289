/*
 * Checks the spectrum display from its grid arithmetic up to the pixels it draws. The grid, panel
 * and history tests compare computed positions, bounds and paths and need no window. The on-screen
 * tests put the display into a real window, feed audio blocks to its analyser or level measurer
 * while the message loop runs, and read pixels back through the render manager. Drawing follows
 * the feeding with a delay, so they poll until the pixels fit or a timeout passes, and assert
 * after that. The last test calls renderFrame on threads of its own and holds one frame open while
 * the main thread changes settings.
 */
#include "core/ZembrikProcessor.h"
#include "support/MessagePump.h"
#include "support/Pictures.h"
#include "support/ReadbackRenderManager.h"
#include "support/TestEditor.h"
#include "platform/VectorGraphics.h"
#include "ui/editor/SpectrumPanel.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// Keeps the order of the list, so comparing the result with a vector also checks the order of the
// lines within one depth.
std::vector<float> valuesOf (const std::vector<SpectrumGridLine>& lines, int depth)
{
    std::vector<float> v;
    for (const auto& l : lines)
        if (l.depth == depth)
            v.push_back (l.value);
    return v;
}

// The result points into the caller's vector, so that vector has to stay alive and unchanged while
// the pointer is used. Values are matched within 0.001, and nullptr means no such line.
const SpectrumGridLine* findLine (const std::vector<SpectrumGridLine>& lines, float value)
{
    for (const auto& l : lines)
        if (std::abs (l.value - value) < 1e-3f)
            return &l;
    return nullptr;
}
} // namespace

TEST (SpectrumGrid, DbLinesSubdivideWhileMoreThanFortyPixelsApart)
{
    // The manager is declared before the component that is built on it, so it is destroyed after
    // it.
    cmn::RenderManager manager;
    cmn::SpectrumComp spectrum (manager);
    spectrum.setDbRange (-60.0f, 12.0f);
    spectrum.setBounds (0, 0, 400, 300); // plot 394 x 294 from (3, 3)

    const auto grid = spectrum.getDbGrid();
    // Depth 0 holds the two range ends and 0 dB. From 12 to 0 dB is 49 px, so it is halved once at
    // 6 dB, leaving gaps of 24.5 px. From 0 to -60 dB is 245 px, halved to 122.5, 61.25 and at
    // last 30.6 px, which is why depth 3 has lines below 0 dB and depth 4 has none.
    EXPECT_EQ (valuesOf (grid, 0), (std::vector<float> { 12.0f, 0.0f, -60.0f }));
    EXPECT_EQ (valuesOf (grid, 1), (std::vector<float> { 6.0f, -30.0f }));
    EXPECT_EQ (valuesOf (grid, 2), (std::vector<float> { -15.0f, -45.0f }));
    EXPECT_EQ (valuesOf (grid, 3), (std::vector<float> { -7.5f, -22.5f, -37.5f, -52.5f }));
    EXPECT_TRUE (valuesOf (grid, 4).empty());

    struct Case
    {
        float value;
        const char* label;
        // Each depth multiplies the alpha by 0.55: 1, then 0.55, then 0.55 x 0.55 = 0.3025.
        float y, alpha;
    };
    // y = (dB - 12) / -72 x 294 + 3: counted from the component's top once, plot edge included.
    const Case cases[] = { { 12.0f, "+12", 3.0f, 1.0f }, { 0.0f, "0", 52.0f, 1.0f }, { -60.0f, "-60", 297.0f, 1.0f },
                           { 6.0f, "+6", 27.5f, 0.55f }, { -30.0f, "-30", 174.5f, 0.55f }, { -15.0f, "-15", 113.25f, 0.3025f } };
    for (const auto& c : cases)
    {
        const auto* line = findLine (grid, c.value);
        // A missing line ends the test here, before the pointer is read below.
        ASSERT_NE (line, nullptr) << c.value;
        EXPECT_EQ (line->label, juce::String (c.label));
        EXPECT_NEAR (line->position, c.y, 1e-3f) << c.value;
        EXPECT_NEAR (line->alpha, c.alpha, 1e-5f) << c.value;
    }
    EXPECT_NEAR (spectrum.getZeroDbY(), 52.0f, 1e-3f);

    // Levels at or below the lowest dB sit at its position; nothing positive sits there.
    spectrum.setDbRange (-60.0f, 12.0f, -50.0f);
    // The third argument puts the lowest level at -50 dB, inside the shown range, so -55 dB lands
    // on the same y as -50 dB. A gain of 0 has no finite dB value and must end up there too.
    EXPECT_NEAR (spectrum.yForGain (juce::Decibels::decibelsToGain (-55.0f)), spectrum.yForGain (juce::Decibels::decibelsToGain (-50.0f)), 1e-4f);
    EXPECT_NEAR (spectrum.yForGain (0.0f), spectrum.yForGain (juce::Decibels::decibelsToGain (-50.0f)), 1e-4f);
}

TEST (SpectrumGrid, FrequencyMidpointsWhileMoreThanThirtyPixelsApart)
{
    cmn::RenderManager manager;
    cmn::SpectrumComp spectrum (manager);
    spectrum.setFrequencyRange (20.0f, 20000.0f);
    spectrum.setGridFrequencies ({ 100.0f, 1000.0f, 10000.0f });
    spectrum.setBounds (0, 0, 1006, 200); // a 1000 px plot

    const auto grid = spectrum.getFrequencyGrid();
    EXPECT_EQ (valuesOf (grid, 0), (std::vector<float> { 100.0f, 1000.0f, 10000.0f }));
    const auto depth1 = valuesOf (grid, 1);
    // Midpoints are taken in hertz although the axis is logarithmic: (100 + 1000) / 2 = 550 Hz
    // lies at x 483, well right of the middle between 236 and 569. The range ends are no grid
    // lines here, so nothing is divided below 100 Hz or above 10 kHz.
    EXPECT_EQ (depth1, (std::vector<float> { 550.0f, 5500.0f }));
    ASSERT_NE (findLine (grid, 550.0f), nullptr);
    // Frequency lines start from an alpha of 0.3, not 1, and fade by the same 0.55 per depth.
    EXPECT_NEAR (findLine (grid, 550.0f)->alpha, 0.3f * 0.55f, 1e-6f);
    // 100 Hz is 5 times the lowest frequency and the whole range is a factor of 1000, so the line
    // lies at 0.233 of the 1000 px, plus the 3 px edge: x 236.
    EXPECT_NEAR (findLine (grid, 100.0f)->position, std::log (5.0f) / std::log (1000.0f) * 1000.0f + 3.0f, 1e-3f);

    // Every midpoint stops dividing once the upper neighbour is 30 px or less to its right.
    for (float v : { 325.0f, 775.0f, 3250.0f, 7750.0f })
        EXPECT_NE (findLine (grid, v), nullptr) << v;
    // 775 Hz is about 37 px left of 1000 Hz, still more than 30, so that gap is divided once more.
    EXPECT_NE (findLine (grid, 887.5f), nullptr);
    EXPECT_EQ (findLine (grid, 943.75f), nullptr); // 1000 Hz is 14 px right of 887.5 Hz

    // Coarse lines come before finer ones over the whole list, whatever their frequency.
    for (size_t i = 1; i < grid.size(); ++i)
        EXPECT_LE (grid[i - 1].depth, grid[i].depth);

    // Nothing without an area.
    spectrum.setBounds (0, 0, 0, 200);
    EXPECT_TRUE (spectrum.getFrequencyGrid().empty());
    EXPECT_TRUE (spectrum.getDbGrid().empty());
}

TEST (SpectrumGrid, FrequencyLabels)
{
    struct Case
    {
        float hz;
        const char* text;
    };
    // 999.4 Hz checks the side just below the change of unit: it stays in whole hertz, while 1000
    // Hz already reads as kHz with one decimal.
    const Case cases[] = { { 440.0f, "440 Hz" }, { 2500.0f, "2.5 kHz" }, { 1000.0f, "1.0 kHz" }, { 20.0f, "20 Hz" }, { 999.4f, "999 Hz" } };
    for (const auto& c : cases)
        EXPECT_EQ (cmn::SpectrumComp::frequencyLabel (c.hz), juce::String (c.text));
}

TEST (SpectrumPanel, PlacesTheDisplayBesideItsLabels)
{
    cmn::RenderManager manager;
    cmn::SpectrumPanel panel (manager);
    panel.setBounds (0, 0, 500, 300);
    // The labels take 24 px at the left and 20 px at the bottom, so 500 x 300 leaves 476 x 280.
    EXPECT_EQ (panel.getSpectrum().getBounds(), juce::Rectangle<int> (24, 0, 476, 280));

    // These flags leave out both grids, so no room is kept for labels. The layout is then run by
    // hand, as the panel's size has not changed.
    panel.getSpectrum().setFlags (cmn::SpectrumComp::curve1Shown);
    panel.resized();
    EXPECT_EQ (panel.getSpectrum().getBounds(), juce::Rectangle<int> (0, 0, 500, 300));
}

TEST (SpectrumHistory, ScrollsOnePointPerColumnFromTheNewest)
{
    float value = 1.0f;
    // The graph reads the level through this callback, so changing the variable between two
    // updates changes what the next point records.
    SpectrumHistoryGraph graph ([&] { return value; }, 40, 100.0f);
    graph.setBounds ({ 0.0f, 0.0f, 50.0f, 60.0f }, -60.0f, 0.0f, -100.0f);
    EXPECT_EQ (graph.getNumEntries(), 50);

    EXPECT_TRUE (graph.update (10.0).isEmpty()); // starts the clock
    EXPECT_TRUE (graph.update (10.02).isEmpty()); // too early
    auto path = graph.update (10.05);
    EXPECT_TRUE (path.isEmpty()); // one point is no curve yet
    // The point already taken keeps its 0 dB; the new level applies to the next one. With 60 dB
    // over 60 px, one dB is one pixel, so -30 dB gives y 30.
    value = juce::Decibels::decibelsToGain (-30.0f);
    path = graph.update (10.10);

    // Newest at the left edge at -30 dB (y 30), the one before 5 px right at 0 dB (y 0).
    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator it (path); it.next();)
    {
        EXPECT_EQ (it.elementType, points.empty() ? juce::Path::Iterator::startNewSubPath : juce::Path::Iterator::lineTo);
        points.push_back ({ it.x1, it.y1 });
    }
    // Stops here if the count is wrong, since the lines below index both points.
    ASSERT_EQ (points.size(), 2u);
    EXPECT_NEAR (points[0].x, 0.0f, 1e-3f);
    EXPECT_NEAR (points[0].y, 30.0f, 1e-3f);
    EXPECT_NEAR (points[1].x, 5.0f, 1e-3f);
    EXPECT_NEAR (points[1].y, 0.0f, 1e-3f);

    // Growing keeps what is there.
    graph.setBounds ({ 0.0f, 0.0f, 80.0f, 60.0f }, -60.0f, 0.0f, -100.0f);
    EXPECT_EQ (graph.getNumEntries(), 80);
}

//==============================================================================
TEST (SpectrumOnScreen, DisplayWithASignal)
{
    if (! kztest::haveDisplay())
        GTEST_SKIP() << "no X display";

    ZembrikProcessor processor;
    // The editor takes ownership through the unique_ptr below. This raw pointer is kept for
    // reading pixels and is valid as long as the editor lives.
    auto* readback = new kztest::ReadbackRenderManager();
    kztest::TestEditor editor (processor, std::unique_ptr<cmn::RenderManager> (readback));
    editor.setSize (640, 320);

    // The analyser and the measurer are held here and declared before the panel, which gets plain
    // pointers to them, so they are still there when the panel goes.
    cmn::FftAnalyser<float>::Ptr analyser (new cmn::FftAnalyser<float>());
    analyser->prepare (44100.0, 512);
    LevelMeasurer::Ptr measurer (new LevelMeasurer (-100.0f));

    auto panel = std::make_unique<cmn::SpectrumPanel> (*readback);
    auto& spectrum = panel->getSpectrum();
    spectrum.setDbRange (-90.0f, 12.0f);
    spectrum.setGridFrequencies ({ 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f });
    spectrum.setAnalyser (0, analyser.get());
    spectrum.setLevelSource (0, measurer.get());
    cmn::SpectrumComp::Style curve;
    curve.smoothing = 2.0f;
    spectrum.setCurveStyle (0, curve);
    cmn::SpectrumComp::Style history;
    history.fill = juce::Colours::transparentBlack;
    history.stroke = juce::Colour (0xffe28234);
    spectrum.setHistoryStyle (0, history);
    spectrum.setFlags (cmn::SpectrumComp::dbGridShown | cmn::SpectrumComp::frequencyGridShown | cmn::SpectrumComp::curve1Shown
                       | cmn::SpectrumComp::history1Shown | cmn::SpectrumComp::titlesShown);
    spectrum.setTitles ("Output", {});
    panel->setBounds (10, 10, 620, 300);
    editor.addAndMakeVisible (*panel);
    editor.showOnDesktop();

    // Pixels are read in the editor's coordinates, while the spectrum gives positions in its own,
    // so its top left corner has to be added to each of them.
    const auto origin = editor.getLocalPoint (&spectrum, juce::Point<int>());
    const auto zeroY = origin.y + juce::roundToInt (spectrum.getZeroDbY());
    const auto x = origin.x + 20;
    const auto background = juce::Colour (0xff0e1621);

    // The curve rises at the fundamental above what it shows at 15 kHz.
    auto curveTop = [&] (float hz)
    {
        const auto cx = origin.x + juce::roundToInt (spectrum.xForFrequency (hz));
        // Searches downwards for the first pixel in the curve's bluish colour. The history's
        // orange has much red and little blue, so it is not mistaken for the curve. If nothing is
        // found the bottom edge is returned, so a missing curve counts as lowest and cannot pass
        // the comparison below.
        for (int y = origin.y + 3; y < origin.y + spectrum.getHeight(); ++y)
        {
            const auto c = readback->pixelAt (cx, y);
            if (c.getBlue() > 150 && c.getRed() < 150)
                return y;
        }
        return origin.y + spectrum.getHeight();
    };

    // A guitar-like signal: a 110 Hz tone with falling harmonics and a little noise, fed until
    // the analyser's frames have reached the screen and for a while after, so the history fills.
    juce::Random random (3);
    juce::AudioBuffer<float> block (1, 512);
    // Kept across blocks, so the tone runs on without a jump that would spread energy over the
    // spectrum.
    double phase = 0.0;
    const auto feedABlock = [&]
    {
        for (int i = 0; i < block.getNumSamples(); ++i, phase += juce::MathConstants<double>::twoPi * 110.0 / 44100.0)
        {
            float v = 0.0f;
            for (int h = 1; h <= 12; ++h)
                v += (float) std::sin (phase * h) * 0.3f / (float) (h * h);
            block.setSample (0, i, v + (random.nextFloat() - 0.5f) * 0.002f);
        }
        analyser->pushBuffer (block, 0, 1);
        measurer->measure (block, block.getNumSamples());
        // A block of 512 samples lasts 11.6 ms at 44.1 kHz, so 11 ms of message loop feeds the
        // signal at about its real speed.
        kztest::runMessageLoopFor (11);
    };
    // The history needs its 130 blocks whatever they cost: under a sanitizer on busy cores a
    // block's turn of the message loop can take a tenth of a second. Only the wait for the
    // drawing after them is bounded.
    for (int blocks = 0; blocks < 130; ++blocks)
        feedABlock();
    const auto shown = [&] { return readback->pixelAt (x, zeroY) != background && curveTop (110.0f) < curveTop (15000.0f) - 50; };
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) kztest::waitTimeoutMs;
    // Goes on feeding while it waits, so the signal does not stop before the drawing is seen. A
    // timeout is not reported here; the expectations below then fail.
    while (! shown() && juce::Time::getMillisecondCounter() < end)
        feedABlock();

    // The 0 dB line is drawn where the grid puts it, once from the top.
    EXPECT_NE (readback->pixelAt (x, zeroY), background);
    // The plot starts a few pixels below the component's top. If that offset were added twice, the
    // line would appear here instead of at zeroY.
    EXPECT_EQ (readback->pixelAt (x, zeroY + juce::roundToInt (spectrum.getPlotArea().getY())), background);

    EXPECT_LT (curveTop (110.0f), curveTop (15000.0f) - 50);

    EXPECT_TRUE (kztest::writePicture (kztest::grabWindow (editor), "spectrum-display.png"));
    // The panel goes first, while the editor and the render manager it was built with still exist.
    panel.reset();
}

TEST (SpectrumOnScreen, FillFlagsChooseTheFilledSideAndArea)
{
    if (! kztest::haveDisplay())
        GTEST_SKIP() << "no X display";

    ZembrikProcessor processor;
    auto* readback = new kztest::ReadbackRenderManager();
    kztest::TestEditor editor (processor, std::unique_ptr<cmn::RenderManager> (readback));
    editor.setSize (500, 260);

    // A level history at a steady -20 dB, the plot 400 x 200 from +12 dB to -60 dB: the 0 dB
    // line at y 36, the curve at y 92 (in the spectrum's coordinates).
    LevelMeasurer::Ptr measurer (new LevelMeasurer (-100.0f));
    cmn::SpectrumComp spectrum (*readback);
    spectrum.setDbRange (-60.0f, 12.0f);
    spectrum.setFlags (cmn::SpectrumComp::history1Shown);
    spectrum.setLevelSource (0, measurer.get());
    spectrum.setBounds (20, 20, 406, 206);
    editor.addAndMakeVisible (spectrum);
    editor.showOnDesktop();
    // The sampled rows below rely on this layout: -20 dB is 32 of 72 dB down, so 32 / 72 x 200 + 3
    // = 91.9, and 0 dB lies at 12 / 72 x 200 + 3 = 36.3.
    ASSERT_NEAR (spectrum.yForGain (0.1f), 91.9f, 0.1f);
    ASSERT_NEAR (spectrum.getZeroDbY(), 36.3f, 0.1f);

    // With every sample at 0.1, peak and RMS are the same, so the level is -20 dB by either
    // measure.
    juce::AudioBuffer<float> block (1, 480);
    for (int i = 0; i < block.getNumSamples(); ++i)
        block.setSample (0, i, 0.1f);

    const int x = 20; // the history is drawn from the left edge, older values to the right
    auto filled = [&] (int y)
    {
        const auto c = readback->pixelAt (20 + x, 20 + y);
        return c.getRed() > 200 && c.getGreen() < 60;
    };
    auto red = [&] (int y) { return readback->pixelAt (20 + x, 20 + y).getRed(); };

    struct Case
    {
        const char* name;
        int fillFlags;
        // The three rows lie on either side of the 0 dB line at y 36 and the curve at y 92, so
        // together they tell which areas are filled.
        bool aboveZeroDb, betweenZeroDbAndCurve, belowCurve; // y 20, 70, 120 filled
    };
    using F = cmn::SpectrumComp::FillFlags;
    const Case cases[] = {
        { "to the bottom", F::fillToBottom, false, false, true },
        { "to the top", F::fillToTop, true, true, false },
        { "to the 0 dB line", F::fillToTop | F::fillBelowZeroDb, false, true, false },
        { "to the bottom, below 0 dB", F::fillToBottom | F::fillBelowZeroDb, false, false, true },
        { "to the top wins over to the bottom", F::fillToTop | F::fillToBottom, true, true, false },
        { "no fill flag: only the line", 0, false, false, false },
    };

    for (const auto& c : cases)
    {
        cmn::SpectrumComp::Style style;
        style.fill = juce::Colours::red;
        // The line itself is made invisible, so the pixels tested show the fill alone.
        style.stroke = juce::Colours::transparentBlack;
        style.fillFlags = c.fillFlags;
        spectrum.setHistoryStyle (0, style);

        auto matches = [&] { return filled (20) == c.aboveZeroDb && filled (70) == c.betweenZeroDbAndCurve && filled (120) == c.belowCurve; };
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) kztest::waitTimeoutMs;
        // Asks for five matches in a row, and one mismatch starts the count again. A single match
        // could come from a frame that is still changing over from the case before.
        int stable = 0;
        while (stable < 5 && juce::Time::getMillisecondCounter() < end)
        {
            measurer->measure (block, block.getNumSamples());
            kztest::runMessageLoopFor (10);
            stable = matches() ? stable + 1 : 0;
        }
        EXPECT_EQ (filled (20), c.aboveZeroDb) << c.name;
        EXPECT_EQ (filled (70), c.betweenZeroDbAndCurve) << c.name;
        EXPECT_EQ (filled (120), c.belowCurve) << c.name;
    }

    // A gradient fades from the fill colour at the area's top to nothing at its bottom.
    cmn::SpectrumComp::Style gradient;
    gradient.fill = juce::Colours::red;
    gradient.stroke = juce::Colours::transparentBlack;
    gradient.fillFlags = F::fillToBottom | F::fillGradient;
    spectrum.setHistoryStyle (0, gradient);
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) kztest::waitTimeoutMs;
    // This window is wider than the tolerance checked below; it just waits until the solid or
    // missing fill of an earlier frame has gone.
    while (juce::Time::getMillisecondCounter() < end && ! (red (100) > 100 && red (100) < 200))
    {
        measurer->measure (block, block.getNumSamples());
        kztest::runMessageLoopFor (10);
    }
    // The background's red is 14 and the fill's is 255, so half way between them is 134.5. Row 100
    // is 97 px into the 200 px plot, which is close to half.
    EXPECT_NEAR (red (100), 14 + (255 - 14) * 0.5, 30) << "about half way down the plot";
    EXPECT_LT (red (195), 40) << "nearly nothing at the bottom";
    EXPECT_GT (red (100), red (150));
    EXPECT_LT (red (70), 40) << "nothing above the curve";
}

TEST (SpectrumThreads, LayoutPaintAndSettersDoNotWaitForAFrameInProgress)
{
    cmn::RenderManager manager;
    cmn::SpectrumComp spectrum (manager);
    spectrum.setBounds (0, 0, 400, 200);

    // A frame that stays in its OpenGL overlay until released (the drawing calls go nowhere
    // without a frame buffer).
    juce::OpenGLContext context;
    kvb::VectorGraphics vg (context);
    // Atomic because the overlays write them on the rendering threads while this thread reads
    // them.
    std::atomic<bool> inFrame { false }, overlayReplaced { false };
    juce::WaitableEvent entered, release;
    spectrum.setOpenGLOverlay ([&] (cmn::SpectrumComp&, RenderContext&, juce::Rectangle<float>)
                               {
                                   inFrame = true;
                                   // Signalled after inFrame is set, so once the wait below
                                   // returns the flag is known to be true.
                                   entered.signal();
                                   // The wait has a limit so that a setter blocking on the frame
                                   // makes the test fail and not hang: the frame would end by
                                   // itself, and inFrame would be false when it is read.
                                   release.wait (kztest::waitTimeoutMs);
                                   inFrame = false;
                               });
    std::thread openGLThread ([&]
    {
        RenderContext rc { &vg, &context };
        spectrum.renderFrame (rc, {});
    });
    if (! entered.wait (kztest::waitTimeoutMs))
    {
        // The thread must be let go and joined before FAIL returns, as destroying a std::thread
        // that is still joinable ends the program.
        release.signal();
        openGLThread.join();
        FAIL() << "the frame never reached its overlay";
    }

    // All of this while the frame is drawing.
    spectrum.setDbRange (-90.0f, 6.0f);
    spectrum.setFrequencyRange (30.0f, 18000.0f);
    spectrum.setFlags (cmn::SpectrumComp::curve1Shown | cmn::SpectrumComp::titlesShown | cmn::SpectrumComp::dbGridShown);
    spectrum.setCurveStyle (1, {});
    spectrum.setTitles ("In", "Out");
    spectrum.setBounds (0, 0, 300, 150);
    // As large as the new bounds, so the paint covers the whole component while the frame is still
    // open.
    juce::Image image (juce::Image::ARGB, 300, 150, true);
    {
        juce::Graphics g (image);
        spectrum.paintEntireComponent (g, false);
    }
    // The first overlay is still running on the other thread at this point, so replacing it must
    // neither wait for it nor disturb it.
    spectrum.setOpenGLOverlay ([&] (cmn::SpectrumComp&, RenderContext&, juce::Rectangle<float>) { overlayReplaced = true; });
    spectrum.setPaintOverlay ({});
    // Read before the release; afterwards the frame may end at any moment and the value would say
    // nothing.
    const auto stillInFrame = inFrame.load();

    release.signal();
    openGLThread.join();
    EXPECT_TRUE (stillInFrame) << "the message thread waited for the frame";
    // The new width of 300 less 3 px at each side; before the change the plot was 394 px wide.
    EXPECT_NEAR (spectrum.getPlotArea().getWidth(), 294.0f, 1e-3f);

    // The next frame draws with what was set meanwhile.
    std::thread nextFrame ([&]
    {
        RenderContext rc { &vg, &context };
        spectrum.renderFrame (rc, {});
    });
    nextFrame.join();
    // The flag is set by the second overlay alone, so it shows that this frame called the
    // replacement.
    EXPECT_TRUE (overlayReplaced.load());
}
