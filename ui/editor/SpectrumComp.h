#pragma once

#include "core/LevelMeasurer.h"
#include "ui/editor/FftAnalyserClient.h"
#include "ui/editor/IRenderer.h"
#include "ui/editor/SpectrumHistoryGraph.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
class RenderManager;

/** A spectrum display drawn on the OpenGL thread: up to two analyser spectra, up to two level
    histories, a logarithmic frequency grid and a dB grid, with titles and overlays painted by
    the framework. Registers with the render manager it is given and leaves it when deleted. */
class SpectrumComp : public juce::Component,
                     public IRenderer
{
public:
    enum Flags
    {
        gridPaintedByFramework = 1,
        titlesShown = 2,
        dbGridShown = 4,
        frequencyGridShown = 8,
        curve1Shown = 16,
        curve2Shown = 32,
        history1Shown = 64,
        history2Shown = 128
    };

    enum FillFlags
    {
        fillToTop = 1,        // close each sub-path down its vertical ends to the area's top
        fillToBottom = 2,     // ... to the area's bottom
        fillGradient = 8,     // fade from the fill colour at the area's top to nothing at its bottom
        fillBelowZeroDb = 16  // the area is the plot below the 0 dB line
    };

    /** How a curve or history is drawn. */
    struct Style
    {
        juce::Colour fill { 0x5533aaff }, stroke { 0xff66ccff };
        int fillFlags = fillToBottom | fillGradient;
        float strokeWidth = 1.5f;
        float smoothing = 0.0f; // corner radius of the spectrum curve; below 1 none
    };

    explicit SpectrumComp (RenderManager& renderManager);
    ~SpectrumComp() override;

    //==============================================================================
    /** Reads a spectrum for curve 0 or 1 (registering a client with the analyser); null stops. */
    void setAnalyser (int curve, FftAnalyser<float>* analyser);
    /** Follows a level for history 0 or 1 (registering a client with the measurer); null stops. */
    void setLevelSource (int history, LevelMeasurer* measurer);
    void setCurveStyle (int curve, const Style& style);
    void setHistoryStyle (int history, const Style& style);

    void setFlags (int newFlags);
    int getFlags() const;
    void setFrequencyRange (float lowestHz, float highestHz);
    /** bottomDb at the plot's bottom, topDb at its top; levels below lowestDb count as silence. */
    void setDbRange (float bottomDb, float topDb, float lowestDb = -100.0f);
    void setGridFrequencies (const juce::Array<float>& frequencies);
    void setTitles (const juce::String& title1, const juce::String& title2, float fontHeight = 14.0f);
    void setBackgroundColour (juce::Colour colour);
    void setGridColours (juce::Colour dbGrid, float dbLineThickness, juce::Colour frequencyGrid, float frequencyLineWidth);

    using PaintOverlay = std::function<void (SpectrumComp&, juce::Graphics&, juce::Rectangle<float> plot)>;
    using ResizeHook = std::function<void (SpectrumComp&, juce::Rectangle<float> plot, juce::Range<float> dbRange)>;
    using OpenGLOverlay = std::function<void (SpectrumComp&, RenderContext&, juce::Rectangle<float> plot)>;

    /** Painted by the framework over the titles and grid (message thread). */
    void setPaintOverlay (PaintOverlay overlay);
    /** Called after every layout with the plot area and the dB range (message thread). */
    void setResizeHook (ResizeHook hook);
    /** Drawn over the curves in every OpenGL frame, clipped to the plot (OpenGL thread). */
    void setOpenGLOverlay (OpenGLOverlay overlay);

    //==============================================================================
    juce::Rectangle<float> getPlotArea() const;
    std::vector<SpectrumGridLine> getDbGrid() const;
    std::vector<SpectrumGridLine> getFrequencyGrid() const;
    juce::Array<float> getGridFrequencies() const;
    float getZeroDbY() const;
    float xForFrequency (float hz) const;
    float yForGain (float gain) const;
    static juce::String frequencyLabel (float hz);

    //==============================================================================
    void resized() override;
    void paint (juce::Graphics&) override;

    void rendererAttached (RenderContext&) override {}
    void renderFrame (RenderContext&, juce::Rectangle<int> area) override;
    void rendererDetached (RenderContext&) override {}

private:
    struct LevelSource;
    struct FrameState;

    /** An analyser's client with the curve drawn from it; the path belongs to the OpenGL thread. */
    struct CurveSource
    {
        explicit CurveSource (FftAnalyser<float>& analyser) : client (analyser) {}
        FftAnalyserClient client;
        juce::Path path;
    };

    /** A frame holds its own references to the sources it reads, so a setter replaces a source
        without waiting for the frame; the last holder deletes it. */
    struct Curve
    {
        std::shared_ptr<CurveSource> source;
        Style style;
    };

    struct HistorySource;

    struct History
    {
        std::shared_ptr<HistorySource> source;
        Style style;
    };

    void rebuildDbGrid();
    void insertDbLine (int depth, float value, float alpha);
    void rebuildFrequencyGrid();
    void subdivideFrequencies (float a, float b, int depth, float alpha);
    float yForDb (float db) const;
    static void drawPath (kvb::VectorGraphics&, const juce::Path&, const Style&, juce::Rectangle<float> plot, float zeroDbY);
    static void drawGrid (kvb::VectorGraphics&, const FrameState&);
    void paintGrid (juce::Graphics&);

    RenderManager& renderManager;
    // Between the message thread and the OpenGL thread; a frame holds it only to copy what it draws.
    mutable juce::CriticalSection lock;
    PaintOverlay paintOverlay;
    ResizeHook resizeHook;
    OpenGLOverlay openGLOverlay;
    std::vector<SpectrumGridLine> frameDbGrid, frameFrequencyGrid; // the OpenGL thread's copies
    int gridVersion = 0, frameGridVersion = -1;

    juce::Array<float> gridFrequencies { 100.0f, 1000.0f, 10000.0f };
    float f0 = 20.0f, f1 = 20000.0f;
    float bottomDb = -60.0f, topDb = 12.0f, lowestDb = -100.0f;
    int flags = dbGridShown | frequencyGridShown | curve1Shown | curve2Shown;
    juce::String titles[2];
    float titleFontHeight = 14.0f;
    std::vector<SpectrumGridLine> dbGrid, frequencyGrid;
    float zeroDbY = 0.0f;
    juce::Rectangle<float> plot;
    float width = 0.0f, height = 0.0f;
    juce::Colour background { 0xff0e1621 };
    juce::Colour dbGridColour { 0xff3a4a5c }, frequencyGridColour { 0xff3a4a5c };
    float dbLineThickness = 1.0f, frequencyLineWidth = 1.0f;
    Curve curves[2];
    History histories[2];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumComp)
};
} // namespace cmn
