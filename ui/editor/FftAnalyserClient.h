#pragma once

#include "ui/editor/FftAnalyser.h"

/** A reader's registration with an analyser. It keeps the analyser alive, and the analyser
    sets its new-data flag after every analysed frame. */
class FftAnalyserClient
{
public:
    /** Registers with the analyser. */
    explicit FftAnalyserClient (cmn::FftAnalyser<float>& analyser);
    /** Unregisters; when it was the last client, the analyser's spectrum queue is emptied. */
    ~FftAnalyserClient();

    /** Draws the analyser's spectrum (see FftAnalyser::createPath); false when there is no
        analyser to read. */
    bool createPath (juce::Path& path, juce::Rectangle<int> bounds, float smoothing,
                     float minFreq, float maxFreq, float floorDb, float ceilingDb);

    /** True when a frame was analysed since the last call. */
    bool takeNewData() noexcept { return newData.exchange (false); }

private:
    friend class cmn::FftAnalyser<float>;

    cmn::FftAnalyser<float>* analyser;
    std::atomic<bool> newData { false };
    cmn::FftAnalyser<float>::Ptr keepAlive;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FftAnalyserClient)
};
