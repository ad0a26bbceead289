/*
 * Downloads a JSON list of deals on a worker thread and shows it as a dialog of cards. check()
 * starts run(), which parses the reply and posts a copy of the list to showDeals() on the message
 * thread. That builds a DealsDialog, whose DealsComponent makes a PromoComponent for each showable
 * deal; a card with a thumbnail address loads its picture on a thread of its own. Both workers use
 * members of their object, so both destructors signal, cancel the request and wait before those
 * members go. A card's picture is shared between its worker and paint() under a lock.
 */
#include "online/PromotionChecker.h"
#include "app/settings/SettingsFile.h"
#include "core/AppAdapterImpl.h"
#include "online/OnlineEndpoints.h"
#include "platform/SafeOpener.h"
#include "ui/editor/DesktopOpener.h"
#include "ui/editor/FullClientDialog.h"
#include "ui/editor/PluginEditor.h"
#include "ui/look/Fonts.h"

namespace cmn
{
namespace
{
// Longer than a request may take, so stopping never kills a thread by force.
constexpr int stopWaitMs = PromotionChecker::requestTimeoutMs + 1000;

const juce::Colour dealsBackground { 0xff0e1621 };
const juce::Colour cardBackground { 0xff17212b };
const juce::Colour lightText { 0xfffcfcfc };
// The same colour as lightText at about three quarters opacity (alpha bf is 191 of 255), for the
// crossed-out price.
const juce::Colour dimmedText { 0xbffcfcfc };

juce::Font boldItalic (float height)
{
    // Without a Fonts instance a plain bold font of the same height is used, so the cards can
    // still be painted.
    auto* fonts = Fonts::getInstance();
    auto font = fonts != nullptr ? fonts->getFont (1, height) : juce::Font (height, juce::Font::bold);
    return font.withStyle (juce::Font::bold | juce::Font::italic);
}
} // namespace

//==============================================================================
PromotionChecker::PromotionChecker (juce::Component& hostComponent, bool isQuiet)
    : juce::Thread ("PromotionChecker"), host (&hostComponent), quiet (isQuiet),
      listAddress (OnlineEndpoints::getCurrent().join ("deals.json"))
{
    // Made here, on the message thread, once the reference's anchor exists; the worker copies it.
    self = this;
}

PromotionChecker::~PromotionChecker()
{
    // Cleared first, so that a showDeals() call still waiting in the message queue finds a null
    // reference and does nothing.
    masterReference.clear();
    signalThreadShouldExit();
    // The exit flag is already set at this point, so a run() that comes back from the cancelled
    // request sees it and posts nothing.
    request.cancel();
    stopThread (stopWaitMs);
}

// A call during a fetch is dropped, not queued. Once run() has returned, the same object can check
// again.
void PromotionChecker::check()
{
    if (! isThreadRunning())
        startThread();
}

juce::String PromotionChecker::getFailureTitle() { return "Korvane Server Communication Error"; }

juce::String PromotionChecker::getFailureText()
{
    return juce::String ("Failed to communicate with the Korvane update server.\n")
         + "Please try again in a few minutes.\n"
         + "\n"
         + "If this problem persists you can check promotions from " + OnlineEndpoints::getCurrent().webDomain;
}

void PromotionChecker::run()
{
    std::optional<PromotionInfo> info;
    // A request that does not open leaves info empty, just like a reply that fromJson() rejects,
    // so both end in the same failure branch below.
    if (request.open (juce::URL (listAddress), requestTimeoutMs, 5))
        info = PromotionInfo::fromJson (request.readAllAsString());
    request.close();

    // A cancelled request can also leave info empty. Without this test, destroying the checker in
    // the middle of a fetch could raise the failure message.
    if (threadShouldExit())
        return;

    if (info)
    {
        // The list is captured by value because info dies with run(), which may end before the
        // message thread gets to this call.
        juce::MessageManager::callAsync ([weak = self, list = *info]
                                         {
                                             if (auto* checker = weak.get())
                                                 checker->showDeals (list);
                                         });
    }
    else if (! quiet)
    {
        // Captures nothing and calls only static functions, so the message does not depend on the
        // checker still existing.
        juce::MessageManager::callAsync ([]
                                         {
                                             juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                                                     getFailureTitle(), getFailureText());
                                         });
    }
}

void PromotionChecker::showDeals (const PromotionInfo& info)
{
    auto settings = SettingsFile::getInstance();
    const auto listId = info.id.trim();
    // Only a quiet check is stopped by a remembered id; one that is not quiet shows the same list
    // again. Both sides are compared trimmed, since the trimmed id is what gets stored.
    if (quiet && settings->getString ("lsdid") == listId)
        return;

    // Stored before the deals are looked at, so a list whose deals have all expired counts as seen
    // too, and later quiet checks skip it.
    settings->setProperty ("lsdid", listId);

    // The dialog is built even if it may not be shown, because its constructor does the filtering:
    // hasDeals() is false when no deal passed isShowable(), although info.deals may hold some.
    auto dialog = std::make_unique<DealsDialog> (info.name, info.deals);
    if (! dialog->hasDeals())
    {
        if (quiet)
            return;
        // With nothing to offer, the web site takes the place of the dialog. If it cannot be
        // opened, control falls through and the dialog appears with its "no special offers" note.
        if (kvb::SafeOpener::openUrl (AppAdapterImpl::getInstance().getWebsiteUrl().toString (true)))
            return;
    }

    // The host may have been closed during the fetch; its SafePointer is then null and the dialog
    // is simply discarded.
    if (host != nullptr)
        FullClientDialog::show (*host, "Latest Deals", std::move (dialog), true, false, 0.45f);
}

//==============================================================================
PromotionChecker::PromoComponent::PromoComponent (const PromotionInfo::Deal& d)
    : juce::Thread ("dnwl_image"), deal (d), discount (d.getDiscountPercent())
{
    // The texts must be set before setSize() below, which triggers resized(), where the button
    // width is measured from them.
    buyButton.setButtonText ("Buy now");
    infoButton.setButtonText ("Learn more...");
    buyButton.onClick = [this]
    {
        if (deal.buyUrl.isNotEmpty())
            DesktopOpener::openUrl (*this, deal.buyUrl);
    };
    infoButton.onClick = [this]
    {
        // isShowable() demands a buy address but no info address, so a card can appear whose
        // "Learn more..." button does nothing.
        if (deal.infoUrl.isNotEmpty())
            DesktopOpener::openUrl (*this, deal.infoUrl);
    };
    addAndMakeVisible (buyButton);
    addAndMakeVisible (infoButton);
    setSize (720, 220);

    // Started last, when the members that run() uses and the first layout are in place.
    if (deal.thumbnailUrl.isNotEmpty())
        startThread (juce::Thread::Priority::low);
}

PromotionChecker::PromoComponent::~PromoComponent()
{
    signalThreadShouldExit();
    request.cancel();
    stopThread (stopWaitMs);
}

bool PromotionChecker::PromoComponent::hasThumbnail() const
{
    // run() assigns the picture on the worker thread, so even this short look needs the lock.
    const juce::ScopedLock sl (thumbnailLock);
    return thumbnail.isValid();
}

int PromotionChecker::PromoComponent::getThumbnailColumnWidth (int width, int height) noexcept
{
    // The column is 4:3 below the top band: a 720 x 220 card gives (220 - 12) * 4 / 3 = 277. A
    // narrow card caps it at the full width, which leaves no room for text.
    return juce::jmin (width, (height - bandHeight) * 4 / 3);
}

void PromotionChecker::PromoComponent::run()
{
    juce::MemoryBlock data;
    if (request.open (juce::URL (deal.thumbnailUrl), requestTimeoutMs, 5))
        if (auto* stream = request.getStream())
            stream->readIntoMemoryBlock (data);
    request.close();

    if (threadShouldExit() || data.isEmpty())
        return;

    // Decoded outside the lock, so paint() is not held up by a large picture; the lock covers just
    // the assignment. An empty or undecodable download leaves the card without a picture, with no
    // message.
    auto image = juce::ImageFileFormat::loadFrom (data.getData(), data.getSize());
    if (! image.isValid() || threadShouldExit())
        return;

    {
        const juce::ScopedLock sl (thumbnailLock);
        thumbnail = image;
    }
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<juce::Component> (this)]
                                     {
                                         if (safe != nullptr)
                                             safe->repaint();
                                     });
}

void PromotionChecker::PromoComponent::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto thumbWidth = getThumbnailColumnWidth (w, h);
    auto textArea = juce::Rectangle<int> (thumbWidth, bandHeight, w - thumbWidth, h - bandHeight);

    const auto rowHeight = juce::roundToInt (28.8);
    // The jmin calls here and in paint() keep each slice within the space that is left when the
    // card is very small.
    auto row = textArea.removeFromBottom (juce::jmin (textArea.getHeight(), rowHeight));
    const juce::Font font;
    const auto widest = juce::jmax (font.getStringWidthFloat (buyButton.getButtonText()),
                                    font.getStringWidthFloat (infoButton.getButtonText()));
    // Half the row is the upper limit, so two buttons always fit and the gap cannot turn negative.
    // The rest is split into three equal gaps: a row of 443 with buttons of 150 leaves 143, so
    // each gap is 47.
    const auto buttonWidth = juce::jmin (juce::roundToInt (widest * 1.75f), row.getWidth() / 2);
    const auto gap = (row.getWidth() - 2 * buttonWidth) / 3;

    buyButton.setBounds (row.getX() + gap, row.getY(), buttonWidth, row.getHeight());
    infoButton.setBounds (buyButton.getRight() + gap, row.getY(), buttonWidth, row.getHeight());

    // Sits in the top right corner of the thumbnail column, 4 pixels from its edges. At 720 x 220
    // that is a 72 pixel square at (201, 16). paint() reads it, so it has to follow every size
    // change.
    const auto badgeSize = juce::jmin (72, thumbWidth / 2);
    badge = { thumbWidth - badgeSize - 4, bandHeight + 4, badgeSize, badgeSize };
}

void PromotionChecker::PromoComponent::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    g.fillAll (cardBackground);
    g.setColour (dealsBackground);
    g.fillRect (0, 0, w, bandHeight);

    const auto thumbWidth = getThumbnailColumnWidth (w, h);
    // The same rectangle as textArea in resized(). The text slices add up to 38 + 12 + 52 + 12 +
    // 12 = 126 of its 208 pixels at full height, which keeps them clear of the button row at the
    // bottom.
    auto text = juce::Rectangle<int> (thumbWidth, bandHeight, w - thumbWidth, h - bandHeight);

    g.setColour (lightText);
    g.setFont (boldItalic (36.0f));
    g.drawFittedText (deal.name, text.removeFromTop (juce::jmin (text.getHeight(), 38)), juce::Justification::centred, 1);
    text.removeFromTop (juce::jmin (text.getHeight(), 12));
    g.setFont (boldItalic (24.0f));
    g.drawFittedText (deal.description, text.removeFromTop (juce::jmin (text.getHeight(), 52)), juce::Justification::centred, 2);
    text.removeFromTop (juce::jmin (text.getHeight(), 12));
    g.setFont (juce::Font (12.0f));
    g.drawFittedText ("Valid until: " + deal.getExpiryTime().formatted ("%d %b %Y"),
                      text.removeFromTop (juce::jmin (text.getHeight(), 12)), juce::Justification::centred, 1);

    auto column = juce::Rectangle<int> (0, bandHeight, thumbWidth, h - bandHeight);
    {
        const juce::ScopedLock sl (thumbnailLock);
        // Drawn in the whole column before the price strip is cut from it, so the prices are
        // painted over the lower part of the picture.
        if (thumbnail.isValid())
            g.drawImage (thumbnail, column.reduced (10).toFloat(), juce::RectanglePlacement::centred);
    }

    auto strip = column.removeFromBottom (juce::jmin (column.getHeight(), 38));
    g.setFont (juce::Font (18.0f, juce::Font::bold));
    if (discount > 0)
    {
        // The two prices meet in the middle: the new one is right-aligned up to it, the regular
        // one starts 5 pixels after it.
        const auto half = strip.getWidth() / 2;
        g.setColour (lightText);
        g.drawText (deal.newPrice, strip.getX() + 5, strip.getY(), half - 5, strip.getHeight(), juce::Justification::centredRight);

        const auto regularX = strip.getX() + half + 5;
        const auto regularWidth = juce::roundToInt (g.getCurrentFont().getStringWidthFloat (deal.regularPrice));
        g.setColour (dimmedText);
        g.drawText (deal.regularPrice, regularX, strip.getY(), strip.getRight() - regularX, strip.getHeight(), juce::Justification::centredLeft);
        // Strikes out the regular price with a bar 3 pixels high, as wide as the text but never
        // beyond the strip.
        g.fillRect (regularX, strip.getCentreY() - 1, juce::jmin (regularWidth, strip.getRight() - regularX), 3);

        juce::Path star;
        // The radii are 0.4 and 0.5 of the badge width, so a 72 pixel badge has inner points at
        // 28.8 and outer points at 36, just reaching its edge.
        star.addStar (badge.getCentre().toFloat(), 16, (float) badge.getWidth() * 0.4f, (float) badge.getWidth() * 0.5f);
        g.setColour (juce::Colour (0xffff0000));
        g.fillPath (star);
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font ((float) badge.getWidth() / 3.0f, juce::Font::bold));
        g.drawText ("-" + juce::String (discount) + "%", badge, juce::Justification::centred);
    }
    else
    {
        // DealsComponent makes no card without a discount, so this branch serves cards that are
        // built directly.
        g.setColour (lightText);
        g.drawText (deal.regularPrice, strip, juce::Justification::centred);
    }
}

//==============================================================================
PromotionChecker::DealsComponent::DealsComponent (const juce::Array<PromotionInfo::Deal>& deals, juce::Time now)
{
    setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    holder = std::make_unique<juce::Component>();

    int width = 0, height = 0;
    for (auto& deal : deals)
    {
        if (! deal.isShowable (now))
            continue;
        // The holder's child list owns the card; the cards array keeps plain pointers for layout
        // and access, and must not delete them.
        auto* card = new PromoComponent (deal);
        card->setTopLeftPosition (0, height);
        holder->addAndMakeVisible (card);
        cards.add (card);
        width = juce::jmax (width, card->getWidth());
        height += card->getHeight();
    }

    if (cards.isEmpty())
    {
        // A null holder marks the empty list, and the other methods test for it.
        holder.reset();
        return;
    }
    holder->setSize (width, height);
    for (auto* card : cards)
        card->setSize (width, card->getHeight());
    // The false keeps ownership with this class, since the holder is already held by a unique_ptr.
    setViewedComponent (holder.get(), false);
}

PromotionChecker::DealsComponent::~DealsComponent()
{
    // The viewport lets go of the holder before it is destroyed. The cards are then deleted by
    // hand, because a Component does not delete its children.
    setViewedComponent (nullptr, false);
    if (holder != nullptr)
        holder->deleteAllChildren();
}

void PromotionChecker::DealsComponent::resized()
{
    juce::Viewport::resized();
    if (holder == nullptr)
        return;

    // Room for the scroll bar is always taken off, even while it is hidden, so the content never
    // needs horizontal scrolling. Heights stay as they are; only the card widths follow.
    const auto width = juce::jmax (0, getWidth() - getScrollBarThickness());
    holder->setSize (width, holder->getHeight());
    for (auto* card : cards)
        card->setSize (width, card->getHeight());
}

void PromotionChecker::DealsComponent::paint (juce::Graphics& g) { g.fillAll (dealsBackground); }

void PromotionChecker::DealsComponent::paintOverChildren (juce::Graphics& g)
{
    if (holder == nullptr || ! getVerticalScrollBar().isVisible())
        return;

    const auto shadowHeight = juce::roundToInt (0.6 * 20);
    const auto width = getViewWidth();
    // Draws a fade 12 pixels high, darkest at edgeY and clear at farY. Taking the smaller of the
    // two as the top lets one function serve both ends: at the bottom of a 558 pixel view it
    // covers 546 to 558.
    auto drawShadow = [&] (int edgeY, int farY)
    {
        juce::ColourGradient gradient (juce::Colour (0xd1000000), 0.0f, (float) edgeY,
                                       juce::Colours::transparentBlack, 0.0f, (float) farY, false);
        gradient.addColour (0.4, juce::Colour (0x33000000));
        gradient.addColour (0.6, juce::Colour (0x0d000000));
        g.setGradientFill (gradient);
        g.fillRect (0, juce::jmin (edgeY, farY), width, shadowHeight);
    };

    if (getViewPositionY() > 0)
        drawShadow (0, shadowHeight);
    // A shadow shows that more content lies beyond that edge, so it disappears once the list is
    // scrolled to that end.
    if (getViewPositionY() + getViewHeight() < holder->getHeight())
        drawShadow (getViewHeight(), getViewHeight() - shadowHeight);
}

//==============================================================================
const char* const PromotionChecker::DealsDialog::noOffersText =
    "Currently there are no special offers available. Stay tuned not to miss it in the future.";

PromotionChecker::DealsDialog::DealsDialog (const juce::String& name, const juce::Array<PromotionInfo::Deal>& deals)
    : listName (name)
{
    cancelButton.onClick = [this] { cancel(); };

    dealsList = std::make_unique<DealsComponent> (deals);
    if (dealsList->getNumCards() > 0)
        addAndMakeVisible (*dealsList);
    else
        dealsList.reset();

    addAndMakeVisible (cancelButton);
    // The size is set after the children exist, because resized() lays them out.
    if (dealsList != nullptr)
        setSize (840, 720);
    else
        setSize (720, 240);
}

PromotionChecker::DealsDialog::~DealsDialog() = default;

void PromotionChecker::DealsDialog::cancel() { closeEnclosingDialog (this); }

void PromotionChecker::DealsDialog::resized()
{
    auto area = getLocalBounds().reduced (10);
    // Reset on each layout, since paint() takes an empty header to mean that there is no name to
    // draw.
    header = {};
    if (dealsList != nullptr && listName.isNotEmpty())
        header = area.removeFromTop (juce::jmin (52, area.getHeight()));

    auto strip = area.removeFromBottom (juce::jmin (60, area.getHeight()));
    cancelButton.setBounds (strip.getCentreX() - 40, strip.getY() + 5, 80, 35);

    if (dealsList != nullptr)
    {
        // With a name, the 840 x 720 dialog leaves the list 700 - 52 - 60 - 10 - 20 = 558 pixels
        // of height.
        area.removeFromTop (juce::jmin (10, area.getHeight()));
        area.removeFromBottom (juce::jmin (20, area.getHeight()));
        dealsList->setBounds (area);
    }
}

void PromotionChecker::DealsDialog::paint (juce::Graphics& g)
{
    g.fillAll (dealsBackground);
    g.setColour (lightText);

    if (dealsList != nullptr)
    {
        if (! header.isEmpty())
        {
            auto* fonts = Fonts::getInstance();
            const auto height = (float) header.getHeight() * 0.8f;
            g.setFont (fonts != nullptr ? fonts->getFont (1, height) : juce::Font (height, juce::Font::bold));
            g.drawText (listName, header, juce::Justification::centred, true);
        }
        return;
    }

    g.setFont (juce::Font().withHeight (juce::Font().getHeight() * 1.25f));
    // Ends 10 pixels above the button: at 720 x 240 the button starts at 175, so the text runs
    // from 10 to 165.
    g.drawFittedText (noOffersText, 20, 10, getWidth() - 40, cancelButton.getY() - 20, juce::Justification::centred, 4);
}
} // namespace cmn
