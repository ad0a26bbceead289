#include <benchmark/benchmark.h>

#include "ui/look/BinResManager.h"
#include "ui/look/ControlImageStrip.h"
#include "ui/look/Fonts.h"
#include "ui/look/ImageResize.h"
#include "ui/look/StackBlur.h"
#include "ui/look/StackShadow.h"

// Cached scaled images: the rack background (1580 x 815) to the compact panel at 0.55.
static void BM_ResizeBackgroundToPanel (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto background = cmn::BinResManager::loadImage (6);

    for (auto _ : state)
        benchmark::DoNotOptimize (cmn::resizeImageHighQuality (background, 869, 448));
}
BENCHMARK (BM_ResizeBackgroundToPanel)->Unit (benchmark::kMillisecond);

// A large down-scale with alpha: the pedal face to a 64-pixel thumbnail.
static void BM_ResizePedalFaceToThumbnail (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto face = cmn::BinResManager::loadImage (11);

    for (auto _ : state)
        benchmark::DoNotOptimize (cmn::resizeImageHighQuality (face, 62, 64));
}
BENCHMARK (BM_ResizePedalFaceToThumbnail)->Unit (benchmark::kMillisecond);

// The blur of a popup-menu sized shadow mask, at several radii.
static void BM_StackBlur (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::Image mask (juce::Image::SingleChannel, 320, 480, true);
    mask.clear ({ 16, 16, 288, 448 }, juce::Colours::white);

    for (auto _ : state)
    {
        auto copy = mask.createCopy();
        cmn::stackBlurSingleChannel (copy, (int) state.range (0));
        benchmark::DoNotOptimize (copy);
    }
}
BENCHMARK (BM_StackBlur)->Arg (4)->Arg (16)->Arg (64)->Unit (benchmark::kMicrosecond);

// A cached shadow drawn at a new place each paint: no blur, only the composite is drawn.
static void BM_CachedShadowMove (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::Image canvas (juce::Image::ARGB, 600, 600, true);
    juce::Graphics g (canvas);
    const auto key = cmn::StackShadow::keyForName ("popup_menu_background");
    float x = 0.0f;

    for (auto _ : state)
    {
        juce::Path path;
        path.addRoundedRectangle (20.0f + x, 20.0f, 240.0f, 360.0f, 6.0f);
        cmn::StackShadow::drawShadow (key, g, path, juce::Colours::black.withAlpha (0.4f), 12, { 0, 4 });
        x = x > 100.0f ? 0.0f : x + 1.0f;
    }
}
BENCHMARK (BM_CachedShadowMove)->Unit (benchmark::kMicrosecond);

// A knob strip holder made while another holder of the same strip lives: shared, not decoded.
static void BM_StripHolderFromCache (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const cmn::ControlImageStrip keepsTheStrip (5);

    for (auto _ : state)
    {
        cmn::ControlImageStrip holder (5);
        benchmark::DoNotOptimize (holder.getNumFrames());
    }
}
BENCHMARK (BM_StripHolderFromCache)->Unit (benchmark::kMicrosecond);

// Decoding the 105-frame knob strip, what the first holder pays.
static void BM_KnobStripDecode (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;

    for (auto _ : state)
    {
        cmn::ControlImageStrip holder (5);
        benchmark::DoNotOptimize (holder.getNumFrames());
    }
}
BENCHMARK (BM_KnobStripDecode)->Unit (benchmark::kMillisecond);

// The string-width cache hit that paint routines rely on.
static void BM_CachedStringWidth (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto fonts = cmn::Fonts::getSharedInstance();
    const auto font = fonts->getFont (2, 14.0f);
    auto& cache = cmn::CachedFontStringWidth::getInstance();
    cache.getStringWidth (font, "Oversampling");

    for (auto _ : state)
        benchmark::DoNotOptimize (cache.getStringWidth (font, "Oversampling"));
}
BENCHMARK (BM_CachedStringWidth)->Unit (benchmark::kNanosecond);
