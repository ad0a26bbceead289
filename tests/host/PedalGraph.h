#pragma once

#include <juce_core/juce_core.h>

namespace kztest
{
/** The fuzz drive's and the fuzz clipper's type uids, as a chain state names them. */
inline const juce::String driveUid ("B3611F91-7CE6-484D-A065-B1A6A030CDF4"), clipperUid ("B7EDE606-ED59-4076-AC78-7E1CFE0A36B8");

/** The drive's element in a chain state, or null. */
inline juce::XmlElement* driveIn (juce::XmlElement& chain)
{
    for (auto* effect : chain.getChildWithTagNameIterator ("effect"))
        if (effect->getStringAttribute ("uid") == driveUid)
            return effect;
    return nullptr;
}

/** Puts the fuzz clipper, with settings of its own, in the drive's place in a chain state. */
inline void putClipperForDrive (juce::XmlElement& chain)
{
    if (auto* drive = driveIn (chain))
    {
        drive->setAttribute ("uid", clipperUid);
        auto* parameters = drive->getChildByName ("Parameters");
        parameters->deleteAllChildElements();
        for (auto [id, value] : { std::pair ("on_off", 1.0), std::pair ("sustain", 0.8), std::pair ("harmonics", 0.65),
                                  std::pair ("smoothing", 0.5), std::pair ("clip1", 0.3), std::pair ("clip2", -0.2),
                                  std::pair ("level", 0.65), std::pair ("high_q", 1.0) })
        {
            auto* p = parameters->createNewChildElement ("PARAM");
            p->setAttribute ("id", id);
            p->setAttribute ("value", value);
        }
    }
}
} // namespace kztest
