// The render manager on a real window with a real OpenGL 3.2 context (Mesa under Xvfb): a level
// bar fed by a test tone is drawn, and what was drawn is read back from the frame buffer.
#include "core/ZembrikProcessor.h"
#include "support/ExposureWatch.h"
#include "support/MessagePump.h"
#include "support/Pictures.h"
#include "support/ReadbackRenderManager.h"
#include "support/TestEditor.h"
#include "ui/controls/HorzLevelFader.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
/** Counts its calls; draws a small blue square. */
struct CountingRenderer : public juce::Component,
                          public cmn::IRenderer
{
    explicit CountingRenderer (cmn::RenderManager& m) : manager (m) {}
    ~CountingRenderer() override { manager.removeRenderer (this); }

    void rendererAttached (RenderContext&) override { ++attached; }
    void renderFrame (RenderContext& rc, juce::Rectangle<int>) override
    {
        ++frames;
        if (rc.vg != nullptr)
            cmn::fillRectangle (*rc.vg, { 0.0f, 0.0f, 10.0f, 10.0f }, juce::Colours::blue);
    }
    void rendererDetached (RenderContext&) override { ++detached; }

    cmn::RenderManager& manager;
    std::atomic<int> attached { 0 }, frames { 0 }, detached { 0 };
};

} // namespace

class RenderManagerOnScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! kztest::haveDisplay())
            GTEST_SKIP() << "no X display";

        auto manager = std::make_unique<kztest::ReadbackRenderManager>();
        readback = manager.get();
        editor = std::make_unique<kztest::TestEditor> (processor, std::move (manager));
        fader = std::make_unique<cmn::HorzLevelFader> (*editor, "IN", juce::Colours::white);
        fader->setBounds (10, 20, 400, 40);
        editor->addAndMakeVisible (*fader);
        counter = std::make_unique<CountingRenderer> (*readback);
        counter->setBounds (500, 20, 20, 20);
        editor->addAndMakeVisible (*counter);
        readback->addRenderer (counter.get());
        fader->setLevelMeasurer (measurer.get());
        editor->showOnDesktop();
    }

    void TearDown() override
    {
        counter.reset();
        fader.reset();
        editor.reset();
    }

    /** Feeds a sine of the amplitude into the measurer in 10 ms blocks while messages run. */
    bool feedUntil (float amplitude, std::function<bool()> condition, int timeoutMs = kztest::waitTimeoutMs)
    {
        juce::AudioBuffer<float> block (1, 441);
        for (int i = 0; i < block.getNumSamples(); ++i)
            block.setSample (0, i, amplitude * std::sin (juce::MathConstants<float>::twoPi * 1000.0f * (float) i / 44100.0f));

        const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
        while (juce::Time::getMillisecondCounterHiRes() < end)
        {
            measurer->measure (block, block.getNumSamples());
            kztest::runMessageLoopFor (10);
            if (condition())
                return true;
        }
        return condition();
    }

    /** The right end (exclusive) of the lit part of the first bar, read from the last frame. */
    int litEnd() const
    {
        auto* bar = fader->getBar (0);
        if (bar == nullptr)
            return -1;
        const auto area = editor->getLocalArea (bar, bar->getLocalBounds());
        const auto y = area.getCentreY();
        int end = area.getX();
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = readback->pixelAt (x, y);
            if (c.getRed() + c.getGreen() + c.getBlue() > 60)
                end = x + 1;
        }
        return end;
    }

    ZembrikProcessor processor;
    LevelMeasurer::Ptr measurer { new LevelMeasurer (-100.0f) };
    kztest::ReadbackRenderManager* readback = nullptr;
    std::unique_ptr<kztest::TestEditor> editor;
    std::unique_ptr<cmn::HorzLevelFader> fader;
    std::unique_ptr<CountingRenderer> counter;
};

TEST_F (RenderManagerOnScreen, LitBarFollowsTheToneAndRenderersPairAttachAndDetach)
{
    // The lit part ends at w x level - 1 in the bar; the level swings between p and 0.97 p
    // because each tick either takes the new reading or decays.
    auto expectLitEndFor = [this] (float amplitude, const char* name)
    {
        const auto p = cmn::LevelFader::positionForDb (juce::Decibels::gainToDecibels (amplitude));
        int low = 0, high = 0;
        auto inRange = [&]
        {
            auto* bar = fader->getBar (0);
            if (bar == nullptr || readback->getFrames() < 3)
                return false;
            const auto x0 = editor->getLocalArea (bar, bar->getLocalBounds()).getX();
            low = x0 + juce::roundToInt ((float) bar->getWidth() * p * 0.97f - 1.0f) - 2;
            high = x0 + juce::roundToInt ((float) bar->getWidth() * p - 1.0f) + 2;
            const auto end = litEnd();
            return end >= low && end <= high;
        };
        EXPECT_TRUE (feedUntil (amplitude, inRange)) << name << ": lit end " << litEnd() << ", expected " << low << " to " << high;
        return litEnd();
    };

    const auto quiet = expectLitEndFor (0.5f, "-6 dB");
    const auto loud = expectLitEndFor (1.0f, "0 dB");
    EXPECT_GT (loud - quiet, 40);

    ASSERT_NE (fader->getBar (0), nullptr);
    EXPECT_TRUE (fader->getBar (0)->isAttached());
    EXPECT_TRUE (readback->isRenderingContinuously());

    // The track beyond the lit part is the bar background.
    auto* bar = fader->getBar (0);
    const auto area = editor->getLocalArea (bar, bar->getLocalBounds());
    EXPECT_EQ (readback->pixelAt (area.getRight() - 6, area.getCentreY()), juce::Colours::black);

    EXPECT_TRUE (kztest::writePicture (kztest::grabWindow (*editor).getClippedImage (fader->getBounds().expanded (10)),
                                      "level-fader-tone.png"));

    // Counts: one attach, frames, no detach; hiding detaches, showing attaches again.
    EXPECT_EQ (counter->attached.load(), 1);
    EXPECT_GT (counter->frames.load(), 0);
    EXPECT_EQ (counter->detached.load(), 0);

    // Detaching and attaching happen on the OpenGL thread.
    const kztest::Awaited hiddenDetached ([&] { return counter->detached.load() == 1; });
    counter->setVisible (false);
    EXPECT_TRUE (hiddenDetached.runMessageLoopUntilTrue());
    const auto framesWhileHidden = counter->frames.load();
    const kztest::Awaited shownAgain ([&] { return counter->attached.load() == 2 && counter->frames.load() > framesWhileHidden; });
    counter->setVisible (true);
    EXPECT_TRUE (shownAgain.runMessageLoopUntilTrue());

    // With nothing showing, frames come only on demand. Another test's window uncovering this
    // one is a demand as well (the framework redraws on every exposure), so a period in which
    // that happened proves nothing and is measured again.
    const kztest::Awaited idle ([&] { return ! readback->isRenderingContinuously() && counter->detached.load() == 2; });
    fader->setVisible (false);
    counter->setVisible (false);
    EXPECT_TRUE (idle.runMessageLoopUntilTrue());
    // Measured over ticks of a timer at the frame interval (16 ms): as many chances to draw as
    // continuous rendering takes, however late a busy machine serves them.
    auto runThroughFrameTicks = [] (int ticks)
    {
        int ticked = 0;
        const kztest::TimerCall tick (16, kztest::TimerCall::Repeat::yes, [&ticked] { ++ticked; });
        return kztest::runMessageLoopUntil ([&] { return ticked >= ticks; });
    };
    kztest::ExposureWatch exposures (*editor);
    bool measured = false;
    for (int attempt = 0; attempt < 10 && ! measured; ++attempt)
    {
        EXPECT_TRUE (runThroughFrameTicks (12));
        const auto idleFrames = readback->getFrames();
        EXPECT_TRUE (runThroughFrameTicks (30));
        measured = ! exposures.wasExposed();
        if (measured)
        {
            EXPECT_LE (readback->getFrames() - idleFrames, 2) << "frames in 30 frame intervals with nothing to draw";
        }
    }

    // Closing the context detaches each attached renderer once.
    const kztest::Awaited attachedAgain ([&] { return counter->attached.load() == 3; });
    counter->setVisible (true);
    EXPECT_TRUE (attachedAgain.runMessageLoopUntilTrue());
    readback->detach();
    EXPECT_EQ (counter->detached.load(), 3);
    EXPECT_FALSE (fader->getBar (0)->isAttached());

    // Each test has an X server of its own in the test scripts; on a shared one, other windows
    // may keep uncovering this one.
    if (! measured)
        GTEST_SKIP() << "idle frames not measured: other windows kept uncovering the editor";
}

TEST_F (RenderManagerOnScreen, RenderersRemovedOrDeletedWhileFramesRunAreNeverDrawnAgain)
{
    ASSERT_TRUE (feedUntil (0.7f, [&] { return fader->getNumBars() == 1 && fader->getBar (0)->isAttached(); }));

    // Counts kept outside the renderer, read after it has gone.
    struct Counts
    {
        std::atomic<int> frames { 0 }, detached { 0 };
    };

    /** Counts into the shared record; unregisters in its destructor only when asked to. */
    struct Extra : public juce::Component,
                   public cmn::IRenderer
    {
        Extra (cmn::RenderManager& m, Counts& c, bool unregister) : manager (m), counts (c), unregisterFirst (unregister) {}
        ~Extra() override
        {
            if (unregisterFirst)
                manager.removeRenderer (this);
        }
        void rendererAttached (RenderContext&) override {}
        void renderFrame (RenderContext& rc, juce::Rectangle<int>) override
        {
            ++counts.frames;
            if (rc.vg != nullptr)
                cmn::fillRectangle (*rc.vg, { 0.0f, 0.0f, 10.0f, 10.0f }, juce::Colours::red);
        }
        void rendererDetached (RenderContext&) override { ++counts.detached; }

        cmn::RenderManager& manager;
        Counts& counts;
        bool unregisterFirst;
    };

    // Removed first, deleted with its own removal, deleted without one.
    for (int i = 0; i < 12; ++i)
    {
        Counts counts;
        const auto way = i % 3;
        auto extra = std::make_unique<Extra> (*readback, counts, way == 1);
        extra->setBounds (10 * i, 100, 10, 10);
        const kztest::Awaited drawn ([&] { return counts.frames.load() > 0; });
        editor->addAndMakeVisible (*extra);
        readback->addRenderer (extra.get());
        ASSERT_TRUE (drawn.runMessageLoopUntilTrue()) << i;

        if (way == 0)
            readback->removeRenderer (extra.get());
        extra.reset();
        const auto framesAtRemoval = counts.frames.load();
        EXPECT_EQ (counts.detached.load(), way == 2 ? 0 : 1) << i;
        EXPECT_EQ (readback->isRegistered (extra.get()), false);

        const kztest::Awaited moreFrames ([&, before = readback->getFrames()] { return readback->getFrames() > before + 3; });
        ASSERT_TRUE (moreFrames.runMessageLoopUntilTrue()) << i;
        EXPECT_EQ (counts.frames.load(), framesAtRemoval) << i << ": drawn after it left";
    }

    // A thread without the message manager's lock removes an attached renderer: it is detached
    // on the OpenGL thread before the call returns and never drawn again.
    {
        Counts counts;
        auto extra = std::make_unique<Extra> (*readback, counts, false);
        extra->setBounds (300, 100, 10, 10);
        const kztest::Awaited drawn ([&] { return counts.frames.load() > 0; });
        editor->addAndMakeVisible (*extra);
        readback->addRenderer (extra.get());
        ASSERT_TRUE (drawn.runMessageLoopUntilTrue());

        int detachedWhenReturned = -1, framesWhenReturned = -1;
        std::atomic<bool> done { false };
        const kztest::Awaited hostDone ([&] { return done.load(); });
        std::thread host ([&]
        {
            readback->removeRenderer (extra.get());
            detachedWhenReturned = counts.detached.load();
            framesWhenReturned = counts.frames.load();
            done = true;
        });
        // The message loop keeps running meanwhile, as a host's does.
        EXPECT_TRUE (hostDone.runMessageLoopUntilTrue());
        host.join();
        EXPECT_EQ (detachedWhenReturned, 1);
        EXPECT_FALSE (readback->isRegistered (extra.get()));

        const kztest::Awaited moreFrames ([&, before = readback->getFrames()] { return readback->getFrames() > before + 3; });
        ASSERT_TRUE (moreFrames.runMessageLoopUntilTrue());
        EXPECT_EQ (counts.frames.load(), framesWhenReturned);
        extra.reset();
    }

    // The fader with its bars goes while frames run; frames go on.
    fader.reset();
    const kztest::Awaited moreFrames ([&, before = readback->getFrames()] { return readback->getFrames() > before + 3; });
    EXPECT_TRUE (moreFrames.runMessageLoopUntilTrue());
}
