#include <gtest/gtest.h>

#include "app/settings/SettingsFile.h"
#include "online/PluginPromoBar.h"
#include "platform/SafeOpener.h"
#include "tests/support/MessagePump.h"
#include "tests/support/MouseEvents.h"
#include "tests/support/Pictures.h"
#include "tests/unit/online/OnlineTestSupport.h"
#include "tests/unit/settings/SettingsTestSupport.h"
#include "ui/look/ColourTable.h"
#include "tests/support/RecordingOpener.h"

using Bar = cmn::PluginPromoBar;

namespace
{
constexpr juce::int64 hourMs = 3600 * 1000;
constexpr juce::int64 now = 1900000000000; // an injected clock: 2030-03-17
} // namespace

TEST (PluginPromoBar, TimeStampRuleWithAnInjectedClock)
{
    // Only showing the bar writes "pb": a missing or unusable stamp shows nothing and stays as it was.
    struct Case { const char* name; juce::var stored; bool shows; };
    const Case cases[] = {
        { "missing", juce::var(), false },
        { "not a number", "soon", false },
        { "empty text", "", false },
        { "not finite", std::numeric_limits<double>::infinity(), false },
        { "NaN", std::numeric_limits<double>::quiet_NaN(), false },
        { "beyond 64 bits", 1.0e300, false },
        { "beyond 64 bits, negative", -1.0e300, false },
        { "11 hours ago", (double) (now - 11 * hourMs), false },
        { "11 hours 59 minutes ago", (double) (now - 12 * hourMs + 60 * 1000), false },
        { "just under 12 hours", (double) (now - 12 * hourMs + 1), false },
        { "in the future", (double) (now + hourMs), false },
        { "exactly 12 hours ago", (double) (now - 12 * hourMs), true },
        { "a week ago", (double) (now - 168 * hourMs), true },
        { "as text, 13 hours ago", juce::String (now - 13 * hourMs), true },
        { "1970", 0.0, true },
    };

    struct Writes : cmn::SettingsFile::Listener
    {
        void settingsChanged (const juce::Identifier& name, const juce::var&) override
        {
            if (name == juce::Identifier ("pb"))
                ++count;
        }
        int count = 0;
    };

    kztest::TempConfigFolder config;
    auto settings = cmn::SettingsFile::getInstance();
    Writes writes;
    settings->addListener (&writes);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.stored.isVoid())
            settings->getTree().removeProperty ("pb", nullptr);
        else
            settings->setProperty ("pb", c.stored);
        const auto storedText = settings->getProperty ("pb").toString();
        writes.count = 0;

        EXPECT_EQ (Bar::takeShowDecision (*settings, now), c.shows);
        if (c.shows)
        {
            EXPECT_EQ (writes.count, 1);
            EXPECT_EQ (Bar::readTimeStamp (settings->getProperty ("pb")), std::optional<juce::int64> (now));
        }
        else
        {
            EXPECT_EQ (writes.count, 0);
            EXPECT_EQ (settings->getTree().hasProperty ("pb"), ! c.stored.isVoid());
            EXPECT_EQ (settings->getProperty ("pb").toString(), storedText);
        }
    }
    settings->removeListener (&writes);

    // Shown once, the next editor within 12 hours has no bar.
    settings->setProperty ("pb", (double) (now - 20 * hourMs));
    EXPECT_NE (Bar::createIfDue (*settings, now), nullptr);
    EXPECT_EQ (Bar::createIfDue (*settings, now + 11 * hourMs), nullptr);
    EXPECT_NE (Bar::createIfDue (*settings, now + 12 * hourMs), nullptr);

    // Without a stamp, no later editor shows one either.
    settings->getTree().removeProperty ("pb", nullptr);
    EXPECT_EQ (Bar::createIfDue (*settings, now), nullptr);
    EXPECT_EQ (Bar::createIfDue (*settings, now + 24 * hourMs), nullptr);
    EXPECT_FALSE (settings->getTree().hasProperty ("pb"));
}

TEST (PluginPromoBar, BannersFitKeepingTheirAspect)
{
    struct Case { int iw, ih, w, h; juce::Rectangle<int> expected; };
    const Case cases[] = {
        { 728, 90, 400, 60, { 0, 5, 400, 49 } },
        { 728, 90, 728, 90, { 0, 0, 728, 90 } },
        { 728, 90, 869, 60, { 192, 0, 485, 60 } },
        { 90, 90, 400, 60, { 170, 0, 60, 60 } },
        { 728, 90, 1000, 200, { 0, 38, 1000, 124 } },
        { 0, 90, 400, 60, {} },
        { 728, 0, 400, 60, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Bar::PromoComponent::getFittedBounds (c.iw, c.ih, c.w, c.h), c.expected)
            << c.iw << "x" << c.ih << " in " << c.w << "x" << c.h;
}

TEST (PluginPromoBar, RotationNeverStallsWhileNotShowing)
{
    kztest::EditorLikeLook look;
    Bar bar;
    ASSERT_EQ (bar.getNumBanners(), 7);
    EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (0, 0, 400, 60));
    EXPECT_TRUE (bar.isOpaque());
    EXPECT_EQ (bar.getDismissButton().getBounds(), juce::Rectangle<int> (370, 2, 28, 28));
    EXPECT_EQ (bar.getCurrentIndex(), 0);
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (bar.getBanner (i)->getImage().getWidth(), 728);
        EXPECT_EQ (bar.getBanner (i)->getImage().getHeight(), 90);
        EXPECT_EQ (bar.getBanner (i)->isVisible(), i == 0);
    }

    // The first round fades each banner in once; afterwards they switch at once, and with
    // no fade running no change message comes: the next banner must still become current.
    const int expected[] = { 0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 6, 0, 1 };
    for (int tick = 0; tick < (int) std::size (expected); ++tick)
    {
        bar.showNextBanner();
        kztest::runMessageLoopFor (5);
        EXPECT_EQ (bar.getCurrentIndex(), expected[tick]) << "tick " << tick + 1;
        if (tick >= 7)
        {
            EXPECT_FALSE (bar.getAnimator().isAnimating()) << "tick " << tick + 1;
        }
    }

    // Only the banner on show (and the one fading in) is visible.
    int visible = 0;
    for (int i = 0; i < bar.getNumBanners(); ++i)
        visible += bar.getBanner (i)->isVisible() ? 1 : 0;
    EXPECT_EQ (visible, 1);
}

TEST (PluginPromoBar, FadesOnScreenOpensPagesDismissesAndPaints)
{
    kztest::EditorLikeLook look;
    kztest::OnlineFixture online;
    kztest::RecordingOpener recorder;
    auto& opened = recorder.opened;

    juce::Component window;
    window.setBounds (0, 0, 869, 60);
    auto bar = std::make_unique<Bar>();
    bar->setBounds (window.getLocalBounds());
    window.addAndMakeVisible (*bar);
    window.addToDesktop (0);
    window.setVisible (true);

    // On screen the first showing of a banner fades it in, then it becomes current.
    bar->showNextBanner();
    EXPECT_TRUE (bar->getAnimator().isAnimating());
    EXPECT_EQ (bar->getNextIndex(), 1);
    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return bar->getCurrentIndex() == 1; }));
    EXPECT_FLOAT_EQ (bar->getBanner (1)->getAlpha(), 1.0f);
    EXPECT_FALSE (bar->getBanner (0)->isVisible());
    EXPECT_EQ (bar->getBanner (1)->getBounds(), bar->getLocalBounds());
    EXPECT_EQ (bar->getDismissButton().getBounds(), juce::Rectangle<int> (839, 2, 28, 28));

    // A resize during a fade completes it at once.
    bar->showNextBanner();
    EXPECT_TRUE (bar->getAnimator().isAnimating());
    bar->setSize (400, 60);
    EXPECT_FALSE (bar->getAnimator().isAnimating());
    EXPECT_EQ (bar->getCurrentIndex(), 2);
    EXPECT_EQ (bar->getBanner (2)->getBounds(), juce::Rectangle<int> (0, 0, 400, 60));

    // Painted: the banner fitted at (0, 5, 400, 49) over the toolbar background with its top line.
    const auto image = kztest::paintToImage (*bar);
    const auto background = bar->findColour ((int) ThemeColourId::toolbarBackground);
    EXPECT_EQ (image.getPixelAt (200, 2), background);
    EXPECT_EQ (image.getPixelAt (200, 57), background);
    EXPECT_EQ (image.getPixelAt (200, 0), background.contrasting (0.1f));
    EXPECT_NE (image.getPixelAt (200, 30), background);
    EXPECT_TRUE (kztest::writePicture (kztest::paintToImage (*bar), "promotions-bar.png"));
    bar->setSize (869, 60);
    EXPECT_TRUE (kztest::writePicture (kztest::paintToImage (*bar), "promotions-bar-wide.png"));
    // Painting at two sizes resampled copies only; the banner keeps its decoded image.
    EXPECT_EQ (bar->getBanner (2)->getImage().getBounds(), juce::Rectangle<int> (0, 0, 728, 90));

    // A click on the banner opens its page under the web root.
    bar->getBanner (2)->mouseDown (kztest::makeMouseEvent (*bar->getBanner (2), { 100.0f, 30.0f }));
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_EQ (opened[0][1], online.server.url ("/products/zembrik/oversampling/"));
    EXPECT_EQ (bar->getBanner (2)->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    // Dismiss: the owner hears of it from a posted call, and not at all once the bar is gone.
    int dismissed = 0;
    bar->onDismiss = [&] { ++dismissed; bar.reset(); };
    bar->getDismissButton().triggerClick();
    EXPECT_EQ (dismissed, 0);
    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return dismissed == 1; }));
    EXPECT_EQ (bar, nullptr);

    auto second = std::make_unique<Bar>();
    second->onDismiss = [&] { ++dismissed; };
    second->getDismissButton().onClick(); // posts the dismiss call
    second.reset();
    kztest::runMessageLoopFor (100);
    EXPECT_EQ (dismissed, 1);
}
