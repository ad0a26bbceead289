#pragma once

#include <juce_core/juce_core.h>
#include <optional>

namespace cmn
{
/** A list of discount offers ("deals") as the maker's server sends it: a JSON object with
    "deals_id", "deals_name" and the array "deals". */
class PromotionInfo
{
public:
    /** One offer; every member is the text of its JSON key. */
    struct Deal
    {
        juce::String id;            // "id"
        juce::String name;          // "name"
        juce::String description;   // "descr"
        juce::String until;         // "until": the offer's last day, "YYYY-MM-DD" or "YYYYMMDD"
        juce::String regularPrice;  // "reg_price"
        juce::String newPrice;      // "new_price"
        juce::String backgroundUrl; // "bk_url"
        juce::String thumbnailUrl;  // "thumb_url"
        juce::String buyUrl;        // "buy_url"
        juce::String infoUrl;       // "info_url"

        /** Reads the members of a JSON object. */
        static Deal fromVar (const juce::var& object);

        /** 23:59 local time of the last day; the start of 1970 (expired) when "until" is not a
            date in one of the two forms. */
        juce::Time getExpiryTime() const;

        /** 100 minus the new price in percent of the regular one, rounded to a multiple of 5;
            0 when either price is not a number or the regular price is 0. */
        int getDiscountPercent() const;

        /** A deal gets a card while it runs, gives a discount and can be bought. */
        bool isShowable (juce::Time now) const;
    };

    juce::String id;   // "deals_id"
    juce::String name; // "deals_name"
    juce::Array<Deal> deals;

    /** The list in a JSON text; none unless the root is an object with a non-empty
        "deals_id" and an array "deals". Elements that are not objects are skipped. */
    static std::optional<PromotionInfo> fromJson (const juce::String& text);

    /** A price text as a number: the characters "$%^&@!" removed, then plain digits with at
        most one decimal point; none for anything else. */
    static std::optional<double> parsePrice (const juce::String& text);
};
} // namespace cmn
