#include "effects/EffectsChainStateHandler.h"
#include "effects/AddOrRemoveEffect.h"

namespace zbd
{
EffectsChain::QuietChange::QuietChange (EffectsChain& chainToChange, const juce::XmlElement* stateToRestore,
                                        cmn::VersionNumber version)
    : chain (chainToChange)
{
    // Built while the old sound plays on, so the swap made in silence only takes them in.
    if (stateToRestore != nullptr)
        chain.stateHandler->prepareAhead (*stateToRestore, version, this);

    holdTheSound();
}

EffectsChain::QuietChange::QuietChange (EffectsChain& chainToChange, const juce::Array<const juce::UndoableAction*>& edits)
    : chain (chainToChange)
{
    // The undo history keeps the nodes it holds stowed: each is rebuilt and prepared here, while
    // the old sound plays on. An undo or redo of the edits puts every one of them back. The
    // undo manager hands its edits out as const; these are about to change anyway.
    for (auto* edit : edits)
        if (auto* held = dynamic_cast<const AddOrRemoveEffect*> (edit))
            if (auto* node = const_cast<AddOrRemoveEffect*> (held)->readyHeldNode(); node != nullptr && node->preparedAhead.factor <= 0)
                node->preparedAhead = chain.prepareNodeForAllFactors (*node);

    holdTheSound();
}

void EffectsChain::QuietChange::holdTheSound()
{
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
    {
        for (auto& emit : held)
            emit();
        // Only now: a control the change unbound and bound again was never unbound to the host.
        chain.announceUnboundControls();
    }

    chain.stateHandler->dropPreparedAhead (this);
}
} // namespace zbd
