#include "support/LogCapture.h"
#include "support/MessagePump.h"
#include "support/ReadbackRenderManager.h"
#include "ui/editor/OpenGLHelper.h"
#include "ui/editor/SlidingPanelComponent.h"

#include <gtest/gtest.h>
#include <optional>

namespace
{
struct PageLog : public cmn::SlidingPanelComponent::Listener
{
    void pageChanged (int page, juce::Component* c) override { heard.push_back ({ page, c }); }
    std::vector<std::pair<int, juce::Component*>> heard;
};
} // namespace

TEST (SlidingPanel, SlidesToAPageAndTellsItsListenersAfterwards)
{
    cmn::SlidingPanelComponent panel;
    panel.setBounds (0, 0, 300, 100);
    juce::Component kept;
    auto* owned = new juce::Component();
    panel.addPage (&kept, "Kept", false);
    panel.addPage (owned, "Owned", true);
    panel.addPage (new juce::Component(), "Third", true);

    PageLog log;
    panel.addListener (&log);
    EXPECT_EQ (panel.getNumPages(), 3);
    EXPECT_EQ (panel.getPage (1)->getBounds(), juce::Rectangle<int> (300, 0, 300, 100));

    // The page already shown: no slide, no word.
    panel.setCurrentPage (0);
    kztest::runMessageLoopFor (50);
    EXPECT_TRUE (log.heard.empty());

    const auto start = juce::Time::getMillisecondCounter();
    panel.setCurrentPage (2);
    EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return ! log.heard.empty(); }));
    EXPECT_LE (juce::Time::getMillisecondCounter() - start, 1500u);
    EXPECT_EQ (panel.getStrip().getX(), -600);
    ASSERT_EQ (log.heard.size(), 1u);
    EXPECT_EQ (log.heard[0].first, 2);
    EXPECT_EQ (log.heard[0].second, panel.getPage (2));

    // A tab click selects its page.
    panel.setTabsShown (true, 40);
    panel.getTab (1)->triggerClick();
    kztest::runMessageLoopUntil ([&] { return log.heard.size() == 2; });
    EXPECT_EQ (panel.getCurrentPage(), 1);

    panel.removeListener (&log);
    panel.removePage (1); // deletes the owned page
    EXPECT_EQ (panel.getNumPages(), 2);
}

TEST (SlidingPanel, TabRowLayout)
{
    cmn::SlidingPanelComponent panel;
    for (int i = 0; i < 2; ++i)
        panel.addPage (new juce::Component(), "Page " + juce::String (i), true);
    panel.setTabsShown (true, 40);
    panel.setBounds (0, 0, 200, 100);

    // Row 40 + 15 = 55 high, pages 45, buttons 39 high at y 53, centred.
    EXPECT_EQ (panel.getPage (0)->getHeight(), 45);
    EXPECT_EQ (panel.getTab (0)->getBounds(), juce::Rectangle<int> (60, 53, 40, 39));
    EXPECT_EQ (panel.getTab (1)->getBounds(), juce::Rectangle<int> (100, 53, 40, 39));
}

//==============================================================================
TEST (OpenGLHelper, AttachesWritesTheDriverReportAndLetsGoOfADeletedComponent)
{
    if (! kztest::haveDisplay())
        GTEST_SKIP() << "no X display";

    kztest::LogCapture log;
    kvb::OpenGLHelper helper;
    auto window = std::make_unique<juce::Component>();
    window->setSize (100, 100);
    window->addToDesktop (0);
    window->setVisible (true);

    helper.attach (*window);
    EXPECT_TRUE (helper.isAttached());

    auto request = std::make_shared<kvb::OpenGLHelper::GpuInfoRequest>();
    // Answered on the OpenGL thread, maybe before the message loop runs.
    const kztest::Awaited answered ([&] { return request->major.load() > 0 && ! request->busy.load(); });
    ASSERT_TRUE (helper.postGpuInfoRequest (request));
    EXPECT_FALSE (helper.postGpuInfoRequest (request)) << "still busy";
    EXPECT_TRUE (answered.runMessageLoopUntilTrue());
    EXPECT_GE (request->major.load(), 3);
    EXPECT_TRUE (log.contains ("=== OpenGL/GPU Information ===")) << log.messages.joinIntoString ("\n");
    EXPECT_TRUE (log.contains ("OpenGL Major: " + juce::String (request->major.load())));

    // A caller that lets go of its request at once: the job keeps it until it has filled it in
    // (the address sanitizer sees a write into a freed request otherwise).
    log.messages.clear();
    std::weak_ptr<kvb::OpenGLHelper::GpuInfoRequest> dropped;
    std::optional<kztest::Awaited> released; // the job may be done before the message loop runs
    {
        auto shortLived = std::make_shared<kvb::OpenGLHelper::GpuInfoRequest>();
        dropped = shortLived;
        released.emplace ([&] { return dropped.expired(); }, __FILE__, __LINE__);
        ASSERT_TRUE (helper.postGpuInfoRequest (shortLived));
    }
    EXPECT_TRUE (released->runMessageLoopUntilTrue());
    EXPECT_TRUE (log.contains ("=== OpenGL/GPU Information ==="));
    EXPECT_FALSE (helper.postGpuInfoRequest (nullptr));

    // The component goes first: the helper detaches and does not touch it again.
    window.reset();
    EXPECT_FALSE (helper.isAttached());
    EXPECT_EQ (helper.getContext().getTargetComponent(), nullptr);
}

TEST (OpenGLHelper, TestComponentDetachesItsContext)
{
    juce::OpenGLContext context;
    auto comp = kvb::createOpenGLTestComp (context);
    context.attachTo (*comp);
    EXPECT_EQ (context.getTargetComponent(), comp.get());
    comp.reset();
    EXPECT_EQ (context.getTargetComponent(), nullptr);
}
