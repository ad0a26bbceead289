/*
 * Ties the registration with an analyser to this object's lifetime and passes path requests on to
 * that analyser.
 */
#include "ui/editor/FftAnalyserClient.h"

FftAnalyserClient::FftAnalyserClient (cmn::FftAnalyser<float>& a)
    : analyser (&a), keepAlive (&a)
{
    analyser->addClient (this);
}

FftAnalyserClient::~FftAnalyserClient()
{
    // Unregistering comes first, while the pointer that keeps the analyser alive still holds it.
    analyser->removeClient (this);
    analyser = nullptr;
    keepAlive = nullptr;
}

bool FftAnalyserClient::createPath (juce::Path& path, juce::Rectangle<int> bounds, float smoothing,
                                    float minFreq, float maxFreq, float floorDb, float ceilingDb)
{
    if (analyser == nullptr)
        return false;
    analyser->createPath (path, bounds.toFloat(), smoothing, minFreq, maxFreq, floorDb, ceilingDb);
    return true;
}
