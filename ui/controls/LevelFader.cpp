/*
 * Shows peak levels as bars under a volume thumb, both on one 0..1 scale that ends at 6 dB. A
 * timer tick reads each channel, turns dB into a position, applies the fall and stores the result
 * in the bar's atomics; the OpenGL thread picks it up from there in renderFrame. Ordinary painting
 * adds the bevel, and the fill while no renderer is attached. Bars are created and deleted by the
 * tick as the channel count changes, and each joins and leaves the render manager with its own
 * lifetime.
 */
#include "ui/controls/LevelFader.h"
#include "assets/EmbeddedResources.h"
#include "core/FloatParameter.h"
#include "platform/VectorGraphics.h"
#include "ui/editor/RenderManager.h"
#include "ui/editor/ScaledImageTexture.h"
#include "ui/look/SharedImages.h"

namespace cmn
{
namespace
{
    constexpr float floorDb = -100.0f;
    constexpr float topDb = 6.0f;
}

void fillRectangle (kvb::VectorGraphics& vg, juce::Rectangle<float> area, juce::Colour colour)
{
    vg.beginPath();
    vg.fillColour (colour);
    vg.rect (area.getX(), area.getY(), area.getWidth(), area.getHeight());
    vg.fill();
}

//==============================================================================
LevelFader::VolumeSlider::VolumeSlider()
    : thumb (SharedImages::get (kz_assets::faderThumb)),
      valueBubble (*this, [this] { return getThumbBounds(); }, SliderValueBubble::Side::above)
{
    setSliderStyle (LinearHorizontal);
    setTextBoxStyle (NoTextBox, false, 0, 0);
    setOpaque (false);
    // The value bubble points at the thumb; the framework pop-up points at the slider's middle.
    setPopupDisplayEnabled (false, false, nullptr, 2000);
    setTextValueSuffix (" dB");
    setNumDecimalPlacesToDisplay (0);

    const auto clamp = [] (double, double, double v) { return juce::jlimit (0.0, 1.0, v); };
    // All three conversions only clamp, so the slider's value is the fader position itself;
    // rounding to dB steps is left to snapValue.
    setNormalisableRange ({ 0.0, 1.0, clamp, clamp, clamp });
    setDoubleClickReturnValue (false, 0.0);
    setValue (unityPosition(), juce::dontSendNotification);
}

double LevelFader::VolumeSlider::unityPosition() noexcept
{
    // This is positionForDb (0): (0 - 6) * 0.05 = -0.3, so 0 dB lies at about 0.741 of the travel.
    // It must change together with topDb or the 0.05 factor.
    return std::exp (-0.3);
}

juce::String LevelFader::VolumeSlider::textForPosition (double position)
{
    return kvb::VolumeFaderParameter::textForPosition ((float) position, floorDb, topDb);
}

double LevelFader::VolumeSlider::snapPosition (double position)
{
    return kvb::VolumeFaderParameter::snapPosition (position, floorDb, topDb);
}

juce::String LevelFader::VolumeSlider::getTextFromValue (double position)
{
    return labelPrefix + textForPosition (position);
}

double LevelFader::VolumeSlider::snapValue (double attemptedValue, DragMode)
{
    return snapPosition (attemptedValue);
}

int LevelFader::VolumeSlider::getThumbWidth() const
{
    if (! thumb.isValid() || thumb.getHeight() == 0)
        return 0;
    // Keeps the image's proportions: a 40 x 20 image in a slider 30 high gives a thumb 60 wide.
    return juce::roundToInt ((double) thumb.getWidth() * getHeight() / thumb.getHeight());
}

juce::Rectangle<int> LevelFader::VolumeSlider::getThumbBounds() const
{
    const auto w = getThumbWidth();
    const auto centre = const_cast<VolumeSlider*> (this)->getPositionOfValue (getValue());
    return { juce::roundToInt (centre - (float) w * 0.5f), 0, w, getHeight() };
}

void LevelFader::VolumeSlider::paint (juce::Graphics& g)
{
    // The track is what the bars show.
    if (thumb.isValid())
        g.drawImage (thumb, getThumbBounds().toFloat());
}

void LevelFader::VolumeSlider::mouseDoubleClick (const juce::MouseEvent&)
{
    // A gesture of its own (the double click comes after the release), as a drag is: the host
    // and the undo history see one step.
    const ScopedDragNotification gesture (*this);
    setValue (unityPosition(), juce::sendNotificationSync);
}

//==============================================================================
LevelFader::LevelBar::LevelBar (LevelFader& o) : owner (o)
{
}

LevelFader::LevelBar::~LevelBar()
{
    cancelPendingUpdate();
    if (owner.renderManager != nullptr)
        owner.renderManager->removeRenderer (this);
}

void LevelFader::LevelBar::setLevels (float newLevel, float newOverload) noexcept
{
    // These are two separate stores, so a frame drawn between them can pair the new level with the
    // old overload value.
    level.store (newLevel);
    overload.store (newOverload);
}

void LevelFader::LevelBar::resized()
{
    // The size is copied into atomics so that renderFrame need not ask the component for its
    // bounds from the OpenGL thread.
    width.store ((float) getWidth());
    height.store ((float) getHeight());
}

void LevelFader::LevelBar::rendererAttached (RenderContext&)
{
    texture = std::make_unique<ScaledImageTexture> (owner.getLitBarImage());
    attached.store (true);
    triggerAsyncUpdate(); // the painted fill gives way to the drawn bar
}

void LevelFader::LevelBar::renderFrame (RenderContext& context, juce::Rectangle<int>)
{
    auto* vg = context.vg;
    if (vg == nullptr)
        return;

    const auto w = width.load();
    const auto h = height.load();
    fillRectangle (*vg, { 0.0f, 0.0f, w, h }, owner.getBarBackgroundColour());

    if (texture != nullptr)
    {
        // Readings above 6 dB give positions over 1 and are cut here. One pixel is then taken off:
        // 200 px at level 0.5 lights 99.
        const auto c = juce::jmin (level.load(), 1.0f);
        const auto litWidth = juce::jmax (0.0f, w * c - 1.0f);
        if (litWidth > 0.0f && h > 0.0f)
        {
            vg->save();
            // The image is drawn at full size and clipped, not squeezed, so each part of it keeps
            // its place as the level moves.
            vg->scissor (0.0f, 0.0f, litWidth, h);
            texture->draw (*vg, { 0.0f, 0.0f, w, h }, 1.0f);
            vg->restore();
        }
    }

    // Overload starts at 1 and loses 3 % a tick, so the mark stays for 22 ticks after the last
    // overload, about 0.9 s.
    if (overload.load() > 0.5f)
    {
        const auto mark = juce::jmin (w, 4.0f);
        fillRectangle (*vg, { w - mark, 0.0f, mark, h }, juce::Colour (0xffff0000));
    }
}

void LevelFader::LevelBar::rendererDetached (RenderContext& context)
{
    // The texture can only be released through the vector context, so this comes before the object
    // is dropped.
    if (texture != nullptr && context.vg != nullptr)
        texture->deleteTexture (*context.vg);
    texture.reset();
    attached.store (false);
    triggerAsyncUpdate();
}

void LevelFader::LevelBar::paint (juce::Graphics& g)
{
    const auto k = owner.getBarBackgroundColour();
    // Once attached, the OpenGL drawing supplies the background, and only the bevel is painted.
    if (! attached.load())
        g.fillAll (k);

    const auto w = getWidth(), h = getHeight();
    const auto darker = juce::Colour::fromRGBA ((juce::uint8) (k.getRed() * 2 / 3), (juce::uint8) (k.getGreen() * 2 / 3),
                                                (juce::uint8) (k.getBlue() * 2 / 3), k.getAlpha());
    // Moves a channel one eleventh of the way to white in whole numbers: 0 becomes 24, 255 stays
    // 255.
    const auto lighten = [] (juce::uint8 c) { return (juce::uint8) (255 - (255 - c) * 10 / 11); };
    const auto lighter = juce::Colour::fromRGBA (lighten (k.getRed()), lighten (k.getGreen()), lighten (k.getBlue()), k.getAlpha());

    g.setColour (darker);
    g.fillRect (0, 0, 1, h);
    g.fillRect (0, 0, w, 1);
    g.setColour (lighter);
    g.fillRect (w - 1, 0, 1, h);
    g.fillRect (0, h - 1, w, 1);
}

//==============================================================================
struct LevelFader::UpdateTimer : public juce::Timer
{
    explicit UpdateTimer (LevelFader& f) : fader (f) {}
    void timerCallback() override { fader.update(); }
    LevelFader& fader;
};

LevelFader::LevelFader (RenderManager* manager)
    : renderManager (manager),
      slider (std::make_unique<VolumeSlider>()),
      updateTimer (std::make_unique<UpdateTimer> (*this)),
      litBar (SharedImages::get (kz_assets::levelBarLit))
{
    setOpaque (false);
    // The fader lets clicks through but its children still get them, so the slider stays usable.
    setInterceptsMouseClicks (false, true);
    addAndMakeVisible (*slider);
}

LevelFader::~LevelFader()
{
    // The order matters: the timer goes first so no tick meets a half-destroyed fader, and the
    // bars go while the render manager pointer and lit image they use through their owner still
    // exist.
    updateTimer.reset();
    if (measurer != nullptr)
        measurer->removeClient (this);
    bars.clear();
    slider.reset();
    measurer = nullptr;
}

void LevelFader::stopUpdates()
{
    // The flag must change with the timer, since HorzLevelFader::paint relies on it.
    updateTimer->stopTimer();
    timerRunning = false;
}

void LevelFader::setLevelMeasurer (LevelMeasurer* newMeasurer)
{
    stopUpdates();

    if (measurer != nullptr)
    {
        measurer->removeClient (this);
        clear();
    }

    measurer = newMeasurer;

    if (measurer != nullptr)
    {
        // A measurer already in peak mode is not reset. Bars are not made here but on the first
        // tick.
        if (measurer->getMode() != LevelMeasurer::peak)
        {
            measurer->reset();
            measurer->setMode (LevelMeasurer::peak);
        }
        measurer->addClient (this);
        updateTimer->startTimer (40);
        timerRunning = true;
    }
    else
    {
        bars.clear();
    }

    resized();
}

juce::Rectangle<int> LevelFader::getMeterArea()
{
    return getLocalBounds();
}

float LevelFader::positionForDb (float db) noexcept
{
    // A natural exponential, so a position is not a gain: 6 dB gives 1, -14 dB gives 0.368. At the
    // floor the curve would still give 0.005, hence the cut to 0.
    return db > floorDb ? std::exp ((db - topDb) * 0.05f) : 0.0f;
}

float LevelFader::positionForReading (float db, float measurerFloorDb) noexcept
{
    // With a measurer floor of -60 dB, silence would otherwise light about 3.7 % of the bar.
    return db > measurerFloorDb ? positionForDb (db) : 0.0f;
}

float LevelFader::nextBarPosition (float shown, float reading) noexcept
{
    // Shown 0.5 with reading 0.2 gives 0.485; shown 0.5 with reading 0.49 gives 0.49. Below 0.01
    // the fall ends at 0 instead of creeping on.
    return juce::jmax (reading, shown > 0.01f ? shown * 0.97f : 0.0f);
}

void LevelFader::update()
{
    const auto wanted = juce::jlimit (0, maxBars, getNumChannels());
    bool changed = false;

    while (bars.size() < wanted)
    {
        auto* bar = bars.add (new LevelBar (*this));
        bar->setOpaque (true);
        bar->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (bar);
        // Keeps the bars behind the slider, whose thumb must stay visible over them.
        bar->toBack();
        if (renderManager != nullptr)
            renderManager->addRenderer (bar);
        changed = true;
    }

    while (bars.size() > wanted)
    {
        // The array owns its bars, so this deletes the bar, and its destructor takes it out of the
        // render manager.
        bars.removeLast();
        changed = true;
    }

    for (int i = 0; i < bars.size(); ++i)
    {
        auto* bar = bars.getUnchecked (i);
        // Reading also resets the channel's peak, so it is done once per bar and tick; a second
        // read would miss the peak.
        const auto p = positionForReading (readAndReset (i).level, measurer != nullptr ? measurer->getFloor() : floorDb);

        const auto level = nextBarPosition (bar->getLevel(), p);

        // Position 0.98 corresponds to about 5.6 dB.
        const auto overload = p > 0.98f ? 1.0f : bar->getOverload() * 0.97f;
        bar->setLevels (level, overload);
    }

    if (changed)
        resized();
}

void LevelFader::resized()
{
    const auto area = getMeterArea();
    slider->setBounds (area);

    const auto n = bars.size();
    if (n == 0)
        return;

    const auto t = slider->getThumbWidth();
    // Bars are inset by half a thumb at both ends: an area 200 wide with a 30 px thumb gives bars
    // from 15, 170 wide.
    const auto barArea = juce::Rectangle<float> ((float) area.getX() + (float) t * 0.5f, (float) area.getY() + 3.0f,
                                                 juce::jmax (0.0f, (float) (area.getWidth() - t)),
                                                 juce::jmax (0.0f, (float) (area.getHeight() - 6)));

    // Shares the height among n bars and n + 1 gaps of a quarter bar each. Two bars in 22 px: 22 /
    // 2.75 = 8 per bar and 2 per gap.
    const auto f = barArea.getHeight() / ((float) n + 0.25f * (float) (n + 1));
    auto y = barArea.getY();
    for (auto* bar : bars)
    {
        y = juce::jmin (y + f / 4.0f, barArea.getBottom());
        const auto h = juce::jmin (f, barArea.getBottom() - y);
        bar->setBounds (juce::Rectangle<float> (barArea.getX(), y, barArea.getWidth(), h).toNearestInt());
        y += h;
    }
}
} // namespace cmn
