#pragma once

#include "core/FlaggedAsyncUpdater.h"
#include "core/LevelMeasurer.h"
#include "ui/controls/SliderValueBubble.h"
#include "ui/editor/PluginControlPanel.h"
#include "ui/editor/WindowDragger.h"

#include "core/FlaggedParameterAttachment.h"
#include <juce_audio_processors/juce_audio_processors.h>

namespace cmn
{
class CPUMeter;
class DryWetControl;
class InputSelector;
class OsControl;

/** The compact view's control panel: on its artwork, vertical input and output level meters
    with volume faders beside them, an image bypass button, a place for the product's own
    parameter panel, and a strip along the bottom with the input selector, the dry/wet and
    oversampling buttons and the CPU meter. In the standalone program a left drag on it moves
    the window while the framework draws the window frame itself. */
class PluginControlPanelCompact : public PluginControlPanel,
                                  public juce::Slider::Listener,
                                  public juce::AudioProcessorValueTreeState::Listener,
                                  private FlaggedAsyncUpdater
{
public:
    /** A vertical level meter: one bar per channel (at most two) under a glass overlay, fed by
        a level measurer every 40 ms. */
    class LevelMeter : public juce::Component,
                       public LevelMeasurer::Client,
                       private juce::Timer
    {
    public:
        /** One channel's bar: the lit image up to the level, a red mark while clipping. */
        class LevelBar : public juce::Component
        {
        public:
            explicit LevelBar (LevelMeter& meterToFollow);

            /** The meter position shown, exp((dB - 6) x 0.05). */
            std::atomic<float> level { 0.0f };
            /** 1 after a clip, falling by 3 % a tick; the mark shows above 0.5. */
            std::atomic<float> clip { 0.0f };

            /** How often the meter asked this bar to repaint. */
            int getRepaintRequests() const noexcept { return repaintRequests; }
            void requestRepaint();

            void paint (juce::Graphics&) override;

        private:
            LevelMeter& meter;
            juce::Image scaledBar;
            int repaintRequests = 0;

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelBar)
        };

        LevelMeter (PluginControlPanelCompact* owner, LevelMeasurer* measurer, juce::Rectangle<double> relativeBounds);
        ~LevelMeter() override;

        /** The 40 ms work: bars follow the channel count, read and reset their channel, rise at
            once, fall by 3 % a tick and mark clipping above position 0.98. */
        void update();

        int getNumBars() const noexcept { return bars.size(); }
        LevelBar* getBar (int index) const noexcept { return bars[index]; }
        LevelMeasurer* getLevelMeasurer() const noexcept { return measurer.get(); }
        const juce::Image& getBarImage() const noexcept { return barImage; }

        /** Where the meter sits, as fractions of the panel's size. */
        juce::Rectangle<double> relativeBounds;

        const juce::Colour backgroundColour { 0xff171717 };
        const juce::Colour barBackgroundColour { 0xff1c2126 };

        void resized() override;
        void paint (juce::Graphics&) override;
        void paintOverChildren (juce::Graphics&) override;

    private:
        void timerCallback() override { update(); }

        PluginControlPanelCompact* owner;
        LevelMeasurer::Ptr measurer;
        juce::Image overlayImage, scaledOverlay;
        juce::Image barImage;
        const bool horizontal = false;
        const int maxBars = 2;
        juce::OwnedArray<LevelBar> bars;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
    };

    /** A vertical fader for "in_level" or "out_level", drawn as its thumb only: the artwork
        behind shows the slot. */
    class VolumeSlider : public juce::Slider
    {
    public:
        static constexpr float minLevelDb = -96.0f;
        static constexpr float maxLevelDb = 6.0f;

        VolumeSlider (PluginControlPanelCompact* owner, bool isInput, juce::Rectangle<double> relativeBounds);
        ~VolumeSlider() override;

        /** "0 dB" within 0.1 dB of it, "-inf" at -96 dB or below, else a signed value with one
            decimal and " dB". */
        juce::String getTextFromValue (double value) override;
        /** Rounds to 0.1 dB; within 0.15 dB of 0 dB it is exactly 0 dB; at -96 dB or below it is 0. */
        double snapValue (double attemptedValue, DragMode) override;

        /** The thumb's rectangle for the current value. */
        juce::Rectangle<float> getThumbBounds() const;
        float getThumbScale() const noexcept { return thumbScale; }
        bool isAttached() const noexcept { return attachment != nullptr; }
        /** The value shown above the thumb while the fader is dragged, hovered or wheeled. */
        const SliderValueBubble& getValueBubble() const noexcept { return valueBubble; }

        /** Where the fader sits, as fractions of the panel's size. */
        juce::Rectangle<double> relativeBounds;

        /** A press on the thumb grabs it where it was pressed and changes nothing; a press
            elsewhere on the fader puts the thumb's centre there. */
        void mouseDown (const juce::MouseEvent&) override;
        /** The thumb follows the mouse, keeping the place where it was grabbed under it. */
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;
        void resized() override;
        void paint (juce::Graphics&) override;

    private:
        /** The thumb's centre y for a proportion of the slider length (0 at the bottom). */
        float thumbCentreFor (double proportion) const;
        /** The event moved to where the framework's slider puts the value whose thumb centre lies
            at the event's y less the grab offset. */
        juce::MouseEvent toSliderPosition (const juce::MouseEvent&);

        PluginControlPanelCompact* owner;
        float thumbScale = 1.0f;
        float grabOffset = 0.0f;
        bool heldStill = false;
        juce::Image thumbImage, scaledThumb;
        std::unique_ptr<FlaggedParameterAttachment::SliderAttachment> attachment;
        SliderValueBubble valueBubble;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VolumeSlider)
    };

    /** The image bypass button: the upper frame while processing, the lower one while bypassed. */
    class BypassButton : public juce::Button
    {
    public:
        BypassButton (PluginControlPanelCompact* owner, juce::Rectangle<double> relativeBounds);
        ~BypassButton() override;

        bool isAttached() const noexcept { return attachment != nullptr; }

        /** Where the button sits, as fractions of the panel's size. */
        juce::Rectangle<double> relativeBounds;

        void paintButton (juce::Graphics&, bool isHighlighted, bool isDown) override;

    private:
        PluginControlPanelCompact* owner;
        juce::Image image, scaledImage;
        std::unique_ptr<FlaggedParameterAttachment::ButtonAttachment> attachment;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BypassButton)
    };

    /** A negative image id takes the framework's own background (2660 x 605). */
    PluginControlPanelCompact (PluginEditor* editor, int imageId, float scale);
    ~PluginControlPanelCompact() override;

    //==============================================================================
    /** Repaints the whole panel. */
    virtual void repaintAll();
    /** Called once per ranged parameter of the processor; true when it made a control. The
        framework makes none. */
    virtual bool addParameterControl (juce::RangedAudioParameter& parameter, juce::Colour accent, float size);

    void createControls() override;
    void showContextMenu() override {}
    bool wantsStatusBar() override { return false; }

    //==============================================================================
    LevelMeter& getInputMeter() noexcept { return *inputMeter; }
    LevelMeter& getOutputMeter() noexcept { return *outputMeter; }
    VolumeSlider& getInputFader() noexcept { return *inputFader; }
    VolumeSlider& getOutputFader() noexcept { return *outputFader; }
    BypassButton& getBypassButton() noexcept { return *bypassButton; }
    InputSelector& getInputSelector() noexcept { return *inputSelector; }
    CPUMeter& getCPUMeter() noexcept { return *cpuMeter; }
    DryWetControl& getDryWetControl() noexcept { return *dryWet; }
    OsControl& getOsControl() noexcept { return *osControl; }
    PluginControlPanel* getEmbeddedPanel() const noexcept { return embeddedPanel.get(); }
    juce::Rectangle<int> getEmbeddedArea() const noexcept { return embeddedArea; }
    const WindowDragger& getWindowDragger() const noexcept { return windowDragger; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    void sliderValueChanged (juce::Slider*) override { repaintAll(); }
    void sliderDragStarted (juce::Slider*) override {}
    void sliderDragEnded (juce::Slider*) override {}
    /** Any thread: a change of "bypass" repaints the panel from the message thread. */
    void parameterChanged (const juce::String& parameterId, float newValue) override;

protected:
    /** Replaces the embedded parameter panel (the previous one is deleted). */
    void setEmbeddedPanel (std::unique_ptr<PluginControlPanel> panel);

    std::unique_ptr<LevelMeter> inputMeter;
    std::unique_ptr<VolumeSlider> inputFader;
    std::unique_ptr<LevelMeter> outputMeter;
    std::unique_ptr<VolumeSlider> outputFader;
    std::unique_ptr<BypassButton> bypassButton;
    std::unique_ptr<InputSelector> inputSelector;
    std::unique_ptr<CPUMeter> cpuMeter;
    std::unique_ptr<DryWetControl> dryWet;
    std::unique_ptr<OsControl> osControl;

private:
    void handleAsyncUpdate() override;
    juce::ResizableWindow* findStandaloneWindow() const;
    bool nativeWindowFrame() const;

    std::unique_ptr<PluginControlPanel> embeddedPanel;
    juce::Rectangle<int> embeddedArea;
    WindowDragger windowDragger;
    std::atomic<bool> bypassChanged { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginControlPanelCompact)
};
} // namespace cmn
