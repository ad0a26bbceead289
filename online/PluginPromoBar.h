#pragma once

#include "ui/controls/DismissButton.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <optional>

namespace cmn
{
class SettingsFile;

/** A 400 x 60 strip along the editor's bottom edge that shows one clickable banner at a time
    and moves on every 5000 ms; a banner fades in over 1500 ms the first time it is shown and
    appears at once in later rounds while the outgoing one fades out. Its dismiss button
    removes the bar for the rest of the editor's life. */
class PluginPromoBar : public juce::Component,
                       private juce::Timer,
                       private juce::ChangeListener
{
public:
    /** One banner: its image (kept as decoded) and the page a click opens. */
    class PromoComponent : public juce::Component
    {
    public:
        PromoComponent (PluginPromoBar& bar, int imageResourceId, const juce::String& pageAddress);

        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;

        const juce::String& getPageAddress() const noexcept { return pageAddress; }
        const juce::Image& getImage() const noexcept { return image; }

        /** Where an image of that size is drawn in a component of that size: fitted keeping
            its aspect ratio, centred, rounded to whole pixels. */
        static juce::Rectangle<int> getFittedBounds (int imageWidth, int imageHeight, int width, int height);

    private:
        PluginPromoBar& bar;
        const juce::Image image;
        juce::Image scaledImage;
        const juce::String pageAddress;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PromoComponent)
    };

    /** Builds the seven banners with the first one on show and starts the rotation. */
    PluginPromoBar();
    ~PluginPromoBar() override;

    /** Called, from a posted call that finds the bar still alive, after the dismiss button was
        clicked; the owner removes and deletes the bar there. */
    std::function<void()> onDismiss;

    /** The promotions rule: true when the settings' "pb" time stamp (milliseconds since 1970)
        is at least 12 hours before now; "pb" then becomes now. Without a usable "pb" (missing,
        not a finite number, beyond 64 bits) there is no bar and nothing is written. */
    static bool takeShowDecision (SettingsFile& settings, juce::int64 nowMs);

    /** A bar when the rule says so, else nullptr. */
    static std::unique_ptr<PluginPromoBar> createIfDue (SettingsFile& settings,
                                                        juce::int64 nowMs = juce::Time::currentTimeMillis());

    /** "pb" as a whole number of milliseconds; none when absent or not a finite number. */
    static std::optional<juce::int64> readTimeStamp (const juce::var& value);

    /** Moves to the next banner (what the timer does every 5000 ms). */
    void showNextBanner();

    int getNumBanners() const noexcept { return items.size(); }
    PromoComponent* getBanner (int index) const noexcept { return items[index]; }
    int getCurrentIndex() const noexcept { return items.indexOf (current); }
    int getNextIndex() const noexcept { return items.indexOf (next); }
    DismissButton& getDismissButton() noexcept { return dismissButton; }
    juce::ComponentAnimator& getAnimator() noexcept { return animator; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void makeNextCurrent();
    void completeFades();

    DismissButton dismissButton;
    juce::OwnedArray<PromoComponent> items;
    PromoComponent* current = nullptr;
    PromoComponent* next = nullptr;
    juce::ComponentAnimator animator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginPromoBar)
};
} // namespace cmn
