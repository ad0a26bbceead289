/*
 * Decides from a stored time stamp whether a promotion strip is due, then rotates clickable
 * banners in it. Each timer tick calls showNextBanner(), which picks the next banner and starts
 * the fades; makeNextCurrent() completes the switch, either on the animator's change message or at
 * once when nothing is animating. The pointers current and next carry this state: next is set only
 * while a switch is under way, and completeFades() ends such a switch early. All of this runs on
 * the message thread.
 */
#include "online/PluginPromoBar.h"
#include "app/settings/SettingsFile.h"
#include "online/OnlineEndpoints.h"
#include "ui/editor/DesktopOpener.h"
#include "ui/look/BinResManager.h"
#include "ui/look/ColourTable.h"
#include "ui/look/ImageResize.h"

#include <cmath>
#include <cstdlib>

namespace cmn
{
namespace
{
// Longer than a fade, so a switch has normally finished before the next tick.
constexpr int rotationPeriodMs = 5000;
constexpr int fadeMs = 1500;
constexpr double minimumAgeHours = 12.0;

struct BannerEntry
{
    int imageResourceId;
    const char* page; // under the maker's web root
};

// The maker-wide banners (728 x 90 PNG images) and the pages they lead to.
constexpr BannerEntry banners[] = {
    { 64034, "products/zembrik/" },
    { 64035, "products/zembrik/themes/" },
    { 64036, "products/zembrik/oversampling/" },
    { 64037, "products/zembrik/presets/" },
    { 64038, "products/zembrik/ab-compare/" },
    { 64039, "products/zembrik/standalone/" },
    { 64040, "" },
};
} // namespace

//==============================================================================
PluginPromoBar::PromoComponent::PromoComponent (PluginPromoBar& owner, int imageResourceId, const juce::String& address)
    : bar (owner), image (BinResManager::loadImage (imageResourceId)), pageAddress (address)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

// A 728 x 90 image in a 400 x 60 component would be 485 wide at full height, so the width limits
// it: 400 wide, 90 * 400 / 728 = 49 high, placed at x 0, y 5.
juce::Rectangle<int> PluginPromoBar::PromoComponent::getFittedBounds (int imageWidth, int imageHeight, int w, int h)
{
    // Avoids a division by zero; paint() draws nothing for an empty area.
    if (imageWidth <= 0 || imageHeight <= 0)
        return {};

    auto fittedWidth = (double) imageWidth * h / imageHeight;
    auto fittedHeight = (double) h;
    if (fittedWidth > w)
    {
        fittedWidth = w;
        fittedHeight = (double) imageHeight * w / imageWidth;
    }
    return { juce::roundToInt ((w - fittedWidth) / 2.0), juce::roundToInt ((h - fittedHeight) / 2.0),
             juce::roundToInt (fittedWidth), juce::roundToInt (fittedHeight) };
}

void PluginPromoBar::PromoComponent::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto background = findColour ((int) ThemeColourId::toolbarBackground);
    g.fillAll (background);
    g.setColour (background.contrasting (0.1f));
    g.fillRect (0, 0, w, juce::jmin (h, 1));

    if (! image.isValid() || image.getWidth() <= 0 || image.getHeight() <= 0)
        return;

    const auto area = getFittedBounds (image.getWidth(), image.getHeight(), w, h);
    if (area.isEmpty())
        return;

    // The decoded banner stays as it is; only the copy for the current size is resampled.
    if (! scaledImage.isValid() || scaledImage.getWidth() != area.getWidth() || scaledImage.getHeight() != area.getHeight())
        scaledImage = area.getWidth() == image.getWidth() && area.getHeight() == image.getHeight()
                        ? image
                        : resizeImageHighQuality (image, area.getWidth(), area.getHeight());

    // The copy already has the area's size, so stretching to fit doesn't distort it.
    g.drawImage (scaledImage, area.toFloat(), juce::RectanglePlacement::stretchToFit);
}

void PluginPromoBar::PromoComponent::mouseDown (const juce::MouseEvent&)
{
    DesktopOpener::openUrl (*this, pageAddress);
}

//==============================================================================
PluginPromoBar::PluginPromoBar()
{
    const auto endpoints = OnlineEndpoints::getCurrent();
    for (const auto& entry : banners)
    {
        auto* banner = items.add (new PromoComponent (*this, entry.imageResourceId, endpoints.join (entry.page)));
        // The banner just added is counted, so a size of 1 marks the first one. It starts opaque;
        // the others start transparent, which makes showNextBanner() fade them in.
        banner->setAlpha (items.size() == 1 ? 1.0f : 0.0f);
        addChildComponent (banner);
    }

    dismissButton.setTooltip ("Dismiss");
    // Keeps the button above the banners, which are brought to the front on their turn.
    dismissButton.setAlwaysOnTop (true);
    dismissButton.onClick = [this]
    {
        // Posted rather than called directly, because the owner deletes the bar in the callback,
        // and with it the button whose click is still being handled. The SafePointer covers a bar
        // that is gone before the message arrives.
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<PluginPromoBar> (this)]
                                         {
                                             // A copy: the owner deletes the bar, and its callback with it.
                                             if (auto callback = safe != nullptr ? safe->onDismiss : nullptr)
                                                 callback();
                                         });
    };
    addAndMakeVisible (dismissButton);

    animator.addChangeListener (this);
    current = items.getFirst();
    if (current != nullptr)
        current->setVisible (true);

    setOpaque (true);
    // Calls resized(), which lays out the current banner and the button, so both must be set up by
    // now.
    setSize (400, 60);
    startTimer (rotationPeriodMs);
}

PluginPromoBar::~PluginPromoBar()
{
    // Detached first, so that cancelling the animations can't call back into a bar that is being
    // destroyed.
    animator.removeChangeListener (this);
    animator.cancelAllAnimations (false);
    stopTimer();
}

std::optional<juce::int64> PluginPromoBar::readTimeStamp (const juce::var& value)
{
    double number = 0.0;
    if (value.isDouble() || value.isInt() || value.isInt64())
    {
        number = (double) value;
    }
    else if (value.isString())
    {
        const auto text = value.toString().trim();
        const auto* start = text.toRawUTF8();
        char* end = nullptr;
        // The whole text has to be a number: "12.7" passes and is later cut to 12, while "12abc"
        // leaves a rest and is refused. Words such as "inf" also parse here, which the finite test
        // below catches.
        number = std::strtod (start, &end);
        if (text.isEmpty() || end == start || *end != 0)
            return std::nullopt;
    }
    else
    {
        return std::nullopt;
    }

    // Cutting a value outside the 64-bit range (or not finite) to an integer is undefined.
    if (! std::isfinite (number) || std::abs (number) >= 9.0e18)
        return std::nullopt;
    return (juce::int64) number;
}

bool PluginPromoBar::takeShowDecision (SettingsFile& settings, juce::int64 nowMs)
{
    // Without a usable stamp there is no bar, and no stamp is written: only showing the bar
    // writes one.
    const auto stored = readTimeStamp (settings.getProperty ("pb"));
    if (! stored)
        return false;

    // 86,400,000 ms make 24 hours and pass; 36,000,000 ms make 10 and don't. A stamp in the future
    // gives a negative age and is refused too. The 9.0e18 limit on the stamp leaves room for this
    // subtraction with ordinary clock values.
    if ((double) (nowMs - *stored) * 0.001 / 3600.0 < minimumAgeHours)
        return false;

    // Written as part of the decision, so asking again right away gives false; call this only when
    // the bar will really be shown.
    settings.setProperty ("pb", (double) nowMs);
    return true;
}

std::unique_ptr<PluginPromoBar> PluginPromoBar::createIfDue (SettingsFile& settings, juce::int64 nowMs)
{
    return takeShowDecision (settings, nowMs) ? std::make_unique<PluginPromoBar>() : nullptr;
}

void PluginPromoBar::timerCallback() { showNextBanner(); }

void PluginPromoBar::completeFades()
{
    // The animator tells of the cancel only later; the banner that was fading in is current now.
    animator.cancelAllAnimations (true);
    makeNextCurrent();
}

void PluginPromoBar::showNextBanner()
{
    completeFades();
    if (items.isEmpty())
        return;

    const auto currentIndex = items.indexOf (current);
    // Wraps around: with seven banners, index 6 is followed by 7 % 7 = 0.
    next = items[currentIndex < 0 ? 0 : (currentIndex + 1) % items.size()];

    // Hidden banners are not laid out by resized(), so one may still have an old size when its
    // turn comes.
    next->setBounds (getLocalBounds());
    next->setVisible (true);
    next->toFront (false);
    dismissButton.toFront (false);

    if (next->getAlpha() < 1.0f)
    {
        next->setAlpha (0.0f);
        next->setVisible (true);
        // No proxy image is used, so the banner itself fades in and can be clicked meanwhile.
        animator.animateComponent (next, next->getBounds(), 1.0f, fadeMs, false, 1.0, 1.0);
    }

    // With a single banner, next and current are the same, and fading it out would hide the only
    // one.
    if (current != nullptr && current != next && current->isShowing())
        animator.fadeOut (current, fadeMs);

    // With nothing fading (the bar is not on screen, or a later round) no change message
    // will come, so the next banner takes over at once instead of the rotation stalling.
    if (! animator.isAnimating())
        makeNextCurrent();
}

void PluginPromoBar::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Change messages arrive late and also when an animation starts, so one that comes during a
    // running fade is ignored.
    if (source == &animator && ! animator.isAnimating())
        makeNextCurrent();
}

// May be called more than once for a switch: the first call clears next, and later ones return at
// once.
void PluginPromoBar::makeNextCurrent()
{
    if (next == nullptr)
        return;
    if (current != nullptr && current != next)
        current->setVisible (false);
    current = next;
    next = nullptr;
}

void PluginPromoBar::resized()
{
    // Fades are ended before the new bounds are set, as a running one would put its banner back at
    // the old bounds.
    completeFades();
    for (auto* banner : { current, next })
        if (banner != nullptr)
            banner->setBounds (getLocalBounds());
    dismissButton.setBounds (getWidth() - 30, 2, 28, 28);
}

void PluginPromoBar::paint (juce::Graphics& g)
{
    // The bar is declared opaque, so it must fill its whole area, which also shows through a
    // half-faded banner.
    g.fillAll (findColour ((int) ThemeColourId::toolbarBackground));
}
} // namespace cmn
