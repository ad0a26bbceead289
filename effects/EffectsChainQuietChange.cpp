#include "effects/EffectsChainStateHandler.h"

namespace zbd
{
EffectsChain::QuietChange::QuietChange (EffectsChain& chainToChange, const juce::XmlElement* stateToRestore,
                                        cmn::VersionNumber version)
    : chain (chainToChange)
{
    // Built while the old sound plays on, so the swap made in silence only takes them in.
    if (stateToRestore != nullptr)
        chain.stateHandler->prepareAhead (*stateToRestore, version, this);

    quiet = std::make_unique<ScopedQuiet> (chain);
    outer = std::exchange (chain.openChange, this);
}

EffectsChain::QuietChange::~QuietChange()
{
    chain.openChange = outer;
    quiet.reset(); // the sound comes back before anybody hears of the change

    auto held = std::move (waiting);
    if (outer != nullptr)
        outer->waiting.insert (outer->waiting.end(), std::make_move_iterator (held.begin()), std::make_move_iterator (held.end()));
    else
        for (auto& emit : held)
            emit();

    chain.stateHandler->dropPreparedAhead (this);
}
} // namespace zbd
