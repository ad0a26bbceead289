/*
 * Draws a spectrum display with a grid, two analyser curves and two level histories, partly in
 * OpenGL frames and partly in framework painting. Setters change the state under one lock; those
 * that affect the geometry then call resized, which recomputes the plot area and both grids and
 * raises a version number. Each frame copies what it needs under that lock, fetches the grids
 * again only when the version has moved, and draws from the copies with the lock released. Curve
 * and history sources are shared pointers, so a source replaced during a frame lives until that
 * frame ends.
 */
#include "ui/editor/SpectrumComp.h"
#include "platform/VectorGraphics.h"
#include "ui/controls/LevelFader.h"
#include "ui/editor/PluginEditor.h"
#include "ui/editor/RenderManager.h"
#include "ui/look/Fonts.h"

namespace cmn
{
/** A level measurer's client whose loudest channel since the last look is the history's value. */
struct SpectrumComp::LevelSource : public LevelMeasurer::Client
{
    // The measurer knows this object by its address, so the registration made here has to be
    // undone by the destructor.
    explicit LevelSource (LevelMeasurer& m) : measurer (&m) { measurer->addClient (this); }
    ~LevelSource() { measurer->removeClient (this); }

    // Reading also resets each channel, so a second caller would take peaks away from the history.
    // Channels at -12 and -6 dB give -6 dB, a gain of about 0.5.
    float read()
    {
        float db = -100.0f;
        for (int ch = 0; ch < juce::jmax (1, getNumChannels()); ++ch)
            db = juce::jmax (db, readAndReset (ch).level);
        // A result still at the -100 dB floor is returned as exact silence, not as a tiny gain.
        return db > -100.0f ? juce::Decibels::decibelsToGain (db) : 0.0f;
    }

    LevelMeasurer::Ptr measurer;
};

/** A level history with the level it follows. */
struct SpectrumComp::HistorySource
{
    // The graph's callback captures this object's address, so the object must stay where it was
    // created. The source is declared before the graph, which means it exists before the callback
    // can run and is destroyed after the graph.
    explicit HistorySource (LevelMeasurer& measurer)
        : source (measurer), graph ([this] { return source.read(); })
    {
    }

    LevelSource source;
    SpectrumHistoryGraph graph;
};

/** What one frame draws, copied under the lock. */
struct SpectrumComp::FrameState
{
    float width = 0.0f, height = 0.0f;
    juce::Colour background, dbGridColour, frequencyGridColour;
    float dbLineThickness = 1.0f, frequencyLineWidth = 1.0f;
    int flags = 0;
    juce::Rectangle<float> plot;
    float zeroDbY = 0.0f;
    float f0 = 20.0f, f1 = 20000.0f, bottomDb = -60.0f, topDb = 0.0f;
    std::shared_ptr<CurveSource> curves[2];
    Style curveStyles[2];
    std::shared_ptr<HistorySource> histories[2];
    Style historyStyles[2];
    OpenGLOverlay overlay;
    // These point to the component's own frame copies instead of holding the lines, which spares
    // copying every line and label for each frame.
    const std::vector<SpectrumGridLine>* dbGrid = nullptr;
    const std::vector<SpectrumGridLine>* frequencyGrid = nullptr;
};

SpectrumComp::SpectrumComp (RenderManager& manager) : renderManager (manager)
{
    // Opaque, so the painting underneath leaves its area to the OpenGL drawing.
    setOpaque (true);
    renderManager.addRenderer (this);
}

SpectrumComp::~SpectrumComp()
{
    renderManager.removeRenderer (this); // no frame runs past this
    // No frame holds a copy any more, so the sources go here and their clients leave the analysers
    // and measurers.
    for (auto& c : curves)
        c.source.reset();
    for (auto& h : histories)
        h.source.reset();
}

//==============================================================================
void SpectrumComp::setAnalyser (int curve, FftAnalyser<float>* analyser)
{
    // The new client is built before the lock is taken, so a frame doesn't wait for its
    // construction.
    auto source = analyser != nullptr ? std::make_shared<CurveSource> (*analyser) : nullptr;
    {
        const juce::ScopedLock sl (lock);
        // An index outside 0 to 1 goes to the nearer slot; 5 means the second curve.
        std::swap (curves[juce::jlimit (0, 1, curve)].source, source);
    }
    // The old client goes here, outside the lock, or after the frame that still reads it.
}

void SpectrumComp::setLevelSource (int index, LevelMeasurer* measurer)
{
    auto source = measurer != nullptr ? std::make_shared<HistorySource> (*measurer) : nullptr;
    {
        const juce::ScopedLock sl (lock);
        // A new graph has no bounds yet, and otherwise they would be set only at the next resize.
        if (source != nullptr)
            source->graph.setBounds (plot, bottomDb, juce::jmax (topDb, bottomDb), lowestDb);
        std::swap (histories[juce::jlimit (0, 1, index)].source, source);
    }
}

void SpectrumComp::setCurveStyle (int curve, const Style& style)
{
    const juce::ScopedLock sl (lock);
    curves[juce::jlimit (0, 1, curve)].style = style;
}

void SpectrumComp::setHistoryStyle (int index, const Style& style)
{
    const juce::ScopedLock sl (lock);
    histories[juce::jlimit (0, 1, index)].style = style;
}

void SpectrumComp::setFlags (int newFlags)
{
    {
        const juce::ScopedLock sl (lock);
        flags = newFlags;
    }
    repaint();
}

int SpectrumComp::getFlags() const
{
    const juce::ScopedLock sl (lock);
    return flags;
}

void SpectrumComp::setFrequencyRange (float lowestHz, float highestHz)
{
    {
        const juce::ScopedLock sl (lock);
        // The lower end stays above zero and the upper end at least 0.1 percent higher, so the
        // logarithms in xForFrequency are defined and their divisor is not zero. Asking for 100 to
        // 100 Hz gives 100 to 100.1 Hz.
        f0 = juce::jmax (0.01f, lowestHz);
        f1 = juce::jmax (f0 * 1.001f, highestHz);
    }
    resized();
}

void SpectrumComp::setDbRange (float bottom, float top, float lowest)
{
    {
        const juce::ScopedLock sl (lock);
        bottomDb = bottom;
        topDb = top;
        lowestDb = lowest;
    }
    resized();
}

void SpectrumComp::setGridFrequencies (const juce::Array<float>& frequencies)
{
    {
        const juce::ScopedLock sl (lock);
        gridFrequencies = frequencies;
    }
    resized();
}

void SpectrumComp::setTitles (const juce::String& title1, const juce::String& title2, float fontHeight)
{
    {
        const juce::ScopedLock sl (lock);
        titles[0] = title1;
        titles[1] = title2;
        titleFontHeight = fontHeight;
    }
    repaint();
}

void SpectrumComp::setBackgroundColour (juce::Colour colour)
{
    const juce::ScopedLock sl (lock);
    // The component is opaque and has to cover its area, so a fully transparent colour is replaced
    // by the default dark one.
    background = colour.getAlpha() != 0 ? colour : juce::Colour (0xff0e1621);
}

void SpectrumComp::setGridColours (juce::Colour dbColour, float dbThickness, juce::Colour frequencyColour, float frequencyWidth)
{
    const juce::ScopedLock sl (lock);
    dbGridColour = dbColour;
    dbLineThickness = dbThickness;
    frequencyGridColour = frequencyColour;
    frequencyLineWidth = frequencyWidth;
}

//==============================================================================
void SpectrumComp::setPaintOverlay (PaintOverlay overlay)
{
    {
        const juce::ScopedLock sl (lock);
        // After the swap the parameter holds the old callback, which is therefore destroyed once
        // the lock has been released.
        std::swap (paintOverlay, overlay);
    }
    repaint();
}

void SpectrumComp::setResizeHook (ResizeHook hook)
{
    const juce::ScopedLock sl (lock);
    std::swap (resizeHook, hook);
}

void SpectrumComp::setOpenGLOverlay (OpenGLOverlay overlay)
{
    const juce::ScopedLock sl (lock);
    std::swap (openGLOverlay, overlay);
}

//==============================================================================
juce::Rectangle<float> SpectrumComp::getPlotArea() const
{
    const juce::ScopedLock sl (lock);
    return plot;
}

std::vector<SpectrumGridLine> SpectrumComp::getDbGrid() const
{
    const juce::ScopedLock sl (lock);
    return dbGrid;
}

std::vector<SpectrumGridLine> SpectrumComp::getFrequencyGrid() const
{
    const juce::ScopedLock sl (lock);
    return frequencyGrid;
}

juce::Array<float> SpectrumComp::getGridFrequencies() const
{
    const juce::ScopedLock sl (lock);
    return gridFrequencies;
}

float SpectrumComp::getZeroDbY() const
{
    const juce::ScopedLock sl (lock);
    return zeroDbY;
}

float SpectrumComp::xForFrequency (float hz) const
{
    const juce::ScopedLock sl (lock);
    // The axis is logarithmic: with a range of 20 to 20000 Hz, 632 Hz lies at half the width.
    // Frequencies outside the range are not clamped and land outside the plot; only values up to
    // 0.01 Hz are put on its left edge.
    const auto proportion = hz <= 0.01f ? 0.0f : std::log (hz / f0) / std::log (f1 / f0);
    return proportion * plot.getWidth() + plot.getX();
}

float SpectrumComp::yForGain (float gain) const
{
    const juce::ScopedLock sl (lock);
    return SpectrumHistoryGraph::yForGain (gain, plot, bottomDb, juce::jmax (topDb, bottomDb), lowestDb);
}

float SpectrumComp::yForDb (float db) const
{
    // The floor of -1000 dB replaces the framework's default of -100, below which every level
    // would become a gain of zero.
    return yForGain (juce::Decibels::decibelsToGain (db, -1000.0f));
}

juce::String SpectrumComp::frequencyLabel (float hz)
{
    // 440 gives "440 Hz" and 2500 gives "2.5 kHz".
    if (hz < 1000.0f)
        return juce::String (juce::roundToInt (hz)) + " Hz";
    return juce::String (hz / 1000.0f, 1) + " kHz";
}

//==============================================================================
void SpectrumComp::resized()
{
    juce::Range<float> range;
    ResizeHook hook;
    juce::Rectangle<float> plotArea;
    {
        const juce::ScopedLock sl (lock);
        width = (float) getWidth();
        height = (float) getHeight();
        // A margin of 3 pixels on each side turns a width of 200 into a plot 194 wide; components
        // smaller than 6 pixels get an empty plot instead of a negative one.
        plot = { 3.0f, 3.0f, juce::jmax (0.0f, width - 6.0f), juce::jmax (0.0f, height - 6.0f) };
        range = { bottomDb, juce::jmax (topDb, bottomDb) };
        for (auto& h : histories)
            if (h.source != nullptr)
                h.source->graph.setBounds (plot, range.getStart(), range.getEnd(), lowestDb);
        // Both rebuilds have to follow the new plot area, since they place their lines with yForDb
        // and xForFrequency. Those take the lock again, which works because the critical section
        // is re-entrant.
        rebuildDbGrid();
        rebuildFrequencyGrid();
        // Tells the next frame that its grid copies are out of date.
        ++gridVersion;
        hook = resizeHook;
        plotArea = plot;
    }

    // The hook works on copies with the lock released, so a slow one does not hold up a frame.
    if (hook != nullptr)
        hook (*this, plotArea, range);
    repaint();
}

void SpectrumComp::rebuildDbGrid()
{
    dbGrid.clear();
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    auto line = [this] (int depth, float value, float alpha)
    {
        const auto label = (value > 0.0f ? "+" : "") + juce::String (juce::roundToInt (value));
        return SpectrumGridLine { depth, value, yForDb (value), label, alpha };
    };

    // The top goes in before the bottom because insertDbLine looks for neighbours in descending
    // order of value.
    dbGrid.push_back (line (0, topDb, 1.0f));
    dbGrid.push_back (line (0, bottomDb, 1.0f));
    // Inserting the 0 dB line also starts the subdivision. With a range from 12 down to -60 dB it
    // lands between the two ends, and the gaps are then halved at 6 and -30 dB where there is
    // room.
    insertDbLine (0, 0.0f, 1.0f);
    zeroDbY = yForDb (0.0f);

    // The insertion needs the lines ordered by value, drawGrid needs them grouped by depth, so
    // sorting comes last. A stable sort keeps the order by value within each depth.
    std::stable_sort (dbGrid.begin(), dbGrid.end(), [] (const auto& a, const auto& b) { return a.depth < b.depth; });
}

void SpectrumComp::insertDbLine (int depth, float value, float alpha)
{
    // Between the first neighbours that enclose the value (the higher first), else at the end.
    size_t at = dbGrid.size();
    for (size_t i = 0; i + 1 < dbGrid.size(); ++i)
        if (dbGrid[i].value >= value && value >= dbGrid[i + 1].value)
        {
            at = i + 1;
            break;
        }

    const auto label = (value > 0.0f ? "+" : "") + juce::String (juce::roundToInt (value));
    const auto y = yForDb (value);
    dbGrid.insert (dbGrid.begin() + (long) at, { depth, value, y, label, alpha });

    auto indexOf = [this, value]
    {
        for (size_t i = 0; i < dbGrid.size(); ++i)
            if (dbGrid[i].value == value)
                return i;
        return dbGrid.size();
    };

    // A gap of more than 40 pixels above the line gets another line at the middle value, one level
    // deeper and at 55 percent of the opacity. The recursion goes on until the gaps are small
    // enough.
    if (at > 0 && dbGrid[at - 1].position < y - 40.0f)
        insertDbLine (depth + 1, (dbGrid[at - 1].value + value) * 0.5f, alpha * 0.55f);

    // The lines added above have shifted this one, so its index is looked up again before the gap
    // below is examined.
    const auto i = indexOf();
    if (i + 1 < dbGrid.size() && dbGrid[i + 1].position > y + 40.0f)
        insertDbLine (depth + 1, (value + dbGrid[i + 1].value) * 0.5f, alpha * 0.55f);
}

void SpectrumComp::rebuildFrequencyGrid()
{
    frequencyGrid.clear();
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    for (auto f : gridFrequencies)
        frequencyGrid.push_back ({ 0, f, xForFrequency (f), frequencyLabel (f), 0.3f });

    for (int i = 0; i + 1 < gridFrequencies.size(); ++i)
        subdivideFrequencies (gridFrequencies[i], gridFrequencies[i + 1], 1, 0.3f);

    std::stable_sort (frequencyGrid.begin(), frequencyGrid.end(), [] (const auto& a, const auto& b) { return a.depth < b.depth; });
}

void SpectrumComp::subdivideFrequencies (float a, float b, int depth, float alpha)
{
    const auto m = (a + b) * 0.5f;
    const auto xm = xForFrequency (m);
    // Each pair gets its middle line, whatever the spacing; the test below only decides whether
    // the halves are divided further.
    frequencyGrid.push_back ({ depth, m, xm, frequencyLabel (m), alpha * 0.55f });
    // The middle is taken in Hz while the axis is logarithmic, so the right half is the narrower
    // one and testing it covers both. On a plot 600 wide for 20 to 20000 Hz, the pair 100 and 1000
    // has its middle at 550 with about 52 pixels to its right, so both halves are divided again.
    if (xForFrequency (b) > xm + 30.0f)
    {
        subdivideFrequencies (a, m, depth + 1, alpha * 0.55f);
        subdivideFrequencies (m, b, depth + 1, alpha * 0.55f);
    }
}

//==============================================================================
void SpectrumComp::drawGrid (kvb::VectorGraphics& vg, const FrameState& f)
{
    // One fill per depth.
    auto fillByDepth = [&vg] (const std::vector<SpectrumGridLine>& lines, juce::Colour colour, float alphaScale, auto rectOf)
    {
        // The inner loop advances the index over one run of equal depth, so the lines must arrive
        // sorted by depth. The opacity of the first line serves for the run, as lines of one depth
        // share it.
        for (size_t i = 0; i < lines.size();)
        {
            const auto depth = lines[i].depth;
            vg.beginPath();
            vg.fillColour (colour.withMultipliedAlpha (lines[i].alpha * alphaScale));
            for (; i < lines.size() && lines[i].depth == depth; ++i)
            {
                const auto r = rectOf (lines[i]);
                vg.rect (r.getX(), r.getY(), r.getWidth(), r.getHeight());
            }
            vg.fill();
        }
    };

    const auto plot = f.plot;
    if ((f.flags & frequencyGridShown) != 0)
        fillByDepth (*f.frequencyGrid, f.frequencyGridColour, 1.0f, [&] (const SpectrumGridLine& l)
                     { return juce::Rectangle<float> (l.position, plot.getY(), f.frequencyLineWidth, plot.getHeight()); });
    if ((f.flags & dbGridShown) != 0)
        fillByDepth (*f.dbGrid, f.dbGridColour, 0.75f, [&] (const SpectrumGridLine& l)
                     { return juce::Rectangle<float> (plot.getX(), l.position, plot.getWidth(), f.dbLineThickness); });
}

void SpectrumComp::drawPath (kvb::VectorGraphics& vg, const juce::Path& path, const Style& style,
                             juce::Rectangle<float> plot, float zeroDbY)
{
    if (path.isEmpty() || (style.fill.isTransparent() && style.stroke.isTransparent()))
        return;

    auto area = plot;
    // Limits the fill to the part under the 0 dB line. If that line lies above the plot the whole
    // plot is filled; if it lies below, the area is empty and the fill is skipped.
    if ((style.fillFlags & fillBelowZeroDb) != 0)
        area = area.withTop (juce::jlimit (plot.getY(), plot.getBottom(), zeroDbY));
    // Filling to the top wins when both flags are set.
    const bool closeToTop = (style.fillFlags & fillToTop) != 0;
    const bool closeToBottom = ! closeToTop && (style.fillFlags & fillToBottom) != 0;
    const auto edge = closeToTop ? area.getY() : area.getBottom();

    // Replays the path into the context. When closed, each sub-path is led down or up to the edge
    // and back under its start: a curve from (10, 50) to (200, 80) with the edge at 300 gains the
    // corners (200, 300) and (10, 300).
    auto emit = [&vg, &path, closeToTop, closeToBottom, edge] (bool closed)
    {
        vg.beginPath();
        juce::Point<float> first, last;
        bool open = false;
        auto finishSubPath = [&]
        {
            if (open && closed && (closeToTop || closeToBottom))
            {
                vg.lineTo (last.x, edge);
                vg.lineTo (first.x, edge);
                vg.closePath();
            }
            open = false;
        };

        for (juce::Path::Iterator it (path); it.next();)
        {
            switch (it.elementType)
            {
                case juce::Path::Iterator::startNewSubPath:
                    // The previous sub-path has to be closed before the move starts a new one.
                    finishSubPath();
                    vg.moveTo (it.x1, it.y1);
                    first = last = { it.x1, it.y1 };
                    open = true;
                    break;
                case juce::Path::Iterator::lineTo:
                    vg.lineTo (it.x1, it.y1);
                    last = { it.x1, it.y1 };
                    break;
                case juce::Path::Iterator::quadraticTo:
                    vg.quadTo (it.x1, it.y1, it.x2, it.y2);
                    last = { it.x2, it.y2 };
                    break;
                case juce::Path::Iterator::cubicTo:
                    vg.bezierTo (it.x1, it.y1, it.x2, it.y2, it.x3, it.y3);
                    last = { it.x3, it.y3 };
                    break;
                case juce::Path::Iterator::closePath:
                    vg.closePath();
                    last = first;
                    break;
            }
        }
        // The last sub-path has no successor to finish it.
        finishSubPath();
    };

    if (! style.fill.isTransparent() && ! area.isEmpty())
    {
        // Saving and restoring keeps the fill's scissor from cutting the stroke drawn afterwards.
        vg.save();
        vg.intersectScissor (area.getX(), area.getY(), area.getWidth(), area.getHeight());
        emit (true);
        if ((style.fillFlags & fillGradient) != 0)
            vg.fillPaint (vg.linearGradient (0.0f, area.getY(), 0.0f, area.getBottom(), style.fill, style.fill.withAlpha (0.0f)));
        else
            vg.fillColour (style.fill);
        vg.fill();
        vg.restore();
    }

    if (style.strokeWidth > 0.0f && ! style.stroke.isTransparent())
    {
        // The path is issued a second time without the closing edges, so that the outline follows
        // the curve alone.
        emit (false);
        vg.strokeColour (style.stroke);
        vg.strokeWidth (style.strokeWidth);
        vg.stroke();
    }
}

void SpectrumComp::renderFrame (RenderContext& context, juce::Rectangle<int>)
{
    auto* vg = context.vg;
    if (vg == nullptr)
        return;

    // Only the copy is made under the lock: the message thread never waits for the drawing.
    FrameState f;
    {
        const juce::ScopedLock sl (lock);
        f.width = width;
        f.height = height;
        f.background = background;
        f.dbGridColour = dbGridColour;
        f.frequencyGridColour = frequencyGridColour;
        f.dbLineThickness = dbLineThickness;
        f.frequencyLineWidth = frequencyLineWidth;
        f.flags = flags;
        f.plot = plot;
        f.zeroDbY = zeroDbY;
        f.f0 = f0;
        f.f1 = f1;
        f.bottomDb = bottomDb;
        f.topDb = juce::jmax (topDb, bottomDb);
        for (int i = 0; i < 2; ++i)
        {
            // Copying the shared pointer keeps the source alive to the end of the frame, even if
            // setAnalyser or setLevelSource replaces it meanwhile.
            f.curves[i] = curves[i].source;
            f.curveStyles[i] = curves[i].style;
            f.histories[i] = histories[i].source;
            f.historyStyles[i] = histories[i].style;
        }
        f.overlay = openGLOverlay;
        if (frameGridVersion != gridVersion)
        {
            frameDbGrid = dbGrid;
            frameFrequencyGrid = frequencyGrid;
            frameGridVersion = gridVersion;
        }
    }
    // Reading these without the lock works because resized writes only to the originals, and the
    // frame copies are refreshed in this method.
    f.dbGrid = &frameDbGrid;
    f.frequencyGrid = &frameFrequencyGrid;

    fillRectangle (*vg, { 0.0f, 0.0f, f.width, f.height }, f.background);

    // With the flag set, paint draws the grid instead.
    if ((f.flags & gridPaintedByFramework) == 0)
        drawGrid (*vg, f);

    // Without a curve or history to show, the frame ends here and the OpenGL overlay isn't called
    // either.
    const bool anyCurve = (f.flags & (curve1Shown | curve2Shown | history1Shown | history2Shown)) != 0;
    if (! anyCurve)
        return;

    // The clip is widened by the thicker curve stroke, so a line running along the plot's edge
    // keeps its full width.
    const auto grow = juce::jmax (f.curveStyles[0].strokeWidth, f.curveStyles[1].strokeWidth);
    const auto clip = f.plot.expanded (grow);
    vg->save();
    vg->intersectScissor (clip.getX(), clip.getY(), clip.getWidth(), clip.getHeight());

    for (int i = 0; i < 2; ++i)
    {
        auto* c = f.curves[i].get();
        if ((f.flags & (i == 0 ? curve1Shown : curve2Shown)) == 0 || c == nullptr)
            continue;
        // The path is rebuilt only when the analyser has delivered new data; other frames draw the
        // stored one again.
        if (c->client.takeNewData())
            c->client.createPath (c->path, f.plot.toNearestInt(), f.curveStyles[i].smoothing, f.f0, f.f1, f.bottomDb, f.topDb);
        drawPath (*vg, c->path, f.curveStyles[i], f.plot, f.zeroDbY);
    }

    // Both histories advance to the same moment, given in seconds.
    const auto now = juce::Time::getMillisecondCounterHiRes() * 0.001;
    for (int i = 0; i < 2; ++i)
    {
        auto* h = f.histories[i].get();
        if ((f.flags & (i == 0 ? history1Shown : history2Shown)) == 0 || h == nullptr)
            continue;
        const auto path = h->graph.update (now);
        if (! path.isEmpty())
            drawPath (*vg, path, f.historyStyles[i], f.plot, f.zeroDbY);
    }

    // Called before the restore, so the overlay draws above the curves and within the same clip.
    if (f.overlay != nullptr)
        f.overlay (*this, context, f.plot);
    vg->restore();
}

//==============================================================================
void SpectrumComp::paintGrid (juce::Graphics& g)
{
    // Reads the shared state without locking, so the caller must hold the lock, as paint does.
    if ((flags & frequencyGridShown) != 0)
        for (const auto& l : frequencyGrid)
        {
            g.setColour (frequencyGridColour.withMultipliedAlpha (l.alpha));
            g.fillRect (juce::Rectangle<float> (l.position, plot.getY(), frequencyLineWidth, plot.getHeight()));
        }
    if ((flags & dbGridShown) != 0)
        for (const auto& l : dbGrid)
        {
            g.setColour (dbGridColour.withMultipliedAlpha (l.alpha * 0.75f));
            g.fillRect (juce::Rectangle<float> (plot.getX(), l.position, plot.getWidth(), dbLineThickness));
        }
}

void SpectrumComp::paint (juce::Graphics& g)
{
    // Held until the painting is done, the overlay included, so a frame that starts meanwhile
    // waits at its copy. The overlay can still use the locking getters, because the same thread
    // may take the lock again.
    const juce::ScopedLock sl (lock);
    const bool framework = (flags & gridPaintedByFramework) != 0;
    const bool withTitles = (flags & titlesShown) != 0;

    if (framework || withTitles)
        if (auto* editor = findParentComponentOfClass<PluginEditor>())
            editor->excludeRendererAreas (g, *this);

    if (withTitles)
    {
        g.setFont (Fonts::getSharedInstance()->getFont (1, titleFontHeight));
        // A title takes the stroke colour of its curve if that is shown, else that of its history;
        // with neither shown it is drawn transparent.
        auto titleColour = [this] (int i)
        {
            if ((flags & (i == 0 ? curve1Shown : curve2Shown)) != 0)
                return curves[i].style.stroke;
            if ((flags & (i == 0 ? history1Shown : history2Shown)) != 0)
                return histories[i].style.stroke;
            return juce::Colours::transparentBlack;
        };
        g.setColour (titleColour (0));
        g.drawText (titles[0], plot.reduced (8.0f), juce::Justification::topRight, true);
        g.setColour (titleColour (1));
        // The second title starts 20 pixels below the first, with the same side margins.
        g.drawText (titles[1], juce::Rectangle<float> (plot.getX() + 8.0f, plot.getY() + 28.0f, plot.getWidth() - 16.0f, plot.getHeight() - 56.0f),
                    juce::Justification::topRight, true);
    }

    if (framework)
        paintGrid (g);

    if (paintOverlay != nullptr)
        paintOverlay (*this, g, plot);
}
} // namespace cmn
