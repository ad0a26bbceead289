#pragma once

#include "core/LevelMeasurer.h"
#include "ui/controls/SliderValueBubble.h"
#include "ui/editor/IRenderer.h"

namespace kvb
{
class VectorGraphics;
}

namespace cmn
{
class RenderManager;
class ScaledImageTexture;

/** Fills a rectangle with a solid colour through the vector layer. */
void fillRectangle (kvb::VectorGraphics& vg, juce::Rectangle<float> area, juce::Colour colour);

/** A horizontal level meter with a volume slider lying over it: one bar per measured channel
    (at most two, stacked), fed by a LevelMeasurer, drawn on the OpenGL thread through the
    render manager; the slider sets a fader-position parameter such as "in_level". */
class LevelFader : public juce::Component,
                   public LevelMeasurer::Client,
                   public IRenderer
{
public:
    /** The volume slider: a fader position 0..1 (6 dB at the top), drawn as its thumb only. */
    class VolumeSlider : public juce::Slider
    {
    public:
        VolumeSlider();

        /** "0 dB" within 0.1 dB of it, "-inf" at the bottom, else a signed value with one decimal and " dB". */
        juce::String getTextFromValue (double position) override;
        /** Rounds to 0.1 dB; within 0.15 dB of 0 dB it is exactly 0 dB; at -100 dB or below it is 0. */
        double snapValue (double attemptedValue, DragMode) override;

        /** The thumb: as high as the slider, as wide as the thumb image at that height. */
        int getThumbWidth() const;
        /** The thumb's rectangle, centred on the pixel position of the current value. */
        juce::Rectangle<int> getThumbBounds() const;

        /** The position of 0 dB. */
        static double unityPosition() noexcept;
        static juce::String textForPosition (double position);
        static double snapPosition (double position);

        void paint (juce::Graphics&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;

        /** Put before the value text ("Inp: " gives "Inp: -3.0 dB"). */
        juce::String labelPrefix;

        /** The value shown above the thumb while the slider is dragged, hovered or wheeled. */
        const SliderValueBubble& getValueBubble() const noexcept { return valueBubble; }

    private:
        juce::Image thumb;
        SliderValueBubble valueBubble;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VolumeSlider)
    };

    /** One channel's bar: a dark track with the lit-bar image shown up to the level and a red
        mark while overloaded. Drawn on the OpenGL thread; painted with a bevel on top. */
    class LevelBar : public juce::Component,
                     public IRenderer,
                     private juce::AsyncUpdater
    {
    public:
        explicit LevelBar (LevelFader& owner);
        /** Leaves the render manager first. */
        ~LevelBar() override;

        float getLevel() const noexcept { return level.load(); }
        float getOverload() const noexcept { return overload.load(); }
        void setLevels (float newLevel, float newOverload) noexcept;
        bool isAttached() const noexcept { return attached.load(); }

        void rendererAttached (RenderContext&) override;
        void renderFrame (RenderContext&, juce::Rectangle<int> area) override;
        void rendererDetached (RenderContext&) override;

        void paint (juce::Graphics&) override;
        void resized() override;

    private:
        void handleAsyncUpdate() override { repaint(); }

        LevelFader& owner;
        std::atomic<float> level { 0.0f }, overload { 0.0f };
        std::atomic<float> width { 0.0f }, height { 0.0f }; // read on the OpenGL thread
        std::unique_ptr<ScaledImageTexture> texture;         // OpenGL thread
        std::atomic<bool> attached { false };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelBar)
    };

    /** Bars register with the render manager; without one they are only painted. */
    explicit LevelFader (RenderManager* renderManager);
    ~LevelFader() override;

    /** Attaches a measurer (or none): resets it to peak mode when needed, registers as its
        client and starts the 40 ms update; none deletes the bars. */
    void setLevelMeasurer (LevelMeasurer* newMeasurer);
    LevelMeasurer* getLevelMeasurer() const noexcept { return measurer.get(); }

    /** The rectangle that holds slider and bars. */
    virtual juce::Rectangle<int> getMeterArea();

    /** The 40 ms update: bars follow the channel count (at most two), each reads and resets its
        channel, rises to a new peak at once, falls by 3 % a tick, and marks overload above 0.98. */
    void update();

    VolumeSlider& getSlider() noexcept { return *slider; }
    int getNumBars() const noexcept { return bars.size(); }
    LevelBar* getBar (int index) const noexcept { return bars[index]; }
    bool isUpdateRunning() const noexcept { return timerRunning; }

    juce::Colour getBarBackgroundColour() const noexcept { return barBackground; }
    const juce::Image& getLitBarImage() const noexcept { return litBar; }

    /** Position of a level in dB: 6 dB at 1, 0 at -100 dB or below. */
    static float positionForDb (float db) noexcept;
    /** Position of a measurer's reading: 0 at or below the measurer's floor, which is what it
        reads at digital silence, else positionForDb. */
    static float positionForReading (float db, float measurerFloorDb) noexcept;
    /** A bar's next position: the reading when higher, else 3 % lower a tick (0 below 0.01),
        but never below the reading, so a steady level stays put instead of falling and jumping
        back on every other tick. */
    static float nextBarPosition (float shown, float reading) noexcept;

    void resized() override;

    // Draws nothing itself: its bars do.
    void rendererAttached (RenderContext&) override {}
    void renderFrame (RenderContext&, juce::Rectangle<int>) override {}
    void rendererDetached (RenderContext&) override {}

protected:
    void stopUpdates();

    RenderManager* renderManager;
    LevelMeasurer::Ptr measurer;
    int maxBars = 2;
    juce::Colour barBackground { 0xff000000 };
    std::unique_ptr<VolumeSlider> slider;
    bool timerRunning = false;

private:
    struct UpdateTimer;
    std::unique_ptr<juce::Timer> updateTimer;
    juce::OwnedArray<LevelBar> bars;
    juce::Image litBar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelFader)
};
} // namespace cmn
