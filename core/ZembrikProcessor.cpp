/*
 * Ties three pedal controls in the effects chain to fixed host parameters, and opens the editor at
 * its saved size. One static table drives the forwarding: the manager binds a row when a matching
 * node enters the chain and unbinds it when that node leaves. The processor follows the same two
 * events separately, to listen to the node parameters themselves. Controls in the editor ask for
 * attachments by id, and forwarding ids are tried before the common lookup.
 */
#include "core/ZembrikProcessor.h"
#include "core/PluginStateManager.h"
#include "effects/EffectsChain.h"
// The processor builds its editor.
#include "ui/editor/ZembrikEditor.h"

namespace
{
// The node's own parameters, in its order (the node's parameter tree shadows the framework's list).
const juce::Array<juce::AudioProcessorParameter*>& parametersOf (zbd::EffectBase& node)
{
    return static_cast<juce::AudioProcessor&> (node).getParameters();
}

juce::RangedAudioParameter* findParameter (zbd::EffectBase& node, const juce::String& id)
{
    // Null when the node has no parameter of that id, or has one that is not ranged; callers must
    // check.
    for (auto* p : parametersOf (node))
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->paramID == id)
            return ranged;
    return nullptr;
}
} // namespace

const std::vector<ZembrikProcessor::ForwardedParameterInfo>& ZembrikProcessor::forwardedParameterTable()
{
    // The row order is a contract: row i configures forwarding parameter i, and forwardedIdOf
    // treats row 0 apart from the rest.
    static const std::vector<ForwardedParameterInfo> table {
        { "2014CA72-561A-4B6C-8063-1AE49A46906F", 1, "gain", "volumeParam", "Volume", 1 },
        { "FAD8DF73-921A-405F-94F7-495C48440AA5", 0, "tone", "toneParam", "Tone", 1 },
        { "B3611F91-7CE6-484D-A065-B1A6A030CDF4", 0, "sustain", "sustainParam", "Sustain", 1 },
    };
    return table;
}

//==============================================================================
ZembrikProcessor::ParamForwardManager::ParamForwardManager (juce::AudioProcessor& processorToUse, zbd::EffectsChain& chainToFollow)
    : zbd::ParamForwardManager (processorToUse, chainToFollow, (int) forwardedParameterTable().size(), [] (int i)
      {
          const auto& row = forwardedParameterTable()[(size_t) i];
          return juce::ParameterID (row.forwardingId, row.versionHint);
      })
{
}

ZembrikProcessor::ParamForwardManager::~ParamForwardManager() = default;

void ZembrikProcessor::ParamForwardManager::effectAdded (zbd::EffectBase& node)
{
    const auto& table = forwardedParameterTable();
    for (int i = 0; i < (int) table.size(); ++i)
    {
        const auto& row = table[(size_t) i];
        // Both uid and instance number must match, so a further node of the same kind takes no
        // host control.
        if (node.getUid() != row.effectUid || node.getInstanceNumber() != row.instance)
            continue;
        // The lambda holds the row by reference, which is sound because the table is static and
        // outlives each binding. Binding i to i + 1 touches this row alone.
        if (auto* target = findParameter (node, row.targetParameterId))
            bindRange (i, i + 1, [target, &row] (int) { return std::make_pair (target, row.hostName); });
    }
}

void ZembrikProcessor::ParamForwardManager::effectRemoved (zbd::EffectBase& node)
{
    // Only the controls bound to this node go; the others keep their nodes.
    const auto& nodeParameters = parametersOf (node);
    // Nodes are matched by the bound parameter's address, not by uid, so another node of the same
    // kind keeps its control.
    for (int i = 0; i < getParameters().size(); ++i)
        if (auto* target = getParameters().getUnchecked (i)->getTarget(); target != nullptr && nodeParameters.contains (target))
            unbindRange (i, i + 1);
}

//==============================================================================
cmn::PluginProcessor::Options ZembrikProcessor::createOptions()
{
    Options options;
    // This runs before the base class is constructed, so the factory captures nothing and gets the
    // processor as an argument when it is called.
    options.createForwardingManager = [] (cmn::PluginProcessor& processor) -> std::unique_ptr<kvb::ForwardingParametersManager>
    {
        return std::make_unique<ParamForwardManager> (processor, processor.getEffectsChain());
    };
    return options;
}

ZembrikProcessor::ZembrikProcessor()
    : cmn::PluginProcessor (createOptions())
{
    auto& effects = getEffectsChain();
    // The base class may announce nodes only through these signals; both handlers capture this and
    // are disconnected in the destructor.
    removedConnection = effects.effectRemoved.connect ([this] (zbd::EffectBase* node) { if (node != nullptr) effectRemoved (*node); });
    addedConnection = effects.effectAdded.connect ([this] (zbd::EffectBase* node) { if (node != nullptr) effectAdded (*node); });

    // Only the complete processor may receive updates from the message thread.
    startUpdates();
}

ZembrikProcessor::~ZembrikProcessor()
{
    // Pending work is cancelled while the whole object still exists, before the handlers are cut
    // and the members destroyed.
    cancelPendingWork();
    addedConnection.disconnect();
    removedConnection.disconnect();
}

static juce::String forwardedIdOf (zbd::EffectBase& node)
{
    const auto& table = ZembrikProcessor::forwardedParameterTable();
    // Row 0 needs its instance number too, while the later rows match by uid alone. A tone node
    // with instance number 3 is therefore listened to, although the forward manager leaves it
    // unbound.
    if (node.getUid() == table[0].effectUid && node.getInstanceNumber() == table[0].instance)
        return table[0].targetParameterId;
    for (size_t row = 1; row < table.size(); ++row)
        if (node.getUid() == table[row].effectUid)
            return table[row].targetParameterId;
    return {};
}

void ZembrikProcessor::effectAdded (zbd::EffectBase& node)
{
    // The listener ignores ids without a smoothing record; nothing else changes.
    if (auto id = forwardedIdOf (node); id.isNotEmpty())
        node.getParameters().addParameterListener (id, this);
}

void ZembrikProcessor::effectRemoved (zbd::EffectBase& node)
{
    // The id is worked out again, not remembered, so it matches the one added only while the
    // node's uid and instance number stay the same.
    if (auto id = forwardedIdOf (node); id.isNotEmpty())
        node.getParameters().removeParameterListener (id, this);
}

juce::Point<int> ZembrikProcessor::getSavedWindowSize() const
{
    const auto& ui = getStateManager().getUIState();
    return { ui.getInt ("wnd_width", -1), ui.getInt ("wnd_height", -1) };
}

juce::AudioProcessorEditor* ZembrikProcessor::createEditor()
{
    auto* editor = new ZembrikEditor (*this);
    editor->setSize (1024, 600);

    // A saved size that cannot be a window (a damaged state) counts as none.
    auto size = getSavedWindowSize();
    // One bad side discards both: 1200 by 0 opens at the default size, as does the -1 by -1 of a
    // state with no saved size. 10000 itself still passes.
    const auto usable = [] (int extent) { return extent > 0 && extent <= 10000; };
    if (! usable (size.x) || ! usable (size.y))
        size = editor->getDefaultSize();

    editor->setSize (size.x, size.y);
    editor->initialise();
    return editor;
}

cmn::FlaggedParameterAttachment::SliderAttachment* ZembrikProcessor::createSliderAttachment (const juce::String& id, juce::Slider& slider)
{
    // A forwarded control is attached to the forwarding tree with that tree's undo manager, so
    // moving it goes through the host parameter. The dereference relies on the tree knowing each
    // id that findForwardingParameter finds.
    if (auto* forwarding = getForwardingManager(); forwarding != nullptr && forwarding->findForwardingParameter (id) != nullptr)
        return new cmn::FlaggedParameterAttachment::SliderAttachment (*forwarding->getTree().getParameter (id), slider, forwarding->getTree().undoManager);
    return cmn::PluginProcessor::createSliderAttachment (id, slider);
}

cmn::FlaggedParameterAttachment::ButtonAttachment* ZembrikProcessor::createButtonAttachment (const juce::String& id, juce::Button& button)
{
    // The same order of lookup as for sliders; keep the two in step.
    if (auto* forwarding = getForwardingManager(); forwarding != nullptr && forwarding->findForwardingParameter (id) != nullptr)
        return new cmn::FlaggedParameterAttachment::ButtonAttachment (*forwarding->getTree().getParameter (id), button, forwarding->getTree().undoManager);
    return cmn::PluginProcessor::createButtonAttachment (id, button);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The plug-in wrapper calls this for a new instance and owns the result.
    return new ZembrikProcessor();
}
