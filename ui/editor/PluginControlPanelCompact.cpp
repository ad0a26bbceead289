/*
 * Draws and drives the compact control panel: level meters, volume faders, a bypass button and a
 * bottom strip laid over one artwork. The constructor builds the children against the editor's
 * processor. createControls() then builds the controls of an embedded panel and runs the layout,
 * which places some children by fractions of the panel and the strip in fixed pixels. Levels flow
 * from a measurer through the meter's 40 ms update() into its bars, while the faders and the
 * button reach their parameters through attachments. A bypass change may arrive on any thread, so
 * it only sets an atomic flag, and the repaint follows on the message thread. In the standalone
 * program a plain left press goes to the window dragger first and to the base class's gestures
 * otherwise.
 */
#include "ui/editor/PluginControlPanelCompact.h"
#include "app/settings/SettingsFile.h"
#include "assets/EmbeddedResources.h"
#include "core/AppAdapterImpl.h"
#include "core/FloatParameter.h"
#include "core/PluginProcessor.h"
#include "ui/controls/DryWetControl.h"
#include "ui/controls/InputSelector.h"
#include "ui/controls/LevelFader.h"
#include "ui/controls/OsControl.h"
#include "ui/editor/CPUMeter.h"
#include "ui/editor/PluginEditor.h"
#include "ui/look/BinResManager.h"
#include "ui/look/ImageResize.h"
#include "ui/look/SharedImages.h"

#include <cmath>

namespace cmn
{
namespace
{
    const juce::String bypassId { "bypass" };

    /** A compiled-in image, shared, with an alpha channel as the drawing code expects. */
    juce::Image sharedImage (const kz_assets::Blob& blob)
    {
        return SharedImages::get (blob).convertedToFormat (juce::Image::ARGB);
    }

    /** Fader position of a level in dB, 1 at the top (+6 dB). */
    double faderPosition (double db)
    {
        // Gives exp(0) = 1 at +6 dB, exp(-0.3) = 0.741 at 0 dB and exp(-5.1) = 0.006 at -96 dB.
        // The curve never reaches 0, so position 0, the fader's silent end, has no dB value here
        // and comes from the snapping instead.
        return std::exp ((db - PluginControlPanelCompact::VolumeSlider::maxLevelDb) * 0.05);
    }
}

//==============================================================================
PluginControlPanelCompact::LevelMeter::LevelBar::LevelBar (LevelMeter& meterToFollow) : meter (meterToFollow)
{
    // Opaque holds because paint() fills the whole bar first. Clicks fall through the bar, and
    // through the meter, which is set up the same way, so a press there reaches the panel and can
    // still drag the window.
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
}

void PluginControlPanelCompact::LevelMeter::LevelBar::requestRepaint()
{
    ++repaintRequests;
    repaint();
}

void PluginControlPanelCompact::LevelMeter::LevelBar::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    // The level is read once and capped at 1, so one paint works from one value even if update()
    // stores another meanwhile. With h = 200 and a level of 0.74 the lit part starts at y = 52 and
    // runs to the bottom.
    const auto d = juce::jmin (level.load(), 1.0f);
    g.fillAll (meter.barBackgroundColour);

    const auto top = juce::jmin ((float) h, (float) h - (float) h * d);
    const auto lit = juce::Rectangle<float>::leftTopRightBottom (0.0f, top, (float) w, (float) h).toNearestInt();
    if (! lit.isEmpty())
    {
        // The image is fitted to the whole bar, not to the lit part, and the clip region then
        // uncovers its lower portion. A rising level therefore reveals more of the image instead
        // of stretching it.
        const auto& image = resizedCopyCached (meter.getBarImage(), scaledBar, w, h);
        if (image.isValid())
        {
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (lit);
            g.drawImageAt (image, 0, 0);
        }
    }

    // Drawn last so the mark covers the lit image: the top four rows, or fewer when the bar is
    // lower than that.
    if (clip.load() > 0.5f)
    {
        g.setColour (juce::Colour (0xffff0000));
        g.fillRect (0, 0, w, juce::jmin (h, 4));
    }
}

//==============================================================================
PluginControlPanelCompact::LevelMeter::LevelMeter (PluginControlPanelCompact* ownerToUse, LevelMeasurer* levelSource,
                                                   juce::Rectangle<double> relative)
    : relativeBounds (relative),
      owner (ownerToUse),
      measurer (levelSource),
      overlayImage (sharedImage (kz_assets::compactMeterOverlay)),
      barImage (sharedImage (kz_assets::compactMeterBar))
{
    setOpaque (true);
    setInterceptsMouseClicks (false, false);

    // Without a measurer the meter registers nowhere and the timer still runs, but update() then
    // keeps the bar count at zero.
    if (measurer != nullptr)
        measurer->addClient (this);
    startTimer (40);
}

PluginControlPanelCompact::LevelMeter::~LevelMeter()
{
    // The timer stops first so that no tick meets a half-dismantled meter, and the meter leaves
    // the measurer's clients while its pointer is still held.
    stopTimer();
    if (measurer != nullptr)
        measurer->removeClient (this);
    bars.clear();
    overlayImage = {};
    scaledOverlay = {};
    barImage = {};
    measurer = nullptr;
}

void PluginControlPanelCompact::LevelMeter::update()
{
    // A missing measurer gives zero bars, which is also what keeps the loop below from using a
    // null pointer. With more than two channels only the first two are shown.
    const auto wanted = measurer != nullptr ? juce::jlimit (0, maxBars, getNumChannels()) : 0;
    const auto countChanged = bars.size() != wanted;

    while (bars.size() < wanted)
        addAndMakeVisible (bars.add (new LevelBar (*this)));
    while (bars.size() > wanted)
        bars.removeLast();

    for (int i = 0; i < bars.size(); ++i)
    {
        auto* bar = bars.getUnchecked (i);
        // The floor sets the bar position that silence maps to, so it has to come from the same
        // measurer as the reading.
        const auto position = LevelFader::positionForReading (readAndReset (i).level, measurer->getFloor());

        // A steady level, silence's floor included, stays put: a fall and jump back at every
        // tick repainted the bars 25 times a second with nothing moving.
        const auto current = bar->level.load();
        // Computed from the stored level, not from the last painted one, so the fall continues
        // through ticks that cause no repaint.
        const auto next = LevelFader::nextBarPosition (current, position);

        const auto oldClip = bar->clip.load();
        // A reading above 0.98, about 5.6 dB on this scale, sets the mark to 1. After that it
        // shrinks by 3 % a tick: 0.97 to the power 22 is 0.512 and to the power 23 is 0.496, so
        // the mark goes out after 23 ticks, roughly 0.9 s.
        const auto newClip = position > 0.98f ? 1.0f : oldClip * 0.97f;
        bar->clip.store (newClip);

        // The clip mark counts as much as the level: it must vanish when it falls below 0.5.
        const auto levelMoved = juce::roundToInt (next * 100.0f) != juce::roundToInt (current * 100.0f);
        const auto markChanged = (newClip > 0.5f) != (oldClip > 0.5f);
        // Stored even when nothing is repainted. A step from 0.742 to 0.738 stays at 74 hundredths
        // and is skipped, but the next step below 0.735 is compared with the stored value and does
        // repaint, so slow falls are not lost.
        bar->level.store (next);
        if (levelMoved || markChanged)
            bar->requestRepaint();
    }

    // Newly added bars have empty bounds until they are laid out, and the meter's own size has not
    // changed, so the layout is called directly.
    if (countChanged)
        resized();
}

void PluginControlPanelCompact::LevelMeter::resized()
{
    const auto n = bars.size();
    // Guards the division below, since a meter has no bars before its first update.
    if (n == 0)
        return;

    // Integer columns leave the odd pixel unused at the right. A width of 31 with two bars gives
    // columns of 15, and the margins of 2 on each side leave bars 11 wide at x = 2 and x = 17.
    const auto column = getWidth() / n;
    auto remaining = getWidth();
    auto x = 0;
    for (auto* bar : bars)
    {
        const auto w = juce::jmin (remaining, column);
        bar->setBounds (x + 2, 1, juce::jmax (0, w - 4), juce::jmax (0, getHeight() - 2));
        x += w;
        remaining -= w;
    }
}

void PluginControlPanelCompact::LevelMeter::paint (juce::Graphics& g)
{
    // Shows through in the margins around the bars, and as the whole face of a meter with no bars.
    g.fillAll (backgroundColour);
}

void PluginControlPanelCompact::LevelMeter::paintOverChildren (juce::Graphics& g)
{
    // Painted after the children, so the glass lies on top of the bars; drawn in paint() it would
    // be hidden beneath them.
    const auto& overlay = resizedCopyCached (overlayImage, scaledOverlay, getWidth(), getHeight());
    if (overlay.isValid())
        g.drawImageAt (overlay, 0, 0);
}

//==============================================================================
PluginControlPanelCompact::VolumeSlider::VolumeSlider (PluginControlPanelCompact* ownerToUse, bool isInput,
                                                       juce::Rectangle<double> relative)
    : juce::Slider (LinearVertical, NoTextBox),
      relativeBounds (relative),
      owner (ownerToUse),
      thumbImage (sharedImage (kz_assets::compactFaderThumb)),
      valueBubble (*this, [this] { return getThumbBounds().getSmallestIntegerContainer(); }, SliderValueBubble::Side::above)
{
    setOpaque (false);
    // The value bubble takes the framework pop-up's place: that one points at the middle of the
    // fader, whatever the value, and opens as a window of its own.
    setPopupDisplayEnabled (false, false, nullptr, 2000);
    // The range is 0 to 1, since +6 dB maps to exactly 1. The start value of 0.741 (0 dB) is set
    // silently and before the attachment exists, so it cannot overwrite the parameter.
    setRange (0.0, faderPosition (maxLevelDb));
    setValue (faderPosition (0.0), juce::dontSendNotification);

    if (owner != nullptr && owner->getEditor() != nullptr)
        attachment.reset (owner->getEditor()->getPluginProcessor().createSliderAttachment (isInput ? "in_level" : "out_level", *this));
}

PluginControlPanelCompact::VolumeSlider::~VolumeSlider()
{
    // Members are destroyed in reverse order, so the value bubble would otherwise go before the
    // attachment. Releasing it here ends the link to the parameter while the slider is still
    // whole.
    attachment.reset();
}

juce::String PluginControlPanelCompact::VolumeSlider::getTextFromValue (double value)
{
    return kvb::VolumeFaderParameter::textForPosition ((float) value, minLevelDb, maxLevelDb);
}

double PluginControlPanelCompact::VolumeSlider::snapValue (double attemptedValue, DragMode)
{
    // A thumb just grabbed keeps its value exactly, even one that lies between the 0.1 dB steps.
    if (heldStill)
        return getValue();
    return kvb::VolumeFaderParameter::snapPosition ((float) attemptedValue, minLevelDb, maxLevelDb);
}

float PluginControlPanelCompact::VolumeSlider::thumbCentreFor (double proportion) const
{
    // The centre stays half a drawn thumb away from both ends. With a height of 400 and a thumb
    // drawn 40 high, half is 20 and travel 360, so proportion 1 gives y = 20, 0.5 gives 200 and 0
    // gives 380. In a fader lower than its thumb the travel is 0 and every proportion gives the
    // same y.
    const auto half = thumbImage.isValid() ? (float) thumbImage.getHeight() * thumbScale / 2.0f : 0.0f;
    const auto travel = juce::jmax (0.0f, (float) getHeight() - 2.0f * half);
    return half + travel * (1.0f - (float) proportion);
}

juce::MouseEvent PluginControlPanelCompact::VolumeSlider::toSliderPosition (const juce::MouseEvent& e)
{
    // The framework maps the mouse over its own track, inset by its thumb radius; the thumb is
    // drawn over a travel inset by half the thumb's height. Map through the drawn one.
    const auto top = thumbCentreFor (1.0), bottom = thumbCentreFor (0.0);
    // Inverts thumbCentreFor(): with a drawn travel from 20 to 380, y = 200 gives (380 - 200) /
    // 360 = 0.5. The clamp holds the thumb at an end when the mouse runs past it, and the test of
    // bottom against top avoids dividing by a zero travel.
    const auto y = e.position.y - grabOffset;
    const auto proportion = bottom > top ? juce::jlimit (0.0, 1.0, (double) ((bottom - y) / (bottom - top))) : 0.0;
    // The value is turned back into the y at which the framework's own track has it, so the base
    // class, mapping that y its own way, arrives at the value wanted here.
    const auto sliderY = getPositionOfValue (proportionOfLengthToValue (proportion));
    return e.withNewPosition (juce::Point<float> (e.position.x, sliderY));
}

void PluginControlPanelCompact::VolumeSlider::mouseDown (const juce::MouseEvent& e)
{
    const auto thumb = getThumbBounds();
    // Both fields must be set before the base class sees the press, because it snaps a value
    // during the call and snapValue() reads heldStill. A press 7 pixels below the thumb's centre
    // stores an offset of 7, which toSliderPosition() takes off again, so the thumb does not jump.
    heldStill = e.mods.isLeftButtonDown() && thumb.contains (e.position);
    grabOffset = heldStill ? e.position.y - thumb.getCentreY() : 0.0f;
    juce::Slider::mouseDown (toSliderPosition (e));
}

void PluginControlPanelCompact::VolumeSlider::mouseDrag (const juce::MouseEvent& e)
{
    // A drag event at the very point of the press does not count as movement. The raw positions
    // are compared, before any mapping, and once the hold has ended it stays off until the next
    // press.
    if (e.position != e.mouseDownPosition)
        heldStill = false;
    juce::Slider::mouseDrag (toSliderPosition (e));
}

void PluginControlPanelCompact::VolumeSlider::mouseUp (const juce::MouseEvent& e)
{
    // The hold has to end with the press, because snapValue() also serves the mouse wheel and
    // would go on returning the old value.
    heldStill = false;
    grabOffset = 0.0f;
    juce::Slider::mouseUp (e);
}

void PluginControlPanelCompact::VolumeSlider::mouseDoubleClick (const juce::MouseEvent&)
{
    // A gesture of its own (the double click comes after the release), as a drag is: the host
    // and the undo history see one step.
    const ScopedDragNotification gesture (*this);
    // Sent synchronously so that listeners hear the change before the gesture object goes out of
    // scope and reports the end of the drag.
    setValue (faderPosition (0.0), juce::sendNotificationSync);
}

void PluginControlPanelCompact::VolumeSlider::resized()
{
    juce::Slider::resized();
    if (! thumbImage.isValid())
        return;

    // The thumb fills the fader's width, so an image 60 pixels wide on a fader 30 wide gives a
    // scale of 0.5. thumbCentreFor() relies on this value for painting and for the mouse alike, so
    // it must follow every size change.
    if (isHorizontal())
        thumbScale = (float) getHeight() / (float) thumbImage.getHeight();
    else
        thumbScale = (float) getWidth() / (float) thumbImage.getWidth();
}

juce::Rectangle<float> PluginControlPanelCompact::VolumeSlider::getThumbBounds() const
{
    // An empty rectangle contains no point, so without an image no press ever counts as a grab and
    // each one moves the value.
    if (! thumbImage.isValid())
        return {};

    const auto w = (float) getWidth();
    const auto drawnHeight = (float) thumbImage.getHeight() * w / (float) thumbImage.getWidth();
    // The cast is needed because the framework's valueToProportionOfLength() is not const; the
    // call changes nothing here.
    const auto centreY = thumbCentreFor (const_cast<VolumeSlider*> (this)->valueToProportionOfLength (getValue()));
    return { 0.0f, centreY - drawnHeight / 2.0f, w, drawnHeight };
}

void PluginControlPanelCompact::VolumeSlider::paint (juce::Graphics& g)
{
    const auto thumb = getThumbBounds();
    if (thumb.isEmpty())
        return;

    // The cached copy has whole-pixel dimensions, while the target rectangle keeps its fractions,
    // so the thumb can sit between two pixels.
    const auto& image = resizedCopyCached (thumbImage, scaledThumb, juce::roundToInt (thumb.getWidth()), juce::roundToInt (thumb.getHeight()));
    if (image.isValid())
        g.drawImage (image, thumb);
}

//==============================================================================
PluginControlPanelCompact::BypassButton::BypassButton (PluginControlPanelCompact* ownerToUse, juce::Rectangle<double> relative)
    : juce::Button ("bypass_btn"),
      relativeBounds (relative),
      owner (ownerToUse),
      image (sharedImage (kz_assets::compactBypassButton))
{
    setClickingTogglesState (true);
    // No focus: it shows none, and a click beside it must not hand it the Return key.
    setWantsKeyboardFocus (false);
    if (owner != nullptr && owner->getEditor() != nullptr)
        attachment.reset (owner->getEditor()->getPluginProcessor().createButtonAttachment (bypassId, *this));
}

PluginControlPanelCompact::BypassButton::~BypassButton()
{
    attachment.reset();
}

void PluginControlPanelCompact::BypassButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto w = getWidth(), h = getHeight();
    if (! image.isValid())
    {
        g.fillAll (juce::Colour (getToggleState() ? 0xffff0000 : 0xff0000ff));
        return;
    }

    // The image holds two frames stacked vertically, so it is fitted to twice the button's height.
    // For a 40 x 28 button the sheet is 40 x 56, and the bypassed state copies the rows from 28
    // down.
    const auto& frames = resizedCopyCached (image, scaledImage, w, 2 * h);
    if (frames.isValid())
        g.drawImage (frames, 0, 0, w, h, 0, getToggleState() ? h : 0, w, h);
}

//==============================================================================
namespace
{
    juce::Image compactPanelImage (PluginEditor* editor, int imageId)
    {
        // Runs before the base class is constructed, since its result is a constructor argument.
        // The base would find no image for a negative id and so take no size from it.
        if (imageId < 0)
            return SharedImages::get (kz_assets::compactBackground);
        return PluginControlPanel::loadArtwork (editor, imageId);
    }
}

PluginControlPanelCompact::PluginControlPanelCompact (PluginEditor* editorToUse, int imageId, float scale)
    : PluginControlPanel (editorToUse, compactPanelImage (editorToUse, imageId), scale)
{
    jassert (editor != nullptr); // the strip's controls live in an editor
    auto& processor = editor->getPluginProcessor();
    // Registered before the children exist, which is harmless because parameterChanged() touches
    // none of them. The destructor removes the same registration.
    processor.getParameterTree().addParameterListener (bypassId, this);
    setOpaque (true);

    // The rectangles are x, y, width and height as fractions of the panel. At a width of 2660 the
    // input meter starts near x = 143 and the output fader near 2538. The children may call
    // getEditor() on this panel already, because the base class is complete by now.
    inputMeter = std::make_unique<LevelMeter> (this, &processor.getInputLevelMeasurer(),
                                               juce::Rectangle<double> (0.0536341, 0.213656, 0.0235589, 0.605727));
    inputFader = std::make_unique<VolumeSlider> (this, true, juce::Rectangle<double> (0.024812, 0.140496, 0.0214286, 0.755372));
    outputMeter = std::make_unique<LevelMeter> (this, &processor.getOutputLevelMeasurer(),
                                                juce::Rectangle<double> (0.922807, 0.213656, 0.0235589, 0.605727));
    outputFader = std::make_unique<VolumeSlider> (this, false, juce::Rectangle<double> (0.954135, 0.140496, 0.0214286, 0.755372));
    bypassButton = std::make_unique<BypassButton> (this, juce::Rectangle<double> (0.0466165, 0.844371, 0.0398496, 0.0927152));
    for (juce::Component* child : { (juce::Component*) inputMeter.get(), (juce::Component*) inputFader.get(),
                                    (juce::Component*) outputMeter.get(), (juce::Component*) outputFader.get(),
                                    (juce::Component*) bypassButton.get() })
        addAndMakeVisible (child);

    // These four belong to the bottom strip. They take the editor instead of this panel and carry
    // no relative rectangle, since resized() places them in pixels.
    inputSelector = std::make_unique<InputSelector> (*editor);
    cpuMeter = std::make_unique<CPUMeter> (*editor);
    dryWet = std::make_unique<DryWetControl> (*editor);
    osControl = std::make_unique<OsControl> (*editor);
    addAndMakeVisible (*inputSelector);
    addAndMakeVisible (*cpuMeter);
    addAndMakeVisible (*dryWet);
    addAndMakeVisible (*osControl);

    // A host may build the editor on its own thread, where the updater does not start by itself.
    startUpdates();
}

PluginControlPanelCompact::~PluginControlPanelCompact()
{
    cancelUpdate();
    // Reaches the processor through the editor, so both must outlive this panel.
    editor->getPluginProcessor().getParameterTree().removeParameterListener (bypassId, this);
}

void PluginControlPanelCompact::setEmbeddedPanel (std::unique_ptr<PluginControlPanel> panel)
{
    // The old panel is detached before the assignment deletes it; passing null leaves none. Only
    // ownership changes here, while createControls() builds the new panel's controls and resized()
    // positions it, so a derived class should set it before createControls() runs.
    if (embeddedPanel != nullptr)
        removeChildComponent (embeddedPanel.get());
    embeddedPanel = std::move (panel);
}

void PluginControlPanelCompact::repaintAll()
{
    repaint();
}

bool PluginControlPanelCompact::addParameterControl (juce::RangedAudioParameter&, juce::Colour, float)
{
    return false;
}

void PluginControlPanelCompact::createControls()
{
    if (embeddedPanel != nullptr)
        embeddedPanel->createControls();

    // Parameters without a range are skipped. The result is ignored, so an override of
    // addParameterControl() must keep and show whatever control it makes.
    for (auto* parameter : editor->getPluginProcessor().getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            addParameterControl (*ranged, juce::Colour (0xff81b1ff), 14.0f);

    repaintAll();
    // The size is taken in the base constructor, where a virtual call reaches only the base's own
    // resized(). The children made since then have had no layout, so it is run here.
    resized();
}

void PluginControlPanelCompact::parameterChanged (const juce::String& parameterId, float)
{
    if (parameterId != bypassId)
        return;

    // Host automation calls this on the audio thread, where nothing may be painted.
    bypassChanged.store (true);
    // Triggered after the flag is set; the other way round the handler could run first, find the
    // flag false and leave the change unpainted.
    triggerUpdate();
}

void PluginControlPanelCompact::handleAsyncUpdate()
{
    // Reading and clearing in one step merges several quick changes into one repaint, while a
    // change arriving afterwards sets the flag again and is not lost.
    if (bypassChanged.exchange (false))
        repaintAll();
}

//==============================================================================
void PluginControlPanelCompact::paint (juce::Graphics& g)
{
    PluginControlPanel::paint (g);
    paintSeasonalDecoration (g);
}

void PluginControlPanelCompact::resized()
{
    PluginControlPanel::resized();

    const auto w = getWidth(), h = getHeight();
    inputMeter->setBounds (placeRelative (inputMeter->relativeBounds, w, h));
    inputFader->setBounds (placeRelative (inputFader->relativeBounds, w, h));
    outputMeter->setBounds (placeRelative (outputMeter->relativeBounds, w, h));
    outputFader->setBounds (placeRelative (outputFader->relativeBounds, w, h));
    bypassButton->setBounds (placeRelative (bypassButton->relativeBounds, w, h));

    // At 2660 x 605 this is about 2104 x 501 pixels at (274, 40). Only the position is passed on:
    // the embedded panel keeps the size it has.
    embeddedArea = placeRelative ({ 0.103008, 0.0662252, 0.790977, 0.827815 }, w, h);
    if (embeddedPanel != nullptr)
        embeddedPanel->setTopLeftPosition (embeddedArea.getPosition());

    // A 428-pixel row centred within 20-pixel margins along the bottom strip.
    const auto s = juce::jmax (0, juce::jmin (h, 30));
    const auto t = juce::jmin (s, 2);
    // With h = 302 the strip starts at 274 and is 28 high. A panel lower than 30 gives its whole
    // height to the strip, so h = 20 starts it at 2 with a height of 18, and no height turns
    // negative.
    const auto stripTop = h - juce::jmin (h, 30) + t;
    const auto stripHeight = s - t;
    // A width of 1330 gives (1290 - 428) / 2 + 20 = 451. Below 468 the row no longer fits between
    // the margins and x0 drops under 20, turning negative on very narrow panels.
    const auto x0 = (juce::jmax (0, w - 40) - 428) / 2 + 20;

    // One item of 100 pixels and three of 56, each followed by a gap of 40, make up the 428. The
    // last gap stays empty, so the visible items sit slightly left of centre.
    inputSelector->setBounds (x0, stripTop + 2, 100, juce::jmax (0, stripHeight - 4));
    dryWet->setBounds (x0 + 140, stripTop, 56, stripHeight);
    osControl->setBounds (x0 + 236, stripTop, 56, stripHeight);
    cpuMeter->setBounds (x0 + 332, stripTop, 56, stripHeight);
}

//==============================================================================
juce::ResizableWindow* PluginControlPanelCompact::findStandaloneWindow() const
{
    // Inside a host the surrounding window is not the program's own to move, so none is looked
    // for. The result is also null while the panel has no document window above it.
    if (! AppAdapterImpl::getInstance().isStandalone())
        return nullptr;
    return findParentComponentOfClass<juce::DocumentWindow>();
}

bool PluginControlPanelCompact::nativeWindowFrame() const
{
    return editor->getPluginProcessor().getSettingsFile().getBool ("native_window");
}

void PluginControlPanelCompact::mouseDown (const juce::MouseEvent& e)
{
    // Presses with Ctrl or Alt, and those of other buttons, go on to the base class, which handles
    // context menus and drag reports.
    if (AppAdapterImpl::getInstance().isStandalone() && e.mods.isLeftButtonDown()
        && ! e.mods.isCtrlDown() && ! e.mods.isAltDown())
    {
        if (auto* window = findStandaloneWindow())
        {
            // Clears a drag left from an earlier press, so that under a native frame mouseDrag()
            // passes the movement to the base class.
            windowDragger.dragging = false;
            if (! nativeWindowFrame())
            {
                WindowDragger::startDraggingWindow (windowDragger, window, e);
                // The base class does not see this press, so moving the window starts no gesture
                // of its own.
                return;
            }
        }
    }

    PluginControlPanel::mouseDown (e);
}

void PluginControlPanelCompact::mouseDrag (const juce::MouseEvent& e)
{
    if (AppAdapterImpl::getInstance().isStandalone() && windowDragger.dragging)
    {
        // The conditions are checked again on each movement, so a window that has become full
        // screen or taken a native frame during the drag is no longer moved.
        if (auto* window = findStandaloneWindow(); window != nullptr && ! nativeWindowFrame() && ! window->isFullScreen())
        {
            WindowDragger::dragWindow (windowDragger, window, e);
            return;
        }
    }

    PluginControlPanel::mouseDrag (e);
}

void PluginControlPanelCompact::mouseUp (const juce::MouseEvent& e)
{
    // Cleared on every release, whichever way the press was handled, so the next drag starts from
    // a known state.
    windowDragger.dragging = false;
    PluginControlPanel::mouseUp (e);
}
} // namespace cmn
