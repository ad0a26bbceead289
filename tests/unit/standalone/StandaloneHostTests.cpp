#include "app/settings/InstanceLog.h"
#include "app/settings/SettingsDialog.h"
#include "app/settings/SettingsFile.h"
#include "app/settings/StandaloneAudioSettingsPanel.h"
#include "app/standalone/ChosenChannelsDeviceType.h"
#include "app/standalone/StndlPluginApp.h"
#include "app/standalone/StndlPluginClientWnd.h"
#include "app/standalone/StndlPluginFrameWnd.h"
#include "app/standalone/StndlPluginHolder.h"
#include "core/AppAdapterImpl.h"
#include "core/ZembrikProcessor.h"
#include "platform/QuitSignals.h"
#include "platform/UserInstanceLock.h"
#include "support/LoggedAssertions.h"
#include "support/MessagePump.h"
#include "support/MouseEvents.h"
#include "support/Pictures.h"
#include "ui/controls/CallbackComboProperty.h"
#include "ui/controls/ChannelToggleProperty.h"
#include "ui/editor/FullClientDialog.h"
#include "ui/editor/PluginEditor.h"
#include "unit/look/LookTestSupport.h"
#include "unit/settings/FakeAudioDevice.h"
#include "unit/settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this. It goes to posix_spawnp below, so that jackd
// inherits the test's environment.
extern char** environ;

using namespace cmn;

namespace
{
/** The standalone holder as the application builds it, over properties in memory, in a fresh
    configuration folder; the wrapper type goes back to what it was afterwards. The devices
    open as they would for the program (on a test machine usually none does). */
struct StandaloneHostTest : ::testing::Test
{
    // The window goes first because it was built on a raw pointer to the holder. The message loop
    // then runs briefly so that messages posted during the teardown arrive while the folder and
    // the properties still exist, as members are destroyed only after this body.
    ~StandaloneHostTest() override
    {
        window.reset();
        holder.reset();
        kztest::runMessageLoopFor (30);
        // Both values below belong to the whole process, not to the holder. Left as they are, the
        // next test in the same program would start as a standalone application.
        AppAdapterImpl::getInstance().setWrapperType (savedWrapperType);
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
    }

    // The new holder is complete before the assignment deletes an old one. A test that wants to
    // start from what the old one saves must therefore reset holder first, since the saving
    // happens when the holder goes.
    StndlPluginHolder& makeHolder (StndlPluginHolder::DeviceManager::TypeFactory deviceTypes = {})
    {
        // The holder gets the address of the fixture's property set, so a test can read what was
        // saved after the holder is gone and can plant values before the next one is built.
        holder = std::make_unique<StndlPluginHolder> (&properties, false, juce::String(), juce::Array<StndlPluginHolder::PluginInOuts>(),
                                                      std::move (deviceTypes));
        return *holder;
    }

    /** Device types for the holder's manager: stand-ins, in the order given. */
    static StndlPluginHolder::DeviceManager::TypeFactory standIns (juce::StringArray names)
    {
        // The names are captured by copy because the returned factory is called later, when the
        // parameter no longer exists. The array owns the types added to it.
        return [names] (juce::OwnedArray<juce::AudioIODeviceType>& types)
        {
            for (auto& name : names)
                types.add (new kztest::FakeAudioDeviceType (name));
        };
    }

    juce::String openDeviceName()
    {
        // With nothing open the result is a readable marker instead of a null access, so a failed
        // comparison shows that no device was there.
        auto* device = holder->getDeviceManager().getCurrentAudioDevice();
        return device != nullptr ? device->getName() : "<none>";
    }

    // Returns the processor's state as raw bytes, so that comparing two blocks compares the states
    // byte for byte.
    juce::MemoryBlock stateOf (ZembrikProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    /** The text of the message the window's editor shows, or nothing. */
    juce::String shownMessage() const
    {
        // Without a window or an editor the result is empty too, the same as with no message
        // shown. A test that expects silence needs its window in place first.
        auto* editor = window != nullptr ? window->getClient()->getEditor() : nullptr;
        if (editor == nullptr)
            return {};

        // Looks through the editor's direct children and takes the first dialog whose content is a
        // message box. Dialogs with other content are passed over.
        for (auto* child : editor->getChildren())
            if (auto* dialog = dynamic_cast<FullClientDialog*> (child))
                if (auto* box = dynamic_cast<FullClientDialog::MessageBox*> (dialog->getContent()))
                    return box->getText();
        return {};
    }

    /** The audio page over the holder's device manager, as Settings opens it. */
    std::unique_ptr<StandaloneAudioSettingsPanel> openAudioPage()
    {
        // The page works on the holder's device manager, so it has to be dropped before the
        // holder. It gets its size here because no dialog lays it out.
        auto page = std::make_unique<StandaloneAudioSettingsPanel> (holder->getDeviceManager());
        page->setSize (690, 460);
        return page;
    }

    // Gives the names in the order of the rows, so a comparison checks the order as well. A
    // section that does not exist gives an empty list.
    static juce::StringArray rowNames (StandaloneAudioSettingsPanel& page, const juce::String& section)
    {
        juce::StringArray names;
        if (auto* s = page.getPropertiesPanel()->getSectionByName (section))
            for (auto* row : s->getRows())
                names.add (row->getName());
        return names;
    }

    // Stops at the first row of that name in any section, then casts it. Null therefore means
    // either that there is no such row or that the row is of another type. The page rebuilds its
    // rows when the devices change, so look a row up again after a change instead of keeping the
    // pointer.
    template <typename RowType>
    static RowType* findRow (StandaloneAudioSettingsPanel& page, const juce::String& name)
    {
        auto& panel = *page.getPropertiesPanel();
        for (int i = 0; i < panel.getNumSections(); ++i)
            for (auto* row : panel.getSection (i)->getRows())
                if (row->getName() == name)
                    return dynamic_cast<RowType*> (row);
        return nullptr;
    }

    /** The device the holder's manager opened, seen through the holder's wrapper. */
    juce::AudioIODevice* wrappedDevice()
    {
        // With nothing open the cast yields null and the null pointer itself is returned, so
        // callers have to check the result.
        auto* opened = holder->getDeviceManager().getCurrentAudioDevice();
        if (auto* wrapper = dynamic_cast<ChosenChannelsDeviceType::Device*> (opened))
            return &wrapper->getWrappedDevice();
        return opened;
    }

    /** What the holder's processor wrote into its instance log. */
    juce::String logText() const { return holder->getProcessor()->getInstanceLog().getLogFile().loadFileAsString(); }

    // Read while the fixture is constructed, before a test body can build a holder, which changes
    // this value.
    int savedWrapperType = AppAdapterImpl::getInstance().getWrapperType();
    // Declared before the holder and the window, so it is destroyed after them and they never
    // outlive their configuration folder.
    kztest::TempConfigFolder config;
    juce::PropertySet properties;
    std::unique_ptr<StndlPluginHolder> holder;
    std::unique_ptr<StndlPluginFrameWnd> window;
};
} // namespace

// Four characters carry three bytes, and a fill at the end takes one away. "S1ZQQgE=" has eight
// characters and one fill, which gives 6 - 1 = 5 bytes: KVPB and 0x01. Refused text must leave the
// target as it was, so that a caller never sees a half-decoded block.
TEST (StandaloneBase64, OnlyCompleteStandardBase64Decodes)
{
    // The bytes are null for text that must be refused; the loop reads them only when decodes is
    // true.
    struct Case { const char* text; bool decodes; const char* bytes; };
    const Case cases[] = {
        { "S1ZQQg==", true, "KVPB" },
        { "S1ZQQgE=", true, "KVPB\x01" },
        { "S1ZQQgEA", true, "KVPB\x01" "\0" },
        { "S1ZQ", true, "KVP" },
        { "S1ZQQg=", false, nullptr },      // not a multiple of four
        { "S1Z!QgEA", false, nullptr },     // a character outside the alphabet
        { "S1=QQgEA", false, nullptr },     // a fill before the end
        { "S1ZQQ=E=", false, nullptr },     // a fill followed by data
        { "S1ZQ QgE", false, nullptr },     // a blank
        { "S1ZQ\nQgEA", false, nullptr },
        { "", false, nullptr },
    };

    for (auto& c : cases)
    {
        // Nine known bytes without a terminator. A decoder that wrote something before it noticed
        // the bad character would show up in the comparison below.
        juce::MemoryBlock block ("unchanged", 9);
        EXPECT_EQ (StndlPluginHolder::decodeBase64 (c.text, block), c.decodes) << c.text;
        if (c.decodes)
            EXPECT_EQ (block.toString().length(), (int) std::strlen (c.bytes)) << c.text;
        else
            EXPECT_EQ (block.toString(), "unchanged") << c.text << ": nothing is written";
    }

    // Compares the whole six bytes, the last of which is zero. The lengths in the loop above both
    // stop at a zero byte, so for this text they compare 5 with 5 and say nothing about the sixth.
    juce::MemoryBlock exact;
    ASSERT_TRUE (StndlPluginHolder::decodeBase64 ("S1ZQQgEA", exact));
    EXPECT_EQ (exact, juce::MemoryBlock ("KVPB\x01\0", 6));
}

TEST_F (StandaloneHostTest, TheHolderBuildsAStandaloneProcessorAndPublishesItsDevices)
{
    auto& h = makeHolder();

    ASSERT_NE (h.getProcessor(), nullptr);
    EXPECT_EQ (h.getProcessor()->wrapperType, juce::AudioProcessor::wrapperType_Standalone);
    EXPECT_TRUE (AppAdapterImpl::getInstance().isStandalone());
    // The rest of the program reaches the audio devices through this adapter, so the pointer has
    // to be the holder's own manager and not a second one.
    EXPECT_EQ (AppAdapterImpl::getInstance().getAudioDeviceManager(), &h.getDeviceManager());
    EXPECT_EQ (h.getPlayer().getCurrentProcessor(), h.getProcessor());

    // The checks inside hold only without a device, because an opened device brings its own rate
    // and block size.
    if (h.getDeviceManager().getCurrentAudioDevice() == nullptr)
    {
        // The rate and size set before the devices opened stay; the missing device is told.
        EXPECT_EQ (h.getProcessor()->getSampleRate(), 44100.0);
        EXPECT_EQ (h.getProcessor()->getBlockSize(), 512);
        EXPECT_TRUE (logText().contains ("No audio device could be opened at start"));
    }

    holder.reset();
    // The manager goes with the holder, so a pointer left in the adapter would lead to a deleted
    // object.
    EXPECT_EQ (AppAdapterImpl::getInstance().getAudioDeviceManager(), nullptr);
    EXPECT_TRUE (properties.containsKey (StndlPluginHolder::filterStateKey));
    EXPECT_TRUE (properties.containsKey (StndlPluginHolder::audioSetupKey));
    // The key list keeps the order in which the values were first set. The comparison therefore
    // checks the names, the order of writing and that no third key was added to the empty set.
    EXPECT_EQ (properties.getAllProperties().getAllKeys(), juce::StringArray ({ "filterState", "audioSetup" }))
        << "the state first, then the device set-up, and nothing else";
}

TEST_F (StandaloneHostTest, TheSavedStateComesBackByteForByte)
{
    auto& first = makeHolder();
    auto* processor = first.getProcessor();
    processor->getParameters()[0]->setValueNotifyingHost (1.0f); // any change of the default state
    // Lets messages posted by the parameter change run before the state is saved, so that the
    // saved text and the bytes taken below describe the same settled state.
    kztest::runMessageLoopFor (30);
    first.savePluginState();
    const auto saved = stateOf (*processor);
    const auto text = properties.getValue (StndlPluginHolder::filterStateKey);
    holder.reset();

    makeHolder();
    // The text has been through a second save, when the first holder went, and a load by the new
    // one. Neither may change a character.
    EXPECT_EQ (properties.getValue (StndlPluginHolder::filterStateKey), text);
    EXPECT_EQ (stateOf (*holder->getProcessor()), saved);
}

TEST_F (StandaloneHostTest, ADamagedStateIsLoggedAndTheProcessorKeepsItsDefaultState)
{
    makeHolder();
    // Taken from an untouched processor, as the yardstick for the end of the test. The parameter
    // is then moved, so that a damaged state that was loaded after all would differ from it.
    const auto defaults = stateOf (*holder->getProcessor());
    holder->getProcessor()->getParameters()[0]->setValueNotifyingHost (1.0f);
    kztest::runMessageLoopFor (30);
    holder->savePluginState();
    // One character, at index 40, is replaced below and not removed, so the length stays a
    // multiple of four and only the alphabet check can refuse the text. The 40 characters before
    // it would decode to 30 bytes.
    auto text = properties.getValue (StndlPluginHolder::filterStateKey);
    holder.reset();

    // A character outside the alphabet past the blob's header: a decoded prefix would be a
    // header announcing more data than follows.
    properties.setValue (StndlPluginHolder::filterStateKey, text.substring (0, 40) + "!" + text.substring (41));
    makeHolder();

    EXPECT_TRUE (logText().contains ("saved processor state is damaged"));
    EXPECT_EQ (stateOf (*holder->getProcessor()), defaults);
}

TEST_F (StandaloneHostTest, ASavedSetUpThatIsNotADeviceSetUpOpensTheDefaults)
{
    // A device set-up of the second type: it opens, so the first type's device is the default.
    const juce::String second = "<DEVICESETUP deviceType=\"Second\" audioOutputDeviceName=\"Second Device\" "
                                "audioInputDeviceName=\"Second Device\"/>";
    properties.setValue (StndlPluginHolder::audioSetupKey, second);
    makeHolder (standIns ({ "First", "Second" }));
    EXPECT_EQ (openDeviceName(), "Second Device");
    holder.reset();
    EXPECT_TRUE (properties.getValue (StndlPluginHolder::audioSetupKey).contains ("Second Device")) << "the choice stays";

    // Three ways to be no set-up: valid XML with another root element, text that is no XML, and an
    // empty value. The first even names the second type's device, which must not be picked up from
    // it.
    for (auto* saved : { "<NOTDEVICESETUP deviceType=\"Second\" audioOutputDeviceName=\"Second Device\"/>",
                         "not xml at all", "" })
    {
        properties.setValue (StndlPluginHolder::audioSetupKey, saved);
        makeHolder (standIns ({ "First", "Second" }));
        EXPECT_EQ (openDeviceName(), "First Device") << saved;
        EXPECT_EQ (holder->getDeviceManager().getCurrentAudioDeviceType(), "First") << saved;
        EXPECT_EQ (holder->getPlayer().getCurrentProcessor(), holder->getProcessor()) << saved;
        holder.reset();
        // The key is still written but its value is now empty, so the unusable text is gone and
        // the next start goes by the defaults again.
        EXPECT_TRUE (properties.containsKey (StndlPluginHolder::audioSetupKey)) << saved;
        EXPECT_EQ (properties.getValue (StndlPluginHolder::audioSetupKey), "") << saved << ": the defaults are no choice to keep";
    }
}

// The processor's sound is followed through the device at four moments: both outputs on, output 2
// turned off, output 2 handed over again by the driver, and output 2 turned on again. The number
// of channels in the returned buffer tells what the driver handed over; their level tells what the
// user's choice let through.
TEST_F (StandaloneHostTest, AnOutputTurnedOffUnderSettingsIsSilentEvenWhenTheDeviceHandsItOver)
{
    makeHolder (standIns ({ "Stand-in" }));
    auto& manager = holder->getDeviceManager();
    // The stand-in the holder's device manager opened (seen through the holder's wrapper).
    auto* opened = manager.getCurrentAudioDevice();
    if (auto* wrapper = dynamic_cast<ChosenChannelsDeviceType::Device*> (opened))
        opened = &wrapper->getWrappedDevice();
    auto* device = dynamic_cast<kztest::FakeAudioDevice*> (opened);
    ASSERT_NE (device, nullptr);

    // A 220 Hz sine at -10 dBFS into both inputs; a second of blocks gets it past every delay.
    double phase = 0.0;
    // The phase advance for one sample. At 44100 Hz, for example, it is about 0.0313 radians.
    const auto step = juce::MathConstants<double>::twoPi * 220.0 / device->getCurrentSampleRate();
    // Feeds 90 blocks of 512 samples, 46080 in total, which is a little over a second at 44100 Hz,
    // and returns only the last one. The phase lives outside the lambda, so the sine runs on
    // without a jump from block to block and from call to call.
    const auto play = [&]
    {
        juce::AudioBuffer<float> last;
        for (int block = 0; block < 90; ++block)
        {
            const auto start = phase;
            last = device->runBlock (512, [&] (int, int i) { return 0.3f * (float) std::sin (start + step * i); });
            // Wrapping the phase to one turn keeps the number small over many blocks and leaves
            // the sine as it was.
            phase = std::fmod (start + step * 512, juce::MathConstants<double>::twoPi);
        }
        return last;
    };

    auto out = play();
    ASSERT_EQ (out.getNumChannels(), 2);
    // An untouched sine of amplitude 0.3 has an RMS level of about 0.21. The limit of 0.01 only
    // tells sound from silence and leaves room for what the processor does to the level.
    EXPECT_GT (out.getRMSLevel (0, 0, 512), 0.01f);
    EXPECT_GT (out.getRMSLevel (1, 0, 512), 0.01f);

    // The audio page, used as the user uses it: a click on the "Output 2" row.
    StandaloneAudioSettingsPanel page (manager);
    page.setSize (690, 460);
    // A click flips the row, so the state before it is checked as well; a click from the wrong
    // state would turn the output the other way. An ASSERT in here leaves the lambda, not the
    // test.
    const auto clickOutput2 = [&page] (bool expectedBefore)
    {
        // Rows are rebuilt on every change: find it afresh.
        ChannelToggleProperty* row = nullptr;
        if (auto* section = page.getPropertiesPanel()->getSectionByName ("Audio Output"))
            for (auto* candidate : section->getRows())
                if (candidate->getName() == "Output 2")
                    row = dynamic_cast<ChannelToggleProperty*> (candidate);
        ASSERT_NE (row, nullptr);
        ASSERT_EQ (row->getState(), expectedBefore);
        // The row gets a size of its own so that the click at 400, 10 falls inside it.
        row->setSize (600, 28);
        row->mouseUp (kztest::makeMouseEvent (*row, { 400.0f, 10.0f }));
    };
    // Delivers the messages posted so far: the manager's change messages reach the page and the holder.
    const auto deliverPostedMessages = []
    {
        // Each round posts a marker behind the messages already waiting and runs the loop until
        // the marker arrives. Handlers may post further messages while they run, and the next
        // rounds pick those up.
        for (int round = 0; round < 3; ++round)
        {
            // Shared with the callback, so that the flag still exists if the wait gives up and the
            // message arrives later.
            auto delivered = std::make_shared<bool> (false);
            juce::MessageManager::callAsync ([delivered] { *delivered = true; });
            ASSERT_TRUE (kztest::runMessageLoopUntil ([delivered] { return *delivered; }));
        }
    };

    clickOutput2 (true);
    // The value 1 has bit 0 set, which is output 1 alone. The loop runs until the device has
    // really been reopened with that choice.
    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return device->getActiveOutputChannels() == juce::BigInteger (1); }));
    deliverPostedMessages();
    out = play();
    ASSERT_EQ (out.getNumChannels(), 1);
    EXPECT_GT (out.getRMSLevel (0, 0, 512), 0.01f) << "output 1 still plays";

    // Somebody connects the program's second port, which makes JACK hand it over again.
    device->setConnectedOutputs (juce::BigInteger (3));
    // The value 3 set above is binary 11, both outputs. The device now hands over a channel that
    // the user turned off.
    deliverPostedMessages();
    out = play();
    ASSERT_EQ (out.getNumChannels(), 2);
    EXPECT_GT (out.getRMSLevel (0, 0, 512), 0.01f);
    // The peak has to be exactly zero. The channel is cleared, not merely turned down.
    EXPECT_EQ (out.getMagnitude (1, 0, 512), 0.0f) << "output 2 was turned off";
    // The text is binary with output 1 at the right, so "1" is output 1 alone although the device
    // is handing over two channels.
    EXPECT_EQ (manager.getAudioDeviceSetup().outputChannels.toString (2), "1") << "a connection is no choice of the user's";

    // Turned on again while it is connected, it plays, and the choice is the one saved.
    clickOutput2 (false);
    deliverPostedMessages();
    out = play();
    ASSERT_EQ (out.getNumChannels(), 2);
    EXPECT_GT (out.getRMSLevel (1, 0, 512), 0.01f);
    const auto saved = manager.createStateXml();
    ASSERT_NE (saved, nullptr);
    // Binary again: both bits are set, because this time the user turned output 2 on.
    EXPECT_EQ (saved->getStringAttribute ("audioDeviceOutChans"), "11");
}

namespace
{
/** A JACK server on its dummy driver under a name of its own; while the object lives, the
    framework's JACK client finds it through JACK_DEFAULT_SERVER. */
class DummyJackServer
{
public:
    // The process id makes the name differ between test programs that run at the same time, as in
    // kz_unit_1234. The variable is set before the server starts, and its earlier value is kept
    // for the destructor.
    DummyJackServer()
        : name ("kz_unit_" + juce::String ((int) ::getpid())),
          previous (juce::SystemStats::getEnvironmentVariable ("JACK_DEFAULT_SERVER", {}))
    {
        ::setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1);
        start ("48000");
    }

    /** Starts the server (again, after stop) at the given rate. */
    void start (const char* rate)
    {
        // Keeps it to one server per object. On the first call no process is recorded yet and this
        // does nothing.
        stop();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        // The server's standard output and error output go to /dev/null, so its messages do not
        // mix with the test results.
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
        // Two capture and two playback ports with blocks of 512 frames, at the rate handed in as
        // text. The list has to end with a null pointer, and the name's characters must stay in
        // place until the spawn returns.
        const char* argv[] = { "jackd", "--no-realtime", "-n", name.toRawUTF8(), "-d", "dummy",
                               "-r", rate, "-p", "512", "-C", "2", "-P", "2", nullptr };
        // Looks for jackd on the PATH and returns an error number on failure. The process id is
        // then not to be relied on, so it is set to the value that started and stop treat as no
        // server.
        if (::posix_spawnp (&pid, "jackd", &actions, nullptr, const_cast<char**> (argv), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
    }

    ~DummyJackServer()
    {
        stop();
        // An empty earlier value counts as not set, because that is what reading a missing
        // variable gave the constructor.
        if (previous.isNotEmpty())
            ::setenv ("JACK_DEFAULT_SERVER", previous.toRawUTF8(), 1);
        else
            ::unsetenv ("JACK_DEFAULT_SERVER");
    }

    // Says only that the process was launched. Whether it accepts clients yet is what
    // waitUntilItAnswers finds out.
    bool started() const { return pid > 0; }

    /** Waits until a JACK client of the framework's sees the server's ports. */
    bool waitUntilItAnswers (int timeoutMs)
    {
        // A device type of its own, apart from the holder's, so the wait needs no holder. It is
        // null when the framework has no JACK support, and the wait then fails at once.
        std::unique_ptr<juce::AudioIODeviceType> jack (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
        return jack != nullptr && kztest::runMessageLoopUntilReady ([&]
        {
            // The device names come from the last scan, so each attempt has to scan again before
            // it asks.
            jack->scanForDevices();
            if (! jack->getDeviceNames (false).isEmpty())
                return true;
            juce::Thread::sleep (20);
            return false;
        }, timeoutMs);
    }

    void stop()
    {
        // The check also guards the signal: kill with 0 goes to the whole process group, and with
        // -1 to every process it is permitted to reach.
        if (pid <= 0)
            return;
        ::kill (pid, SIGTERM);
        ::waitpid (pid, nullptr, 0);
        // Set once waitpid has collected the process, which means that the server has ended and
        // its name is free for a restart. A second stop, or the destructor, then signals nothing;
        // the number could by then belong to another process.
        pid = -1;
    }

private:
    juce::String name, previous;
    pid_t pid = -1;
};
} // namespace

TEST_F (StandaloneHostTest, WithNoSavedSetUpJackIsChosenWhileAServerAnswersElseTheFirstTypeWithDevices)
{
    // The framework's order: ALSA (here a stand-in that opens, as ALSA's default device does on a
    // desktop) before JACK.
    const auto alsaThenJack = [] (juce::OwnedArray<juce::AudioIODeviceType>& types)
    {
        types.add (new kztest::FakeAudioDeviceType ("ALSA stand-in"));
        types.add (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
    };

    DummyJackServer server;
    ASSERT_TRUE (server.started()) << "jackd (package jackd2) is needed";
    ASSERT_TRUE (server.waitUntilItAnswers (20000)) << "the dummy JACK server did not answer";

    makeHolder (alsaThenJack);
    auto* device = holder->getDeviceManager().getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getTypeName(), "JACK");
    EXPECT_TRUE (device->isPlaying());
    // The factory adds JACK second, yet it comes first in the manager's list here.
    EXPECT_EQ (holder->getDeviceManager().getAvailableDeviceTypes().getFirst()->getTypeName(), "JACK");
    // Has to come before the value below is set, because the holder writes its own set-up under
    // the same key as it goes.
    holder.reset();

    // A saved choice still wins over a running server.
    properties.setValue (StndlPluginHolder::audioSetupKey,
                         "<DEVICESETUP deviceType=\"ALSA stand-in\" audioOutputDeviceName=\"ALSA stand-in Device\" "
                         "audioInputDeviceName=\"ALSA stand-in Device\"/>");
    makeHolder (alsaThenJack);
    EXPECT_EQ (openDeviceName(), "ALSA stand-in Device");
    holder.reset();

    // No server: the first type with devices.
    server.stop();
    properties.removeValue (StndlPluginHolder::audioSetupKey);
    makeHolder (alsaThenJack);
    EXPECT_EQ (openDeviceName(), "ALSA stand-in Device");
    EXPECT_EQ (holder->getDeviceManager().getCurrentAudioDeviceType(), "ALSA stand-in");
}

TEST_F (StandaloneHostTest, WhenTheJackServerEndsTheUserIsToldAndChoosingTheDeviceAgainOpensIt)
{
    const auto jackOnly = [] (juce::OwnedArray<juce::AudioIODeviceType>& types)
    {
        types.add (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
    };

    DummyJackServer server;
    ASSERT_TRUE (server.started()) << "jackd (package jackd2) is needed";
    ASSERT_TRUE (server.waitUntilItAnswers (20000)) << "the dummy JACK server did not answer";

    // A saved choice, so that it can be seen to survive the loss of the server.
    properties.setValue (StndlPluginHolder::audioSetupKey,
                         "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" audioInputDeviceName=\"system\"/>");
    makeHolder (jackOnly);
    auto& manager = holder->getDeviceManager();
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    ASSERT_TRUE (manager.getCurrentAudioDevice()->isPlaying());
    // The message to the user appears in the window's editor, so the window has to exist before
    // the server goes.
    window = std::make_unique<StndlPluginFrameWnd> (holder.get());
    window->setVisible (true);
    // Everything already posted is handled first, so a message that appears later comes from the
    // server's end and not from the start.
    ASSERT_TRUE (kztest::dispatchPendingMessages());
    ASSERT_EQ (shownMessage(), "");

    server.stop();
    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return shownMessage().isNotEmpty(); })) << "the user was not told";
    EXPECT_TRUE (shownMessage().contains ("\"system\" stopped")) << shownMessage();
    EXPECT_TRUE (shownMessage().contains ("Settings... > Audio")) << shownMessage();
    EXPECT_TRUE (logText().contains ("The audio device system (JACK) stopped"));
    // The framework's JACK backend asserts on every server shutdown (it expects a status of 0
    // there); that line is the framework's, any other is a fault.
    for (auto& line : kztest::LoggedAssertions::getInstance().takeNew (kztest::LoggedAssertions::getProcessorLogFolder()))
        EXPECT_TRUE (line.endsWith ("juce_linux_JackAudio.cpp:549")) << line;
    EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr) << "the manager still holds the dead device";
    // The manager has let go of the device, but the set-up it writes still names it. That is what
    // lets the next start try the same device.
    const auto kept = manager.createStateXml();
    ASSERT_NE (kept, nullptr);
    EXPECT_EQ (kept->getStringAttribute ("deviceType"), "JACK") << "the choice stays for the next start";
    EXPECT_EQ (kept->getStringAttribute ("audioOutputDeviceName"), "system");

    {
        // Settings shows that nothing is open: no rate, size or channel rows, no device chosen.
        auto page = openAudioPage();
        EXPECT_EQ (findRow<CallbackComboProperty> (*page, "Sample rate"), nullptr);
        // Only the device row is left in the section; the channel rows come with an open device.
        EXPECT_EQ (rowNames (*page, "Audio Output"), juce::StringArray ({ "Output Device" }));
        EXPECT_EQ (findRow<CallbackComboProperty> (*page, "Output Device")->getCurrentText(), "");
        EXPECT_FALSE (findRow<CallbackComboPropertyWithTestButton> (*page, "Output Device")->getTestButton().isEnabled())
            << "a test sound with no device to play it";
    }

    // The server comes back at another rate; the user opens Settings and chooses the device.
    server.start ("44100");
    ASSERT_TRUE (server.waitUntilItAnswers (20000)) << "the dummy JACK server did not answer again";
    // Each opening of Settings reads the list; on a busy machine one reading can miss a server
    // that has only just come back, and the user opens Settings again.
    std::unique_ptr<StandaloneAudioSettingsPanel> page;
    // Points into the page above and goes stale when an attempt replaces that page. After the loop
    // it belongs to the last page, which stays open.
    CallbackComboProperty* output = nullptr;
    ASSERT_TRUE (kztest::retryUntilDone ([&]
    {
        page = openAudioPage();
        output = findRow<CallbackComboProperty> (*page, "Output Device");
        return output != nullptr && output->getItems().contains ("system");
    })) << (output != nullptr ? output->getItems().joinIntoString (", ") : juce::String ("no Output Device row"));
    // The synchronous notification runs the page's handler inside this call, so the device can be
    // checked on the next lines without running the message loop.
    output->getComboBox().setText ("system", juce::sendNotificationSync);

    auto* device = manager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr) << "choosing the device again did not open it; the log ends: " << logText().getLastCharacters (800);
    EXPECT_TRUE (device->isPlaying());
    // The first server ran at 48000, so 44100 shows that the device was opened anew on the
    // restarted one. The processor has to be told the same rate.
    EXPECT_EQ (device->getCurrentSampleRate(), 44100.0);
    EXPECT_EQ (holder->getProcessor()->getSampleRate(), 44100.0);
    // The page refreshes its rows on a message, unlike the device, which is already open here.
    ASSERT_TRUE (kztest::dispatchPendingMessages());
    EXPECT_NE (findRow<CallbackComboProperty> (*page, "Sample rate"), nullptr) << "the page shows the open device";
    EXPECT_EQ (findRow<CallbackComboProperty> (*page, "Output Device")->getCurrentText(), "system");
    EXPECT_TRUE (findRow<CallbackComboPropertyWithTestButton> (*page, "Output Device")->getTestButton().isEnabled());

    // Closed before the server ends, as the program ends.
    page.reset();
    // The server is a local object and would stop before the fixture's destructor gets to the
    // holder, which would still have the device open. These resets turn the order round.
    window.reset();
    holder.reset();
}

// Two ways for a device to be lost and one restart that looks like a loss for a moment. In the
// lost cases the holder closes the device, tells the user, logs the cause and lets the device be
// chosen again. In the third case the device must end up playing, with no message shown.
TEST_F (StandaloneHostTest, ADeviceThatStopsOrFailsOnItsOwnIsClosedAndToldButOneRestartedUnderSettingsIsNot)
{
    struct Case
    {
        const char* what;
        std::function<void (kztest::FakeAudioDevice&, StandaloneAudioSettingsPanel&)> happen;
        bool told;
        const char* logged;
        bool keptAfterClose; // a device that stopped by itself may still be called by its driver
    };
    // The thread of a driver that goes runs on while the program handles it, as JACK's does.
    std::thread driver;
    // A thread that is still joinable when it is destroyed or assigned to ends the program. The
    // guard below joins it when an ASSERT leaves the test early; it is declared after the thread
    // and so runs before the thread's destructor.
    const auto joinDriver = [&driver] { if (driver.joinable()) driver.join(); };
    const juce::ScopeGuard<decltype (joinDriver)> joinedOnAnyExit { joinDriver };
    const Case cases[] = {
        { "the device goes (on the driver's thread)",
          [&driver] (kztest::FakeAudioDevice& d, StandaloneAudioSettingsPanel&) { driver = std::thread ([&d] { d.goAway(); }); },
          true, "The audio device Stand-in Device (Stand-in) stopped", true },
        { "the driver reports an error",
          [] (kztest::FakeAudioDevice& d, StandaloneAudioSettingsPanel&) { std::thread ([&d] { d.reportError ("hardware gone"); }).join(); },
          true, "The audio device Stand-in Device (Stand-in) failed: hardware gone", false },
        { "another rate chosen under Settings restarts the device",
          [] (kztest::FakeAudioDevice&, StandaloneAudioSettingsPanel& page)
          {
              findRow<CallbackComboProperty> (page, "Sample rate")->getComboBox().setText ("48000", juce::sendNotificationSync);
          },
          false, nullptr, false },
    };

    // The properties are not cleared between rounds, so a later round opens the set-up saved by
    // the one before. The rate case comes last, and its 48000 Hz reaches no other round.
    for (auto& c : cases)
    {
        makeHolder (standIns ({ "Stand-in" }));
        window = std::make_unique<StndlPluginFrameWnd> (holder.get());
        window->setVisible (true);
        auto page = openAudioPage();
        ASSERT_TRUE (kztest::dispatchPendingMessages());
        ASSERT_EQ (shownMessage(), "") << c.what;
        auto* device = dynamic_cast<kztest::FakeAudioDevice*> (wrappedDevice());
        ASSERT_NE (device, nullptr) << c.what;
        // Taken before the event, because the device may be deleted by it. The count of deleted
        // devices is read from the spec afterwards.
        const auto spec = device->getSpec();
        const auto deletedBefore = spec->devicesDeleted;

        c.happen (*device, *page);

        if (c.told)
        {
            EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return shownMessage().isNotEmpty(); })) << c.what;
            EXPECT_TRUE (shownMessage().contains ("\"Stand-in Device\" stopped")) << c.what << ": " << shownMessage();
            EXPECT_EQ (holder->getDeviceManager().getCurrentAudioDevice(), nullptr) << c.what;
            // A device that stopped by itself is closed but must not be deleted yet, a difference
            // of 0. One that reported an error is deleted at once, a difference of 1.
            EXPECT_EQ (spec->devicesDeleted - deletedBefore, c.keptAfterClose ? 0 : 1) << c.what;
            EXPECT_TRUE (logText().contains (c.logged)) << c.what;
            // The open page learns of the closed device through a message, so this has to run
            // before its rows are read.
            ASSERT_TRUE (kztest::dispatchPendingMessages());
            EXPECT_EQ (findRow<CallbackComboProperty> (*page, "Sample rate"), nullptr) << c.what << ": the open page shows it";
            EXPECT_EQ (findRow<CallbackComboProperty> (*page, "Output Device")->getCurrentText(), "") << c.what;

            // Chosen again, it opens.
            findRow<CallbackComboProperty> (*page, "Output Device")->getComboBox().setText ("Stand-in Device", juce::sendNotificationSync);
            ASSERT_NE (holder->getDeviceManager().getCurrentAudioDevice(), nullptr) << c.what;
            EXPECT_TRUE (holder->getDeviceManager().getCurrentAudioDevice()->isPlaying()) << c.what;
        }
        else
        {
            // The holder's look at the device has run by the time every posted message has.
            ASSERT_TRUE (kztest::dispatchPendingMessages());
            EXPECT_EQ (shownMessage(), "") << c.what;
            ASSERT_NE (holder->getDeviceManager().getCurrentAudioDevice(), nullptr) << c.what;
            // Shows that the restart really took place; without it the missing message would prove
            // nothing.
            EXPECT_EQ (holder->getDeviceManager().getCurrentAudioDevice()->getCurrentSampleRate(), 48000.0) << c.what;
            EXPECT_TRUE (holder->getDeviceManager().getCurrentAudioDevice()->isPlaying()) << c.what;
        }

        // The thread still refers to the device, so it has to end before the holder goes. It also
        // has to be joined before a later round could assign to it.
        joinDriver();
        page.reset();
        window.reset();
        holder.reset();
        EXPECT_TRUE (properties.getValue (StndlPluginHolder::audioSetupKey).contains ("Stand-in Device")) << c.what;
    }
}

TEST_F (StandaloneHostTest, ChoosingTheOutputWhileNothingIsOpenOpensTheStoredSetUpWhole)
{
    // One input of two, a rate and a size of the device's but not its defaults.
    const juce::String stored = "<DEVICESETUP deviceType=\"Stand-in\" audioOutputDeviceName=\"Stand-in Device\" "
                                "audioInputDeviceName=\"Stand-in Device\" audioDeviceRate=\"44100.0\" "
                                "audioDeviceBufferSize=\"512\" audioDeviceInChans=\"10\" audioDeviceOutChans=\"11\"/>";
    // Both cases lead to the same point, a stored set-up with nothing open, from opposite sides:
    // the device was never there, or it was there and went.
    struct Case
    {
        const char* what;
        bool presentAtStart; // else the device comes only after the start, as a JACK server started late
    };
    const Case cases[] = { { "after a start without the device", false }, { "after the device stopped", true } };

    for (auto& c : cases)
    {
        auto spec = std::make_shared<kztest::FakeDeviceSpec>();
        // The spec is shared with the device type, so the test can make the device appear below
        // while the holder keeps running.
        spec->noDevices = ! c.presentAtStart;
        properties.setValue (StndlPluginHolder::audioSetupKey, stored);
        makeHolder ([spec] (juce::OwnedArray<juce::AudioIODeviceType>& types) { types.add (new kztest::FakeAudioDeviceType ("Stand-in", spec)); });
        auto& manager = holder->getDeviceManager();

        if (c.presentAtStart)
        {
            ASSERT_NE (manager.getCurrentAudioDevice(), nullptr) << c.what;
            // The device is looked up on this thread, when the lambda is built; the new thread
            // only reports the loss. Since it is joined at once, what remains is for the holder to
            // handle the loss through the message loop.
            std::thread ([d = dynamic_cast<kztest::FakeAudioDevice*> (wrappedDevice())] { d->goAway(); }).join();
            ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return manager.getCurrentAudioDevice() == nullptr; })) << c.what;
        }
        else
        {
            ASSERT_EQ (manager.getCurrentAudioDevice(), nullptr) << c.what;
            // The device appears only now. The page opened below reads the list afresh and can
            // offer it.
            spec->noDevices = false;
        }

        {
            auto page = openAudioPage();
            auto* output = findRow<CallbackComboProperty> (*page, "Output Device");
            ASSERT_NE (output, nullptr) << c.what;
            EXPECT_EQ (output->getCurrentText(), "") << c.what << ": nothing is open";
            output->getComboBox().setText ("Stand-in Device", juce::sendNotificationSync);

            auto* device = manager.getCurrentAudioDevice();
            ASSERT_NE (device, nullptr) << c.what;
            EXPECT_TRUE (device->isPlaying()) << c.what;
            const auto opened = manager.getAudioDeviceSetup();
            // Only the output was chosen. The input has to come back from the stored set-up along
            // with the channels, the rate and the block size checked below.
            EXPECT_EQ (opened.inputDeviceName, "Stand-in Device") << c.what << ": the input stays behind";
            // Read from the right, the first digit is input 1. So "10" is input 2 alone, and "11"
            // below is both outputs.
            EXPECT_EQ (device->getActiveInputChannels().toString (2), "10") << c.what;
            EXPECT_EQ (device->getActiveOutputChannels().toString (2), "11") << c.what;
            EXPECT_EQ (device->getCurrentSampleRate(), 44100.0) << c.what;
            EXPECT_EQ (device->getCurrentBufferSizeSamples(), 512) << c.what;
            ASSERT_TRUE (kztest::dispatchPendingMessages());
            EXPECT_EQ (findRow<CallbackComboProperty> (*page, "Input Device")->getCurrentText(), "Stand-in Device") << c.what;
        }

        // Writes the set-up to the properties, which are then read back to see that choosing the
        // output did not drop the stored input.
        holder.reset();
        const auto saved = juce::parseXML (properties.getValue (StndlPluginHolder::audioSetupKey));
        ASSERT_NE (saved, nullptr) << c.what;
        EXPECT_EQ (saved->getStringAttribute ("audioInputDeviceName"), "Stand-in Device") << c.what;
        EXPECT_EQ (saved->getStringAttribute ("audioDeviceInChans"), "10") << c.what;
    }
}

// A user may pass through set-ups that open nothing on the way to a working one. The message
// therefore waits for the dialog to close and depends on what is open at that moment.
TEST_F (StandaloneHostTest, ASetUpChosenUnderSettingsThatLeavesNothingOpenIsToldWhenSettingsCloses)
{
    struct Case
    {
        const char* what;
        // Chosen one after the other in the same dialog. An empty list closes the dialog without a
        // change.
        juce::StringArray typesChosen;
        bool told;
    };
    const Case cases[] = {
        { "a type without devices", { "Empty" }, true },
        { "a type without devices, then the device's type again", { "Empty", "Stand-in" }, false },
        { "nothing", {}, false },
    };

    for (auto& c : cases)
    {
        properties.clear(); // the last case's choice would be this start's
        makeHolder ([] (juce::OwnedArray<juce::AudioIODeviceType>& types)
        {
            types.add (new kztest::FakeAudioDeviceType ("Stand-in"));
            // A type that is listed like the others but offers no device, so choosing it closes
            // the open one and opens nothing.
            auto none = std::make_shared<kztest::FakeDeviceSpec>();
            none->noDevices = true;
            types.add (new kztest::FakeAudioDeviceType ("Empty", none));
        });
        window = std::make_unique<StndlPluginFrameWnd> (holder.get());
        window->setVisible (true);
        ASSERT_TRUE (kztest::dispatchPendingMessages());
        ASSERT_EQ (shownMessage(), "") << c.what;
        auto* editor = dynamic_cast<PluginEditor*> (window->getClient()->getEditor());
        ASSERT_NE (editor, nullptr);

        {
            // The inner scope matters: its end closes the dialog, and that is the event under
            // test.
            SettingsDialog dialog (*editor);
            auto* page = dynamic_cast<StandaloneAudioSettingsPanel*> (dialog.getPage (0));
            ASSERT_NE (page, nullptr) << c.what;
            for (auto& type : c.typesChosen)
            {
                // The row is looked up for each choice, because the page rebuilds its rows after
                // the one before.
                findRow<CallbackComboProperty> (*page, "Device Type")->getComboBox().setText (type, juce::sendNotificationSync);
                ASSERT_TRUE (kztest::dispatchPendingMessages());
            }
            // One flag serves two checks. The user is to be told exactly when no device is open at
            // this point, just before the dialog closes.
            ASSERT_EQ (holder->getDeviceManager().getCurrentAudioDevice() == nullptr, c.told) << c.what;
            EXPECT_EQ (shownMessage(), "") << c.what << ": told while Settings is open";
        }

        if (c.told)
        {
            EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return shownMessage().isNotEmpty(); })) << c.what;
            EXPECT_EQ (shownMessage(), StandaloneAudioSettingsPanel::noDeviceMessage) << c.what;
            EXPECT_TRUE (logText().contains ("No audio device is open after the set-up chosen under Settings")) << c.what;
        }
        else
        {
            // Whatever the closed dialog posted has been handled after this, so an empty message
            // means that none is on its way.
            ASSERT_TRUE (kztest::dispatchPendingMessages());
            EXPECT_EQ (shownMessage(), "") << c.what;
        }

        window.reset();
        holder.reset();
    }
}

//==============================================================================
TEST_F (StandaloneHostTest, TheWindowHoldsTheEditorAtItsSizeUnderTheProductName)
{
    makeHolder();
    window = std::make_unique<StndlPluginFrameWnd> (holder.get());
    window->setTopLeftPosition (40, 40);
    window->setVisible (true);
    kztest::runMessageLoopFor (100);

    EXPECT_EQ (window->getName(), "Korvane-Zembrik");
    EXPECT_TRUE (window->isOnDesktop());
    // The window draws no title bar or border of its own, so its size equals the editor's in the
    // checks below.
    EXPECT_EQ (window->getTitleBarHeight(), 0);
    EXPECT_EQ (window->getBorderThickness(), juce::BorderSize<int>());

    auto* client = window->getClient();
    ASSERT_NE (client, nullptr);
    EXPECT_EQ (window->getContentComponent(), client);
    auto* editor = client->getEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_NE (dynamic_cast<PluginEditor*> (editor), nullptr);
    EXPECT_EQ (holder->getProcessor()->getActiveEditor(), editor);
    EXPECT_EQ (client->getBounds().getWidth(), editor->getWidth());
    EXPECT_EQ (client->getBounds().getHeight(), editor->getHeight());
    EXPECT_EQ (window->getWidth(), editor->getWidth());
    EXPECT_EQ (window->getHeight(), editor->getHeight());

    // The editor resized: the window follows.
    editor->setSize (editor->getWidth() + 40, editor->getHeight() + 20);
    // No message loop runs between the resize and this check, so the window has to follow within
    // the call itself.
    EXPECT_EQ (window->getWidth(), editor->getWidth());
    EXPECT_EQ (window->getHeight(), editor->getHeight());

    // A scaled editor: the client takes its scaled size and leaves the editor's own alone. The
    // scale comes as the view scale and a host set it, through the framework's host scale (a
    // transform of the editor's own is one the framework asserts against).
    const auto unscaled = editor->getBounds();
    // The qualified name calls the framework's own function, even if the editor's class overrides
    // it.
    editor->juce::AudioProcessorEditor::setScaleFactor (1.25f);
    // The scaled area's smallest whole-pixel container (the editor need not scale to whole pixels).
    EXPECT_EQ (client->getWidth(), (int) std::ceil ((float) unscaled.getWidth() * 1.25f));
    // The scale is laid over the editor from outside. If its own bounds changed as well, the size
    // would be scaled twice.
    EXPECT_EQ (editor->getBounds(), unscaled);
    // Back to the plain size, so that the checks of the buttons and the picture work with an
    // unscaled window.
    editor->juce::AudioProcessorEditor::setScaleFactor (1.0f);

    // The round title-bar buttons float at the top right.
    auto* close = window->getCloseButton();
    ASSERT_NE (close, nullptr);
    EXPECT_EQ (close->getY(), 7);
    // Leaves at least 6 pixels between the button and the window's right edge.
    EXPECT_LE (close->getRight(), window->getWidth() - 6);

    const auto shot = kztest::grabWindow (*window);
    ASSERT_TRUE (shot.isValid());
    EXPECT_EQ (shot.getWidth(), window->getWidth());

    window.reset();
    EXPECT_EQ (holder->getProcessor()->getActiveEditor(), nullptr) << "the client deletes the editor and tells the processor";
}

TEST_F (StandaloneHostTest, AStartWithoutAudioDeviceTellsTheUserInTheEditor)
{
    makeHolder();
    // Here the holder opens real devices, so the message can be expected only on a machine where
    // none opens.
    if (holder->getDeviceManager().getCurrentAudioDevice() != nullptr)
        GTEST_SKIP() << "this machine has an audio device";

    window = std::make_unique<StndlPluginFrameWnd> (holder.get());
    window->setVisible (true);

    EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return shownMessage().isNotEmpty(); }));
    EXPECT_TRUE (shownMessage().contains ("No audio device could be opened"));
}

TEST_F (StandaloneHostTest, TheNativeWindowSettingChoosesTheTitleBarAndRecreatesTheWindow)
{
    auto settings = SettingsFile::getInstance();
    // Set before the window is built, so the test starts from a known value whatever the settings
    // held.
    settings->setProperty ("native_window", false);
    makeHolder();
    window = std::make_unique<StndlPluginFrameWnd> (holder.get());
    window->setVisible (true);

    // The one bit in which the two sets of flags differ: 0x400001f1 + 0x8 = 0x400001f9. The first
    // check in each pair reads what the window asks for, the second what its peer was created
    // with.
    constexpr int titleBar = 0x8;
    EXPECT_EQ (window->getDesktopWindowStyleFlags(), 0x400001f1);
    EXPECT_EQ (window->getPeer()->getStyleFlags() & titleBar, 0);

    // The window is created again with the system's title bar, while the program runs.
    settings->setProperty ("native_window", true);
    // The native window is taken down and made again on a later message, so the peer is tested for
    // null before its flags are read.
    EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return window->getPeer() != nullptr
                                                           && (window->getPeer()->getStyleFlags() & titleBar) != 0; }));
    EXPECT_EQ (window->getDesktopWindowStyleFlags(), 0x400001f9);
    EXPECT_TRUE (window->isVisible());
    // The settings object is shared, so the value is put back. The loop then runs while the window
    // still exists, to let it handle the second change.
    settings->setProperty ("native_window", false);
    kztest::runMessageLoopFor (50);
}

TEST_F (StandaloneHostTest, TheCloseButtonEndsTheProgramWhicheverEditorTheWindowHolds)
{
    // Counts the requests to quit in place of acting on them, so that the test program runs on and
    // the same frame can be closed twice.
    struct CountingFrame : StndlPluginFrameWnd
    {
        using StndlPluginFrameWnd::StndlPluginFrameWnd;
        void quitProgram() override { ++quits; }
        int quits = 0;
    };

    makeHolder();
    auto frame = std::make_unique<CountingFrame> (holder.get());
    auto* editor = frame->getClient()->getEditor();
    auto& processor = *holder->getProcessor();

    frame->closeButtonPressed();
    EXPECT_EQ (frame->quits, 1);
    EXPECT_EQ (processor.getActiveEditor(), nullptr) << "the processor hears that its editor goes";

    // The window's editor is no longer the processor's active one: closing still ends the program.
    ASSERT_NE (editor, nullptr);
    // The processor has no active editor any more. The second press has to reach quitProgram all
    // the same, once per press.
    frame->closeButtonPressed();
    EXPECT_EQ (frame->quits, 2);

    frame.reset();
}

TEST (StandaloneWindow, OnlyCtrlWAloneIsTaken)
{
    using M = juce::ModifierKeys;
    // The modifiers are the framework's raw flags. These include the mouse buttons, so the last
    // case shows that a held button does not count as a further key.
    struct Case { bool w; int modifiers; bool taken; };
    const Case cases[] = {
        { true, M::ctrlModifier, true },
        { true, M::ctrlModifier | M::shiftModifier, false },
        { true, M::ctrlModifier | M::altModifier, false },
        { true, 0, false },
        { false, M::ctrlModifier, false },
        { true, M::ctrlModifier | M::leftButtonModifier, true },
    };

    for (auto& c : cases)
        EXPECT_EQ (StndlPluginFrameWnd::isCloseShortcut (c.w, M (c.modifiers)), c.taken) << c.w << " " << c.modifiers;
}

//==============================================================================
TEST (StandaloneApp, TheWindowOpensWhereItWasInsideTheWorkAreaOrCentred)
{
    const auto* primary = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (primary, nullptr);
    const auto area = primary->userArea;
    // The window tested is 1024 by 800. A work area of just that size would leave a single
    // position, and the cases could not be told apart.
    ASSERT_GT (area.getWidth(), 1024);
    ASSERT_GT (area.getHeight(), 800);

    enum class Where { there, clampedToBottomRight, clampedToLeft, centred };
    struct Case { const char* x; const char* y; Where where; };
    // A null coordinate stands for a key that is not set, and one missing key is enough to centre
    // the window. The pair -100, -100 centres as well, while -300, 10 is moved only as far as the
    // left edge and keeps its height.
    const Case cases[] = {
        { "100", "50", Where::there },
        { "5000", "5000", Where::clampedToBottomRight },
        { "-300", "10", Where::clampedToLeft },
        { "100", nullptr, Where::centred },
        { nullptr, nullptr, Where::centred },
        { "-100", "-100", Where::centred },
    };

    const auto check = [&] (const juce::PropertySet* settings, Where where, const juce::String& label)
    {
        const auto bounds = StndlPluginApp::getInitialWindowBounds (settings, 1024, 800);
        EXPECT_EQ (bounds.getWidth(), 1024) << label;
        EXPECT_EQ (bounds.getHeight(), 800) << label;
        // Applies to each case, whatever the position asked for: the window never reaches outside
        // the work area.
        EXPECT_TRUE (area.contains (bounds)) << label << ": " << bounds.toString();

        switch (where)
        {
            case Where::there: EXPECT_EQ (bounds.getPosition(), juce::Point<int> (100, 50)) << label; break;
            case Where::clampedToBottomRight: EXPECT_EQ (bounds.getBottomRight(), area.getBottomRight()) << label; break;
            case Where::clampedToLeft: EXPECT_EQ (bounds.getPosition(), juce::Point<int> (area.getX(), 10)) << label; break;
            // For example, an area 1921 pixels wide leaves 897 beside the window, 448 on one side
            // and 449 on the other, a difference of 1.
            case Where::centred:
                // The same margin on both sides, to the pixel that an odd margin leaves over.
                EXPECT_LE (std::abs ((bounds.getX() - area.getX()) - (area.getRight() - bounds.getRight())), 1) << label;
                EXPECT_LE (std::abs ((bounds.getY() - area.getY()) - (area.getBottom() - bounds.getBottom())), 1) << label;
                break;
        }
    };

    for (auto& c : cases)
    {
        juce::PropertySet settings;
        if (c.x != nullptr) settings.setValue ("windowX", c.x);
        if (c.y != nullptr) settings.setValue ("windowY", c.y);
        check (&settings, c.where, juce::String (c.x != nullptr ? c.x : "-") + ", " + (c.y != nullptr ? c.y : "-"));
    }

    // With no property set at all the window is centred, as with an empty one.
    check (nullptr, Where::centred, "no settings");
}

TEST (StandaloneApp, TheInstanceLockIsOnePerUserAndConfigurationFolder)
{
    kztest::TempConfigFolder config;
    // Only a path so far; the folder is created further down, after the first name has been made
    // from it.
    const auto folder = config.getMakerFolder();
    const auto other = config.getFolder().getChildFile ("other");
    ASSERT_TRUE (other.createDirectory());
    const auto link = config.getFolder().getChildFile ("link");
    // A second path to the same configuration folder. The maker's folder reached through it must
    // count as the same folder.
    ASSERT_TRUE (config.getFolder().createSymbolicLink (link, true));

    const auto name = kvb::UserInstanceLock::makeLockName ("Korvane-Zembrik", folder);
    // The user id in the name keeps two users of one machine from locking each other out.
    EXPECT_TRUE (name.startsWith ("juceAppLock_Korvane-Zembrik_" + juce::String ((int) ::getuid()) + "_")) << name;
    EXPECT_FALSE (name.containsChar ('/')) << name;
    EXPECT_NE (kvb::UserInstanceLock::makeLockName ("Korvane-Zembrik", other), name);
    // One folder reached through a link, or before and after it exists, is one lock.
    EXPECT_EQ (kvb::UserInstanceLock::makeLockName ("Korvane-Zembrik", link.getChildFile ("Korvane")), name);
    ASSERT_TRUE (folder.createDirectory());
    EXPECT_EQ (kvb::UserInstanceLock::makeLockName ("Korvane-Zembrik", folder), name);

    // The program's own configuration folder is the one its properties file lies in.
    const kvb::UserInstanceLock lock ("Korvane-Zembrik", StndlPluginApp::makePropertiesOptions().getDefaultFile().getParentDirectory());
    EXPECT_TRUE (lock.isHeld());
}

TEST (StandaloneApp, ThePropertiesFileLiesBesideTheSharedSettingsFile)
{
    kztest::TempConfigFolder config;
    const auto options = StndlPluginApp::makePropertiesOptions();
    const auto file = options.getDefaultFile();

    EXPECT_EQ (file.getFileName(), "Korvane-Zembrik.settings");
    EXPECT_EQ (file.getParentDirectory(), config.getMakerFolder());
    // The two paths are worked out in different classes, so this check keeps them from drifting
    // apart.
    EXPECT_EQ (file.getParentDirectory(), SettingsFile::getInstance()->getFile().getParentDirectory());
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
    // Three seconds from a change to the automatic save, so changes that follow each other closely
    // share one write.
    EXPECT_EQ (options.millisecondsBeforeSaving, 3000);
    EXPECT_FALSE (options.commonToAllUsers);
}

//==============================================================================
TEST (QuitSignalsThreads, TerminationAndInterruptArriveOnTheMessageThread)
{
    struct sigaction before {};
    ::sigaction (SIGTERM, nullptr, &before);

    // A plain int will do, because the callback runs on the message thread, the same thread that
    // waits for the count below.
    int calls = 0;
    {
        kvb::QuitSignals signals ([&]
        {
            EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
            ++calls;
        });
        // Has to be certain before the first signal is raised: with no handler in place SIGTERM
        // would end the test program.
        ASSERT_TRUE (signals.isActive());

        std::raise (SIGTERM);
        EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return calls == 1; }));
        // A signal raised on another thread is handled on that thread, and the callback still has
        // to arrive on the message thread. The first call was waited for above, so the two signals
        // are counted one by one.
        std::thread ([] { std::raise (SIGINT); }).join();
        EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return calls == 2; }));
    }

    struct sigaction after {};
    ::sigaction (SIGTERM, nullptr, &after);
    EXPECT_EQ (after.sa_handler, before.sa_handler) << "the handler that was there before comes back";
}
