#pragma once

#include "online/CancellableRequest.h"
#include "online/PromotionInfo.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
/** Fetches the maker's list of deals on a worker thread ("PromotionChecker") and shows it in
    the editor as a "Latest Deals" dialog of deal cards. The settings remember the last list
    shown ("lsdid"), so a quiet check shows each list once and says nothing on failure.
    Nothing in the product creates it. */
class PromotionChecker : public juce::Thread
{
public:
    class PromoComponent;
    class DealsComponent;
    class DealsDialog;

    /** The dialog opens over the host component (normally the editor); nothing starts yet. */
    PromotionChecker (juce::Component& host, bool quiet);

    /** Cancels a fetch in progress and waits for the worker; nothing it posted runs afterwards. */
    ~PromotionChecker() override;

    /** Starts a fetch unless one is running. Message thread. */
    void check();

    /** The list address: the web root joined with "deals.json". */
    const juce::String& getListAddress() const noexcept { return listAddress; }

    /** What the message thread does with a fetched list: remember it and show its deals
        (or the maker's web site when it has none), unless a quiet check saw it before. */
    void showDeals (const PromotionInfo& info);

    /** Title and text of the message shown when a check that is not quiet fails. */
    static juce::String getFailureTitle();
    static juce::String getFailureText();

    /** The time a request may take: the worker's stop wait is longer. */
    static constexpr int requestTimeoutMs = 5000;

private:
    void run() override;

    juce::Component::SafePointer<juce::Component> host;
    const bool quiet;
    const juce::String listAddress;
    CancellableRequest request;
    juce::WeakReference<PromotionChecker> self;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PromotionChecker)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PromotionChecker)
};

/** One deal as a 720 x 220 card: thumbnail (fetched on the card's own thread "dnwl_image"),
    name, description, expiry date, prices with a discount badge, "Buy now" and
    "Learn more...". */
class PromotionChecker::PromoComponent : public juce::Component,
                                         private juce::Thread
{
public:
    explicit PromoComponent (const PromotionInfo::Deal& deal);
    ~PromoComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    const PromotionInfo::Deal& getDeal() const noexcept { return deal; }
    int getDiscount() const noexcept { return discount; }
    bool hasThumbnail() const;
    juce::TextButton& getBuyButton() noexcept { return buyButton; }
    juce::TextButton& getInfoButton() noexcept { return infoButton; }

    /** The thumbnail column's width for a card size. */
    static int getThumbnailColumnWidth (int width, int height) noexcept;

    static constexpr int bandHeight = 12;

private:
    void run() override;

    const PromotionInfo::Deal deal;
    juce::TextButton buyButton, infoButton;
    juce::CriticalSection thumbnailLock;
    juce::Image thumbnail;
    const int discount;
    juce::Rectangle<int> badge;
    CancellableRequest request;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PromoComponent)
};

/** The scrolling list of deal cards (drag scrolling on): one card per deal that runs, gives a
    discount and can be bought, in list order. */
class PromotionChecker::DealsComponent : public juce::Viewport
{
public:
    explicit DealsComponent (const juce::Array<PromotionInfo::Deal>& deals,
                             juce::Time now = juce::Time::getCurrentTime());
    ~DealsComponent() override;

    int getNumCards() const noexcept { return cards.size(); }
    PromoComponent* getCard (int index) const noexcept { return cards[index]; }

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

private:
    std::unique_ptr<juce::Component> holder;
    juce::Array<PromoComponent*> cards;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DealsComponent)
};

/** The "Latest Deals" dialog: the list's name, its cards and "Cancel"; 840 x 720 with cards,
    720 x 240 with a note that there are no offers. */
class PromotionChecker::DealsDialog : public juce::Component
{
public:
    DealsDialog (const juce::String& listName, const juce::Array<PromotionInfo::Deal>& deals);
    ~DealsDialog() override;

    bool hasDeals() const noexcept { return dealsList != nullptr; }
    DealsComponent* getDealsList() const noexcept { return dealsList.get(); }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    juce::Rectangle<int> getHeaderArea() const noexcept { return header; }

    void paint (juce::Graphics&) override;
    void resized() override;

    static const char* const noOffersText;

private:
    void cancel();

    const juce::String listName;
    juce::TextButton cancelButton { "Cancel" };
    std::unique_ptr<DealsComponent> dealsList;
    juce::Rectangle<int> header;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DealsDialog)
};
} // namespace cmn
