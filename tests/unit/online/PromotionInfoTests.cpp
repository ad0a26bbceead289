/*
 * Checks the promotion data without any component or network: the discount worked out from two
 * price texts, the end of an offer worked out from its date text, and the parsing of a whole list.
 * The first two feed isShowable, which decides whether a deal is worth a card. Bad input gives a
 * neutral value (no discount, a default time, no list) that the caller must test for.
 */
#include <gtest/gtest.h>

#include "online/PromotionInfo.h"

using Deal = cmn::PromotionInfo::Deal;

namespace
{
// The defaults describe a running offer that can be bought, so a test changes only what it is
// about. The regular price is read as UTF-8 because one case starts with a character outside
// ASCII.
Deal makeDeal (const char* regular, const char* discounted, const char* until = "2099-12-31", const char* buy = "https://korvane.example/buy")
{
    Deal d;
    d.regularPrice = juce::String::fromUTF8 (regular);
    d.newPrice = discounted;
    d.until = until;
    d.buyUrl = buy;
    return d;
}
} // namespace

TEST (PromotionInfo, DiscountIsRoundedToFivePercentAndNeedsTwoNumbers)
{
    struct Case { const char* regular; const char* discounted; int discount; };
    // The result goes to the nearest 5: 20 to 18.9 is 5.5 percent and gives 5, 100 to 33 is 67 and
    // gives 65, 100 to 32.4 is 67.6 and gives 70. A dearer new price is negative, and the last
    // row, far below that, stops at -900. A regular price of zero, which could not be divided by,
    // gives 0. One literal is split because its hex escape would otherwise swallow the digits 20.
    const Case cases[] = {
        { "20", "13", 35 },        { "$20.00", "$13.00", 35 }, { "20.00!", "@13", 35 },
        { "20", "20", 0 },         { "20", "19", 5 },          { "20", "18.9", 5 },
        { "100", "33", 65 },       { "100", "32.4", 70 },      { "20", "0", 100 },
        { "20", "30", -50 },       { "0", "13", 0 },           { "0.00", "0", 0 },
        { "abc", "13", 0 },        { "", "13", 0 },            { "20", "free", 0 },
        { "\xe2\x82\xac" "20", "13", 0 }, { "20.0.0", "13", 0 }, { "-20", "13", 0 },
        { "0.001", "99999999999", -900 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (makeDeal (c.regular, c.discounted).getDiscountPercent(), c.discount) << c.regular << " / " << c.discounted;
}

TEST (PromotionInfo, ExpiryIsTheEndOfTheLastDayInEitherForm)
{
    const auto endOfDay = juce::Time (2030, 0, 31, 23, 59, 0, 0, true);
    struct Case { const char* until; bool valid; };
    // Either dash may be left out and outer spaces are ignored, but the year needs four digits and
    // month and day two.
    const Case cases[] = {
        { "2030-01-31", true },  { "20300131", true },    { "2030-0131", true },   { " 2030-01-31 ", true },
        { "2030-1-31", false },  { "2030/01/31", false }, { "", false },          { "2030-13-01", false },
        { "2030-00-10", false }, { "203-01-31", false },  { "2030-01-31x", false }, { "2030-01-3", false },
    };
    for (const auto& c : cases)
    {
        Deal d;
        d.until = c.until;
        // A date that cannot be read gives the default Time, the epoch, so such an offer counts as
        // long over.
        EXPECT_EQ (d.getExpiryTime(), c.valid ? endOfDay : juce::Time()) << c.until;
    }

    // A card needs a running offer, a discount and somewhere to buy it.
    const auto now = juce::Time (2030, 0, 31, 12, 0, 0, 0, true);
    // At noon on the last day the offer still runs, as it ends at 23:59.
    EXPECT_TRUE (makeDeal ("20", "13", "2030-01-31").isShowable (now));
    EXPECT_FALSE (makeDeal ("20", "13", "2030-01-30").isShowable (now));
    EXPECT_FALSE (makeDeal ("20", "13", "2030-1-31").isShowable (now));
    EXPECT_FALSE (makeDeal ("20", "20").isShowable (now));
    EXPECT_FALSE (makeDeal ("0", "13").isShowable (now));
    EXPECT_FALSE (makeDeal ("20", "13", "2099-01-01", "").isShowable (now));
}

TEST (PromotionInfo, ListNeedsAnIdAndAnArrayOfDeals)
{
    const auto list = cmn::PromotionInfo::fromJson (R"({
        "deals_id": " spring-2030 ", "deals_name": "Spring sale",
        "deals": [
            { "id": "a", "name": "Zembrik", "descr": "Fuzz", "until": "2030-04-30", "reg_price": "$20", "new_price": "$13",
              "bk_url": "https://korvane.example/bk.png", "thumb_url": "https://korvane.example/t.png",
              "buy_url": "https://korvane.example/buy", "info_url": "https://korvane.example/info" },
            "not a deal", 7,
            { "id": 5, "reg_price": 20, "new_price": 13.5 }
        ] })");

    ASSERT_TRUE (list.has_value());
    // The id keeps its spaces here; the checker trims it before storing.
    EXPECT_EQ (list->id, " spring-2030 ");
    EXPECT_EQ (list->name, "Spring sale");
    // Entries that are not objects are skipped without spoiling the list, so two of the four
    // remain.
    ASSERT_EQ (list->deals.size(), 2);
    const auto& first = list->deals.getReference (0);
    EXPECT_EQ (first.name, "Zembrik");
    EXPECT_EQ (first.description, "Fuzz");
    EXPECT_EQ (first.until, "2030-04-30");
    EXPECT_EQ (first.backgroundUrl, "https://korvane.example/bk.png");
    EXPECT_EQ (first.thumbnailUrl, "https://korvane.example/t.png");
    EXPECT_EQ (first.buyUrl, "https://korvane.example/buy");
    EXPECT_EQ (first.infoUrl, "https://korvane.example/info");
    EXPECT_EQ (first.getDiscountPercent(), 35);
    // Numbers are taken as text, and a deal that lacks most fields is still kept.
    EXPECT_EQ (list->deals.getReference (1).id, "5");
    EXPECT_EQ (list->deals.getReference (1).regularPrice, "20");

    for (auto* bad : { "", "not json", "[]", R"({"deals": []})", R"({"deals_id": "", "deals": []})",
                       R"({"deals_id": "x", "deals": {}})", R"({"deals_id": "x"})" })
        EXPECT_FALSE (cmn::PromotionInfo::fromJson (bad).has_value()) << bad;

    // An empty array is a valid list with nothing in it, unlike the refused documents above.
    const auto empty = cmn::PromotionInfo::fromJson (R"({"deals_id": 7, "deals": []})");
    ASSERT_TRUE (empty.has_value());
    EXPECT_EQ (empty->id, "7");
    EXPECT_TRUE (empty->deals.isEmpty());
}
