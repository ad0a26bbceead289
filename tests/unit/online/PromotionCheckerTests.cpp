/*
 * Drives the promotion cards, the dialog that holds them and the checker that fetches the list,
 * from the smallest part up. The layout tests build components straight from Deal values, while
 * the thread tests take their lists and pictures from the fixture's local server and need the
 * message loop to run before a result can be seen. A RecordingOpener stands in for the program
 * launcher, so clicks are read back from its list of calls. Server request counts and the stored
 * list id carry over from step to step within a test, so the order of the steps matters.
 */
#include <gtest/gtest.h>

#include "app/settings/SettingsFile.h"
#include "online/PromotionChecker.h"
#include "platform/SafeOpener.h"
#include "tests/support/MessagePump.h"
#include "tests/unit/online/OnlineTestSupport.h"
#include "tests/unit/settings/SettingsTestSupport.h"
#include "ui/editor/FullClientDialog.h"
#include "tests/support/RecordingOpener.h"

using Promotion = cmn::PromotionChecker;
using Deal = cmn::PromotionInfo::Deal;

namespace
{
Deal makeDeal (const juce::String& name, const char* until, const char* regular, const char* discounted,
               const juce::String& buy = "https://korvane.example/buy", const juce::String& thumb = {})
{
    Deal d;
    d.name = name;
    d.description = "A fuzz with three knobs";
    d.until = until;
    d.regularPrice = regular;
    d.newPrice = discounted;
    d.buyUrl = buy;
    d.infoUrl = "https://korvane.example/info/" + name;
    d.thumbnailUrl = thumb;
    return d;
}

// The Graphics is a temporary that ends with its statement, so the fill is complete before the
// image is encoded.
juce::MemoryBlock pngOfColour (juce::Colour colour, int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics (image).fillAll (colour);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

using kztest::findDialog;

// The deal that ended in 2000 is in both forms. Without the running one the list is still valid
// and not empty, but has nothing to show, which is the case that leads to the website. The id goes
// in unescaped, so it must not hold quotes or backslashes.
juce::String dealsDocument (const juce::String& id, bool withRunningDeal)
{
    return "{\"deals_id\": \"" + id + "\", \"deals_name\": \"Spring sale\", \"deals\": ["
         + (withRunningDeal ? R"({"name": "Zembrik", "until": "2099-12-31", "reg_price": "$20.00", "new_price": "$13.00",
                                 "buy_url": "https://korvane.example/buy"},)" : "")
         + R"({"name": "Old", "until": "2000-01-01", "reg_price": "20", "new_price": "13", "buy_url": "https://korvane.example/old"}]})";
}

// Paints off screen, without a window. The image takes the component's current size, so the
// component must have been laid out first.
juce::Image paintComponent (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}
} // namespace

// Each deal between "first" and "second" breaks one condition for a card, so a count of two shows
// that every one of them was dropped.
TEST (DealsComponent, OneCardPerRunningDiscountedDealInListOrder)
{
    // Months count from 0, so this is noon on 15 January 2030: a deal until the 14th is over and
    // one until the 31st still runs.
    const auto now = juce::Time (2030, 0, 15, 12, 0, 0, 0, true);
    const juce::Array<Deal> deals {
        makeDeal ("first", "2030-01-31", "$20.00", "$13.00"),
        makeDeal ("expired", "2030-01-14", "$20.00", "$13.00"),
        makeDeal ("bad date", "2030-1-31", "$20.00", "$13.00"),
        makeDeal ("no discount", "2030-01-31", "$20.00", "$20.00"),
        makeDeal ("regular price 0", "2030-01-31", "0", "13"),
        makeDeal ("regular price not a number", "2030-01-31", "call us", "13"),
        makeDeal ("nowhere to buy", "2030-01-31", "$20.00", "$13.00", ""),
        makeDeal ("second", "20300131", "100", "50"),
    };

    Promotion::DealsComponent list (deals, now);
    ASSERT_EQ (list.getNumCards(), 2);
    EXPECT_EQ (list.getCard (0)->getDeal().name, "first");
    // (20 - 13) / 20 is 35 percent; the currency signs do not get in the way.
    EXPECT_EQ (list.getCard (0)->getDiscount(), 35);
    EXPECT_EQ (list.getCard (1)->getDeal().name, "second");
    ASSERT_NE (list.getViewedComponent(), nullptr);
    // Two cards of 220 stacked give the height of 440, and the second starts at 220.
    EXPECT_EQ (list.getViewedComponent()->getBounds(), juce::Rectangle<int> (0, 0, 720, 440));
    EXPECT_EQ (list.getCard (1)->getY(), 220);

    // 300 is less than the 440 the cards need, so the vertical scroll bar appears and the cards
    // give up its width.
    list.setSize (800, 300);
    EXPECT_EQ (list.getViewedComponent()->getWidth(), 800 - list.getScrollBarThickness());
    EXPECT_EQ (list.getCard (1)->getWidth(), 800 - list.getScrollBarThickness());

    // One expired deal and one without a discount: with no card to hold, the list has no viewed
    // component at all, so callers must expect null.
    Promotion::DealsComponent none ({ deals[1], deals[3] }, now);
    EXPECT_EQ (none.getNumCards(), 0);
    EXPECT_EQ (none.getViewedComponent(), nullptr);
}

// The dialog is given no time to compare with, so its deals end in 2099 or in 2000, far from any
// day the test runs on.
TEST (DealsDialog, LayoutWithAndWithoutCards)
{
    const juce::Array<Deal> running { makeDeal ("Zembrik", "2099-01-31", "20", "13") };

    Promotion::DealsDialog withCards ("Spring sale", running);
    ASSERT_TRUE (withCards.hasDeals());
    EXPECT_EQ (withCards.getBounds(), juce::Rectangle<int> (0, 0, 840, 720));
    EXPECT_EQ (withCards.getHeaderArea(), juce::Rectangle<int> (10, 10, 820, 52));
    // The button is centred, (840 - 80) / 2 = 380, and ends at 690, 30 above the bottom edge. The
    // smaller form keeps the same rule: (720 - 80) / 2 = 320 and 175 + 35 = 210 of 240.
    EXPECT_EQ (withCards.getCancelButton().getBounds(), juce::Rectangle<int> (380, 655, 80, 35));
    EXPECT_EQ (withCards.getDealsList()->getBounds(), juce::Rectangle<int> (10, 72, 820, 558));

    Promotion::DealsDialog unnamed ({}, running);
    EXPECT_TRUE (unnamed.getHeaderArea().isEmpty());
    // Without a name the header's space goes to the list. It starts at 20 instead of 72 but ends
    // at 630 either way (20 + 610, 72 + 558).
    EXPECT_EQ (unnamed.getDealsList()->getBounds(), juce::Rectangle<int> (10, 20, 820, 610));

    Promotion::DealsDialog withoutCards ("Spring sale", { makeDeal ("old", "2000-01-01", "20", "13") });
    EXPECT_FALSE (withoutCards.hasDeals());
    EXPECT_EQ (withoutCards.getBounds(), juce::Rectangle<int> (0, 0, 720, 240));
    EXPECT_EQ (withoutCards.getCancelButton().getBounds(), juce::Rectangle<int> (320, 175, 80, 35));

    // Painted: the dark background and light text of the note.
    const auto image = paintComponent (withoutCards);
    EXPECT_EQ (image.getPixelAt (5, 5), juce::Colour (0xff0e1621));
    bool lightTextFound = false;
    // The rows stop short of 170 and the button starts at 175, so the button's own label cannot
    // pass for the note.
    for (int y = 10; y < 170 && ! lightTextFound; ++y)
        for (int x = 20; x < 700 && ! lightTextFound; ++x)
            lightTextFound = image.getPixelAt (x, y).getBrightness() > 0.9f;
    EXPECT_TRUE (lightTextFound);
}

TEST (DealCardThreads, FetchesItsThumbnailAndOpensItsPages)
{
    kztest::OnlineFixture online;
    // One flat colour that the card does not use itself, so a single pixel tells whether the
    // picture was drawn, however it was scaled.
    online.server.setResponse ("/thumb.png", { 200, {}, "image/png", {}, false, -1, pngOfColour (juce::Colours::lime, 120, 90) });

    kztest::RecordingOpener recorder;
    auto& opened = recorder.opened;

    Promotion::PromoComponent card (makeDeal ("Zembrik", "2099-01-31", "$20.00", "$13.00", "https://korvane.example/buy",
                                            online.server.url ("/thumb.png")));
    EXPECT_EQ (card.getBounds(), juce::Rectangle<int> (0, 0, 720, 220));
    // The picture arrives from another thread, so the card has it only after the message loop has
    // run.
    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return card.hasThumbnail(); }));
    kztest::runMessageLoopFor (50); // the posted repaint

    const auto thumbWidth = Promotion::PromoComponent::getThumbnailColumnWidth (720, 220);
    EXPECT_EQ (thumbWidth, 277);
    EXPECT_EQ (card.getBuyButton().getHeight(), 29);
    EXPECT_EQ (card.getBuyButton().getBottom(), 220);
    EXPECT_GE (card.getBuyButton().getX(), thumbWidth);
    EXPECT_EQ (card.getBuyButton().getWidth(), card.getInfoButton().getWidth());

    const auto image = paintComponent (card);
    EXPECT_EQ (image.getPixelAt (400, 5), juce::Colour (0xff0e1621));   // top band
    EXPECT_EQ (image.getPixelAt (700, 150), juce::Colour (0xff17212b)); // card
    // With a column of 277 this is x = 138 - 40 = 98, left of the middle, and the badge below is
    // probed at x = 237, near the column's right side.
    EXPECT_EQ (image.getPixelAt (thumbWidth / 2 - 40, 110), juce::Colours::lime); // thumbnail
    EXPECT_EQ (image.getPixelAt (thumbWidth - 40, 78), juce::Colour (0xffff0000)); // badge

    card.getBuyButton().triggerClick();
    card.getInfoButton().triggerClick();
    // triggerClick only posts the click, so nothing is recorded until the loop runs.
    kztest::runMessageLoopFor (50);
    ASSERT_EQ (opened.size(), 2u);
    // Entry 0 of a recorded call is the program and entry 1 the address.
    EXPECT_EQ (opened[0][1], "https://korvane.example/buy");
    EXPECT_EQ (opened[1][1], "https://korvane.example/info/Zembrik");
}

TEST (DealCardThreads, CardGoesPromptlyWhileItsThumbnailHangs)
{
    kztest::OnlineFixture online;
    online.server.setResponse ("/thumb.png", kztest::LocalHttpServer::Response::hanging());

    const kztest::Awaited requested ([&] { return online.server.getRequestCount ("/thumb.png") == 1; });
    auto card = std::make_unique<Promotion::PromoComponent> (
        makeDeal ("Zembrik", "2099-01-31", "20", "13", "https://korvane.example/buy", online.server.url ("/thumb.png")));
    // Waits until the server has counted the request, so that the card is destroyed during a fetch
    // and not before it began.
    ASSERT_TRUE (requested.runMessageLoopUntilTrue());

    const auto start = juce::Time::getMillisecondCounterHiRes();
    // The server does not answer, so a destructor that merely waited for the thread would block
    // here until the request timed out.
    card.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, (double) Promotion::requestTimeoutMs) << "waited for the request's timeout";
}

// The three blocks share one server, whose count for /deals.json runs on: the fetches are its
// first, second and third.
TEST (PromotionCheckerThreads, FailureWarnsUnlessQuietAndDestructionStopsTheFetch)
{
    kztest::TempConfigFolder config;
    kztest::OnlineFixture online;
    juce::Component host;
    host.setSize (900, 800);

    {
        Promotion checker (host, false);
        EXPECT_EQ (checker.getListAddress(), online.server.url ("/deals.json"));
        // The status is 200, yet a body that cannot be parsed counts as a failure like any other.
        online.server.setResponse ("/deals.json", { 200, "{ not json" });
        checker.check();
        ASSERT_TRUE (kztest::runMessageLoopUntil ([] { return juce::TopLevelWindow::getNumTopLevelWindows() > 0; }));
        auto* alert = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (0));
        ASSERT_NE (alert, nullptr);
        EXPECT_EQ (alert->getName(), "Korvane Server Communication Error");
        EXPECT_TRUE (Promotion::getFailureText().endsWith ("check promotions from 127.0.0.1"));
        alert->exitModalState (0);
        // The alert goes away through the message loop. It must be gone before the next block,
        // which expects no top-level window.
        kztest::runMessageLoopUntil ([] { return juce::TopLevelWindow::getNumTopLevelWindows() == 0; });
    }
    {
        Promotion quiet (host, true);
        // The malformed answer is still set. The count alone would not do, as it can rise before
        // the thread has dealt with the answer.
        const kztest::Awaited fetched ([&] { return online.server.getRequestCount ("/deals.json") == 2 && ! quiet.isThreadRunning(); });
        quiet.check();
        // The fetch has ended and what it posted has run: a warning would be on the screen now.
        ASSERT_TRUE (fetched.runMessageLoopUntilTrue());
        ASSERT_TRUE (kztest::dispatchPendingMessages());
        EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), 0);
    }
    {
        online.server.setResponse ("/deals.json", kztest::LocalHttpServer::Response::hanging());
        auto checker = std::make_unique<Promotion> (host, false);
        const kztest::Awaited requested ([&] { return online.server.getRequestCount ("/deals.json") == 3; });
        checker->check();
        ASSERT_TRUE (requested.runMessageLoopUntilTrue());
        const auto start = juce::Time::getMillisecondCounterHiRes();
        checker.reset();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, (double) Promotion::requestTimeoutMs) << "waited for the request's timeout";
        // This checker was not quiet, so a failure message left over from the stopped fetch would
        // bring up its warning here.
        ASSERT_TRUE (kztest::dispatchPendingMessages());
        EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), 0);
    }
}

// Walks one stored id through a chain of lists and checks, after every fetch, whether a dialog,
// the website or nothing came up.
TEST (PromotionCheckerThreads, ShowsEachListOnceWhenQuietAndTheWebsiteWhenNothingRuns)
{
    kztest::TempConfigFolder config;
    kztest::OnlineFixture online;
    kztest::EditorLikeLook look;
    kztest::RecordingOpener recorder;
    auto& opened = recorder.opened;
    juce::Component host;
    host.setSize (900, 800);
    auto settings = cmn::SettingsFile::getInstance();

    // The first five members set up a step; dialog and website are what it must lead to.
    struct Step { const char* name; const char* id; bool runningDeal; bool quiet; bool openerWorks; bool dialog; bool website; };
    // The rows depend on their order, as each is compared with the id stored by the one before. "
    // spring " is stored trimmed, so the quiet "spring" after it counts as seen, while asking for
    // it shows it again. "summer" is new and appears even when quiet.
    const Step steps[] = {
        { "a new list", " spring ", true, false, true, true, false },
        { "the same list, quiet", "spring", true, true, true, false, false },
        { "the same list, asked for", "spring", true, false, true, true, false },
        { "a new list, quiet", "summer", true, true, true, true, false },
        { "no running deal: the website", "autumn", false, false, true, false, true },
        { "no running deal, no browser: the note", "autumn", false, false, false, true, true },
        { "no running deal, quiet", "winter", false, true, true, false, false },
    };

    // The server counts over all steps, so the expected number grows with them.
    int requests = 0;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        opened.clear();
        // A failing opener still records the call. That is why the row without a browser expects
        // both the website and the dialog.
        recorder.succeeds = step.openerWorks;
        online.server.setResponse ("/deals.json", { 200, dealsDocument (step.id, step.runningDeal) });

        // A new checker for every step: what it knows of earlier lists can come only from the
        // settings.
        Promotion checker (host, step.quiet);
        ++requests;
        // The fetch has ended (its thread may end before the loop runs) and what it posted has run.
        const kztest::Awaited fetched ([&] { return online.server.getRequestCount ("/deals.json") == requests && ! checker.isThreadRunning(); });
        checker.check();
        ASSERT_TRUE (fetched.runMessageLoopUntilTrue());
        ASSERT_TRUE (kztest::dispatchPendingMessages());

        // The id is stored even when nothing was shown, as in the quiet "winter" step.
        EXPECT_EQ (settings->getString ("lsdid"), juce::String (step.id).trim());
        auto* dialog = findDialog (host);
        EXPECT_EQ (dialog != nullptr, step.dialog);
        EXPECT_EQ (! opened.empty(), step.website);
        if (step.website)
        {
            EXPECT_EQ (opened[0][1], "https://korvane.example/");
        }

        if (dialog != nullptr)
        {
            EXPECT_TRUE (dialog->isCurrentlyModal());
            EXPECT_EQ (dialog->getDimAlpha(), 0.45f);
            EXPECT_FALSE (dialog->isClosableByOutsideClick());
            EXPECT_NE (dialog->getDismissButton(), nullptr);
            auto* deals = dynamic_cast<Promotion::DealsDialog*> (dialog->getContent());
            ASSERT_NE (deals, nullptr);
            EXPECT_EQ (deals->hasDeals(), step.runningDeal);
            if (deals->hasDeals())
            {
                // The document holds two deals, and the one that ended in 2000 gets no card.
                EXPECT_EQ (deals->getDealsList()->getNumCards(), 1);
            }

            deals->getCancelButton().triggerClick();
            // The dialog closes through the message loop; one still open would be found by the
            // next step.
            ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return findDialog (host) == nullptr; }));
        }
    }
}
