/*
 * Turns the server's JSON text into a PromotionInfo and answers questions about its deals.
 * fromJson() checks the outer structure and copies each deal's members as plain text through
 * fromVar(). Dates and prices are interpreted only when asked for, so a malformed one does not
 * reject the list; it makes isShowable() false for that deal.
 */
#include "online/PromotionInfo.h"

namespace cmn
{
namespace
{
// Reads exactly count digits and leaves p behind them. Text that is too short fails too, because
// its terminating null is not a digit.
bool readDigits (juce::String::CharPointerType& p, int count, int& value)
{
    value = 0;
    for (int i = 0; i < count; ++i, ++p)
    {
        if (! juce::CharacterFunctions::isDigit (*p))
            return false;
        value = value * 10 + (int) (*p - '0');
    }
    return true;
}
} // namespace

PromotionInfo::Deal PromotionInfo::Deal::fromVar (const juce::var& object)
{
    // A missing key gives an empty text, and a number in the JSON becomes its text form.
    Deal d;
    d.id = object.getProperty ("id", {}).toString();
    d.name = object.getProperty ("name", {}).toString();
    d.description = object.getProperty ("descr", {}).toString();
    d.until = object.getProperty ("until", {}).toString();
    d.regularPrice = object.getProperty ("reg_price", {}).toString();
    d.newPrice = object.getProperty ("new_price", {}).toString();
    d.backgroundUrl = object.getProperty ("bk_url", {}).toString();
    d.thumbnailUrl = object.getProperty ("thumb_url", {}).toString();
    d.buyUrl = object.getProperty ("buy_url", {}).toString();
    d.infoUrl = object.getProperty ("info_url", {}).toString();
    return d;
}

juce::Time PromotionInfo::Deal::getExpiryTime() const
{
    const auto text = until.trim();
    auto p = text.getCharPointer();
    int year = 0, month = 0, day = 0;

    if (! readDigits (p, 4, year))
        return {};
    // Each dash is optional, so "2030-01-31" and "20300131" give the same day.
    if (*p == '-')
        ++p;
    if (! readDigits (p, 2, month))
        return {};
    if (*p == '-')
        ++p;
    if (! readDigits (p, 2, day) || ! p.isEmpty())
        return {};
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return {};

    // The framework counts months from 0, hence month - 1.
    return juce::Time (year, month - 1, day, 23, 59, 0, 0, true);
}

std::optional<double> PromotionInfo::parsePrice (const juce::String& text)
{
    // "$19.99" gives 19.99, while "19,99", "-5" and an empty text give none, so a parsed price is
    // never negative.
    const auto cleaned = text.removeCharacters ("$%^&@!").trim();
    if (! cleaned.containsOnly ("0123456789.") || ! cleaned.containsAnyOf ("0123456789")
        || cleaned.indexOfChar ('.') != cleaned.lastIndexOfChar ('.'))
        return std::nullopt;
    return cleaned.getDoubleValue();
}

int PromotionInfo::Deal::getDiscountPercent() const
{
    const auto regular = parsePrice (regularPrice);
    const auto discounted = parsePrice (newPrice);
    if (! regular || ! discounted || *regular <= 0.0)
        return 0;

    // A new price far above the regular one is no discount; the clamp keeps the rounding defined.
    const auto percentOfRegular = juce::roundToInt (juce::jmin (*discounted * 100.0 / *regular, 1000.0));
    // Adding 2 before the integer division rounds to the nearest 5: 79 percent becomes 81 / 5 =
    // 16, so 80, a discount of 20. At 98 percent the result is 0, and a higher new price makes it
    // negative.
    return 100 - ((percentOfRegular + 2) / 5) * 5;
}

bool PromotionInfo::Deal::isShowable (juce::Time now) const
{
    return getExpiryTime() > now && getDiscountPercent() >= 1 && buyUrl.isNotEmpty();
}

std::optional<PromotionInfo> PromotionInfo::fromJson (const juce::String& text)
{
    const auto root = juce::JSON::parse (text);
    // Text that fails to parse gives a void value, which is rejected here as well.
    if (! root.isObject())
        return std::nullopt;

    const auto deals = root.getProperty ("deals", {});
    PromotionInfo info;
    info.id = root.getProperty ("deals_id", {}).toString();
    if (info.id.isEmpty() || ! deals.isArray())
        return std::nullopt;

    info.name = root.getProperty ("deals_name", {}).toString();
    for (auto& element : *deals.getArray())
        if (element.isObject())
            info.deals.add (Deal::fromVar (element));
    // An empty deals array is still a valid list.
    return info;
}
} // namespace cmn
