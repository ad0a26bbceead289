/*
 * Drives forwarding parameters directly, with targets bound by hand instead of by an effect chain.
 * The fixture sets up three proxies on a bare processor and a recorder in the host's place: values
 * written to a proxy go down to its target, while target changes and gestures go up to the
 * recorder. Targets belong to the test or its node, so each must be unbound or replaced before it
 * is freed. The last test runs that rule under load, with reader threads on the proxies while
 * targets are swapped and freed.
 */
#include <gtest/gtest.h>
#include <thread>
#include "core/ForwardingParametersManager.h"
#include "core/FloatParameter.h"
#include "effects/JuceProcWrapper.h"
#include "support/MessagePump.h"

using kvb::ForwardingParameter;
using kvb::ForwardingParametersManager;

namespace
{
/** Stands in for the host: counts parameter-info updates, value reports and gestures. */
struct HostRecorder : juce::AudioProcessorListener
{
    // Reports are kept in order with their parameter index, so a test can check which proxy spoke,
    // how often and what it said last.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        values.push_back ({ index, value });
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.parameterInfoChanged)
            ++infoUpdates;
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gesturesBegun; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gesturesEnded; }

    std::vector<std::pair<int, float>> values;
    int infoUpdates = 0, gesturesBegun = 0, gesturesEnded = 0;
};

/** Counts changes reported by a target parameter. */
struct ChangeCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float v) override { ++changes; last = v; }
    void parameterGestureChanged (int, bool) override {}
    // Atomic because the forwarding tests write from other threads; a report on the wrong thread
    // then shows up as a wrong count, not as a data race.
    std::atomic<int> changes { 0 };
    // Starts outside 0 to 1, so it cannot pass for a reported value.
    std::atomic<float> last { -1.0f };
};

struct Forwarding : ::testing::Test
{
    Forwarding()
    {
        // The three parameters exist by now, so the recorder starts with empty counts.
        processor.addListener (&host);
    }
    ~Forwarding() override
    {
        // Destroyed while both the processor and the recorder are still there to take a last
        // notification.
        manager.reset();
        processor.removeListener (&host);
    }

    ForwardingParameter& proxy (int i) { return *manager->getParameters()[i]; }

    // The range 0 to 10 in steps of 0.5 gives 10 / 0.5 + 1 = 21 steps, and the default 2.5 is 0.25
    // normalised. Test values are chosen to fall on a step, so snapping does not alter them.
    static std::unique_ptr<juce::AudioParameterFloat> makeTarget (const juce::String& name = "Drive")
    {
        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "drive", 1 }, name,
                                                            juce::NormalisableRange<float> (0.0f, 10.0f, 0.5f), 2.5f);
    }

    zbd::JuceProcWrapper processor { "host" };
    HostRecorder host;
    // The function turns an index into an id, giving fwd0, fwd1 and fwd2. The processor is
    // declared above because the manager adds its parameters to it.
    std::unique_ptr<ForwardingParametersManager> manager = std::make_unique<ForwardingParametersManager> (
        processor, 3, [] (int i) { return juce::ParameterID ("fwd" + juce::String (i), 1); });
};
} // namespace

TEST_F (Forwarding, UnboundProxyIsUnusedAndInert)
{
    EXPECT_EQ (processor.getParameters().size(), 3);
    EXPECT_EQ (manager->getTree().state.getType().toString(), "fwd_params");
    auto& p = proxy (0);
    EXPECT_EQ (p.getParameterID(), "fwd0");
    EXPECT_EQ (p.getName (100), "Unused");
    EXPECT_EQ (p.getValue(), 0.0f);
    EXPECT_EQ (p.getDefaultValue(), 0.0f);
    EXPECT_EQ (p.getText (0.5f, 100), "");
    EXPECT_EQ (p.getValueForText ("3"), 0.0f);
    EXPECT_EQ (p.getNormalisableRange().start, 0.0f);
    EXPECT_EQ (p.getNormalisableRange().end, 1.0f);
    EXPECT_EQ (p.getNormalisableRange().interval, 0.01f);
    // An unbound proxy has a range of 0 to 1 in steps of 0.01, so 1 / 0.01 + 1 = 101.
    EXPECT_EQ (p.getNumSteps(), 101);
    EXPECT_FALSE (p.supportsModulation());
    // With no target the value is dropped, not stored for a later binding.
    p.setValue (0.7f);
    EXPECT_EQ (p.getValue(), 0.0f);
    EXPECT_EQ (manager->findForwardingParameter ("fwd2"), &proxy (2));
    // Ids are matched with case, and an unknown one gives null.
    EXPECT_EQ (manager->findForwardingParameter ("FWD2"), nullptr);
    EXPECT_EQ (manager->findForwardingParameter ("nothing"), nullptr);
}

TEST_F (Forwarding, BoundProxyShowsTheTargetAndItsOwnName)
{
    auto owned = makeTarget();
    // Held by its base type because AudioParameterFloat makes getValue, setValue and the text
    // conversions private.
    juce::RangedAudioParameter* target = owned.get();
    target->setValueNotifyingHost (0.3f);
    auto& p = proxy (1);

    // The empty name means the target's own name is shown. The last argument holds back the
    // parameter-info update, leaving it to the caller to tell the host.
    p.setTarget (target, {}, true);
    EXPECT_EQ (p.getName (100), "Drive");
    // A name taken from the target is cut to the length asked for, unlike the given name further
    // down.
    EXPECT_EQ (p.getName (3), "Dri");
    EXPECT_EQ (p.getValue(), target->getValue());
    EXPECT_EQ (p.getDefaultValue(), target->getDefaultValue());
    EXPECT_EQ (p.getText (0.5f, 100), target->getText (0.5f, 100));
    EXPECT_EQ (p.getValueForText ("5"), target->getValueForText ("5"));
    EXPECT_EQ (p.getNormalisableRange().end, 10.0f);
    EXPECT_EQ (p.getNumSteps(), 21);
    // Holding back the info update does not hold back the value: the host would otherwise keep
    // showing the unbound 0.
    ASSERT_FALSE (host.values.empty()) << "binding reports the target's value to the host";
    EXPECT_EQ (host.values.back().first, p.getParameterIndex());
    EXPECT_FLOAT_EQ (host.values.back().second, target->getValue());

    p.setTarget (target, "Sustain", true);
    EXPECT_EQ (p.getName (3), "Sustain") << "a given name is shown whole";

    p.setTarget (nullptr, {}, true);
    EXPECT_EQ (p.getName (100), "Unused");
    EXPECT_EQ (p.getValue(), 0.0f);
}

TEST_F (Forwarding, HostIsToldOncePerCallUnlessDeferredOrSuspended)
{
    auto a = makeTarget(), b = makeTarget(), c = makeTarget();
    juce::RangedAudioParameter* targets[] = { a.get(), b.get(), c.get() };
    auto provider = [&] (int i) { return std::make_pair (targets[i], juce::String ("P") + juce::String (i)); };

    // The cases run in order and build on each other: each starts from the bindings the one before
    // left, and suspension is switched on in the fifth and off at the end of the sixth.
    struct Case
    {
        const char* what;
        std::function<void()> action;
        int expectedUpdates;
    };
    // The second case sets the target that is already bound and the host is still told. A range of
    // three proxies costs one update, not three.
    const Case cases[] = {
        { "deferred setTarget", [&] { proxy (0).setTarget (a.get(), {}, true); }, 0 },
        { "setTarget", [&] { proxy (0).setTarget (a.get(), {}, false); }, 1 },
        { "bindRange", [&] { manager->bindRange (0, 3, provider); }, 1 },
        { "unbindRange", [&] { manager->unbindRange (0, 3); }, 1 },
        { "suspended bindRange", [&] { manager->setSuspendHostNotifications (true); manager->bindRange (0, 3, provider); }, 0 },
        { "suspended unbindRange", [&] { manager->unbindRange (0, 3); manager->setSuspendHostNotifications (false); }, 0 },
    };
    for (auto& step : cases)
    {
        host.infoUpdates = 0;
        step.action();
        EXPECT_EQ (host.infoUpdates, step.expectedUpdates) << step.what;
    }

    // The last case left everything unbound, so the range is bound once more to check names and
    // targets.
    manager->bindRange (0, 3, provider);
    EXPECT_EQ (proxy (2).getName (100), "P2");
    EXPECT_EQ (proxy (2).getTarget(), c.get());
    manager->unbindRange (0, 3); // before the targets go
}

// A host value reaches the target before setValue returns on any thread, so the audio thread's
// next block hears it; the target's listeners hear it at once on the message thread and, from
// another thread, when the message thread comes round.
TEST_F (Forwarding, HostValuesReachTheTargetAtOnceAndItsListenersOnTheMessageThread)
{
    auto owned = makeTarget();
    juce::RangedAudioParameter* target = owned.get();
    ChangeCounter targetChanges;
    target->addListener (&targetChanges);
    auto& p = proxy (0);
    p.setTarget (target, {}, true);
    // Binding has just reported the target's value; cleared so that an echo would stand out.
    host.values.clear();

    p.setValue (0.75f);
    EXPECT_FLOAT_EQ (target->getValue(), 0.75f) << "applied before setValue returns";
    // This is the message thread, so the listener has already been called when setValue returns.
    EXPECT_EQ (targetChanges.changes.load(), 1);
    EXPECT_TRUE (host.values.empty()) << "the host's own change is not echoed back";

    p.setValue (target->getValue());
    EXPECT_EQ (targetChanges.changes.load(), 1) << "an equal value changes nothing";

    // Joining without running the message loop separates the two halves: the value must be there
    // already, the listener call must not.
    std::thread ([&p] { p.setValue (0.25f); }).join();
    EXPECT_FLOAT_EQ (target->getValue(), 0.25f) << "applied on the calling thread";
    EXPECT_EQ (targetChanges.changes.load(), 1) << "listeners are not told on the calling thread";
    EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return targetChanges.changes.load() == 2; }));
    EXPECT_FLOAT_EQ (targetChanges.last.load(), 0.25f);
    EXPECT_TRUE (host.values.empty());

    // Two writes before the message thread comes round: the listeners hear the last one only,
    // and an older value never replaces it.
    std::thread ([&p] { p.setValue (0.5f); p.setValue (1.0f); }).join();
    EXPECT_FLOAT_EQ (target->getValue(), 1.0f);
    EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return targetChanges.changes.load() == 3; }));
    // Runs on for a while so that a second, late delivery would raise the count to 4 and be
    // caught.
    kztest::runMessageLoopFor (30);
    EXPECT_EQ (targetChanges.changes.load(), 3);
    EXPECT_FLOAT_EQ (targetChanges.last.load(), 1.0f);
    EXPECT_FLOAT_EQ (target->getValue(), 1.0f);
    EXPECT_TRUE (host.values.empty());

    // The counter is destroyed before the target, so it has to leave the listener list first; the
    // proxy then lets go of the target before that is freed.
    target->removeListener (&targetChanges);
    p.setTarget (nullptr, {}, true);
}

TEST_F (Forwarding, TargetChangesAndGesturesReachTheHost)
{
    zbd::JuceProcWrapper node ("node"); // gestures need a parameter that belongs to a processor
    // Released because the node takes ownership in addParameter; from here the target lives as
    // long as the node.
    auto* target = makeTarget().release();
    node.addParameter (target);
    auto& p = proxy (0);
    p.setTarget (target, {}, true);
    host.values.clear();

    target->beginChangeGesture();
    target->setValueNotifyingHost (0.5f);
    target->endChangeGesture();
    // One change inside a gesture gives one value report, with the gesture's begin and end counted
    // apart.
    ASSERT_EQ (host.values.size(), 1u);
    EXPECT_FLOAT_EQ (host.values[0].second, 0.5f);
    EXPECT_EQ (host.gesturesBegun, 1);
    EXPECT_EQ (host.gesturesEnded, 1);

    // As a binding tells the bound value, an unbinding tells the unbound one, once, when the
    // change that unbound it is over.
    p.setTarget (nullptr, {}, true);
    EXPECT_EQ (host.values.size(), 1u) << "the unbound value was told inside the change that unbound it";
    // setTarget only notes that the unbound value is owed; this call sends it.
    p.sendPendingUnboundNotice();
    ASSERT_EQ (host.values.size(), 2u);
    EXPECT_FLOAT_EQ (host.values[1].second, 0.0f);
    // Already unbound, so this owes no new notice and the call below has nothing to send.
    p.setTarget (nullptr, {}, true);
    target->setValueNotifyingHost (0.2f);
    p.sendPendingUnboundNotice();
    EXPECT_EQ (host.values.size(), 2u) << "an unbound target no longer reaches the host";

    // A graph change unbinds and binds again in one go: the host hears the bound value only. A
    // 0 told in between would come back from the host with a block after the new binding.
    p.setTarget (target, {}, true);
    host.values.clear();
    p.setTarget (nullptr, {}, true);
    p.setTarget (target, {}, true);
    // The second binding has cancelled the notice owed by the unbinding, so this sends nothing.
    p.sendPendingUnboundNotice();
    EXPECT_EQ (host.values.size(), 1u);
    // Cast to the base type for the same reason as above: getValue is private in
    // AudioParameterFloat.
    EXPECT_FLOAT_EQ (host.values.back().second, static_cast<juce::AudioProcessorParameter*> (target)->getValue());
    p.setTarget (nullptr, {}, true); // the node goes before the proxy
}

TEST_F (Forwarding, ModulationGoesToTargetsThatTakeIt)
{
    kvb::PercentParameter modulated ({ "mix", 1 }, "Mix", 0.5f);
    auto plain = makeTarget();
    auto& p = proxy (0);

    p.setTarget (&modulated, {}, true);
    EXPECT_TRUE (p.supportsModulation());
    p.setModulationOffset (0.25);
    // The offset is added to the parameter's own normalised value: 0.5 + 0.25 = 0.75.
    EXPECT_NEAR (modulated.getModulatedValue(), 0.75f, 1e-6f);

    // Re-targets without unbinding first; support for modulation must follow the new target.
    p.setTarget (plain.get(), {}, true);
    EXPECT_FALSE (p.supportsModulation());
    EXPECT_FALSE (p.supportsSecondaryModulation());
    p.setModulationOffset (0.5); // nothing to forward to
    // Both targets are locals that go before the fixture's proxies, so the binding must not
    // outlast this test.
    p.setTarget (nullptr, {}, true);
}

TEST_F (Forwarding, AttachmentsFollowTheBoundTarget)
{
    auto target = makeTarget();
    proxy (0).setTarget (target.get(), {}, true);
    juce::Slider slider;
    {
        // Built on the manager's tree with the proxy's id, so the slider gets its limits through
        // the proxy: 10 from the target, not the unbound maximum of 1.
        juce::AudioProcessorValueTreeState::SliderAttachment attachment (manager->getTree(), "fwd0", slider);
        EXPECT_DOUBLE_EQ (slider.getMaximum(), 10.0);
        // A synchronous notification has the attachment pass the value on before setValue returns,
        // so the target can be read on the next line.
        slider.setValue (5.0, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (target->get(), 5.0f);
    }
    // The attachment's block has closed, so no slider is tied to the proxy when its target goes.
    proxy (0).setTarget (nullptr, {}, true);
}

// Host threads read and write the proxies while the message thread re-targets them and frees
// each old target right away. Built with -fsanitize=address or thread, a reader that could still
// reach a freed target fails here.
TEST_F (Forwarding, ReadersNeverReachATargetThatIsBeingFreed)
{
    std::atomic<bool> stop { false };
    std::atomic<long> reads { 0 };
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back ([&, t]
        {
            // Three readers for three proxies, one each, so every proxy is in use while it is
            // re-targeted.
            auto& p = proxy (t % 3);
            while (! stop.load())
            {
                auto v = p.getValue();
                auto name = p.getName (100);
                auto text = p.getText (v, 100);
                auto steps = p.getNumSteps();
                // Readers 0 and 2 write 0.5 and reader 1 writes 0.75, so host values are posted
                // while their targets come and go.
                p.setValue (0.5f + 0.25f * (float) (t % 2));
                p.setModulationOffset (0.0);
                juce::ignoreUnused (name, text, steps, p.getDefaultValue(), p.getValueForText ("1"));
                reads.fetch_add (1);
            }
        });

    // current owns the targets bound now; pendingFrees holds the replaced ones until bindRange has
    // returned.
    std::vector<std::unique_ptr<kvb::PercentParameter>> current (3), pendingFrees;
    for (int round = 0; round < 3000; ++round)
    {
        manager->bindRange (0, 3, [&] (int i)
        {
            auto next = std::make_unique<kvb::PercentParameter> (juce::ParameterID { "t" + juce::String (i), 1 }, "T", 0.5f);
            auto* raw = next.get();
            // After the swap next owns the old target, or null in the first round and in a round
            // after an unbinding.
            std::swap (current[(size_t) i], next);
            // The old target is still bound to proxy i here; bindRange re-targets it first.
            pendingFrees.push_back (std::move (next));
            return std::make_pair (static_cast<juce::RangedAudioParameter*> (raw), juce::String ("Bound"));
        });
        pendingFrees.clear(); // every old target was unbound by now
        // Every third round takes the other way out: unbind to no target at all, then free.
        // Unbinding has to come first, since clear() destroys the targets at once.
        if (round % 3 == 0)
        {
            manager->unbindRange (0, 3);
            current.clear();
            current.resize (3);
        }
        if (round % 50 == 0)
            kztest::runMessageLoopFor (1); // let posted host values land on live targets
    }
    // The readers are stopped and joined before the last unbinding, as they use the proxies and
    // the local atomics until then.
    stop.store (true);
    for (auto& r : readers)
        r.join();
    // The targets in current are freed when the test returns, before the fixture destroys the
    // manager.
    manager->unbindRange (0, 3);
    // Delivers what the readers posted last, so that nothing is left in the queue for a later
    // test.
    kztest::dispatchPendingMessages();
    // Only shows that the readers really ran; a bad access would surface as a crash or a sanitizer
    // report.
    EXPECT_GT (reads.load(), 0);
}
