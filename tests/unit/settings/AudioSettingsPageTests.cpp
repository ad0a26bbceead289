/*
 * Drives the two audio settings pages as a user would, by choosing combo items, clicking rows and
 * typing numbers, and then checks both the rows shown and what reached the device or processor.
 * The standalone page runs over a real device manager with fake devices, whose rates, channels and
 * refusals come from a spec set up before the page opens. Most effects arrive through posted
 * messages, so a step is followed by settle() or a wait for a condition before anything is
 * checked. The plug-in page at the end is tested without the fixture.
 */
#include "app/settings/DAWAudioSettingsPanel.h"
#include "app/settings/SettingsFile.h"
#include "app/settings/StandaloneAudioSettingsPanel.h"
#include "core/AppAdapterImpl.h"
#include "core/ZembrikProcessor.h"
#include "support/MessagePump.h"
#include "support/MouseEvents.h"
#include "ui/controls/CallbackComboProperty.h"
#include "ui/controls/ChannelToggleProperty.h"
#include "ui/controls/DraggableNumber.h"
#include "ui/editor/FullClientDialog.h"
#include "unit/controls/ControlTestSupport.h"
#include "unit/settings/FakeAudioDevice.h"
#include "unit/settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

using namespace cmn;

namespace
{
/** Delivers every message posted so far (the device manager's change messages, the settings'
    value notifications, the page's deferred rebuilds) and what they post in turn, rounds
    times; the framework's queue on Linux is first in, first out. */
bool deliverPostedMessages (int rounds = 3)
{
    // Each round posts a marker behind everything already queued, so once the marker has run, so
    // has all that came before it. What those messages post lands behind the marker and needs the
    // next round; three rounds cover a chain such as device change, value notification, rebuild.
    for (int i = 0; i < rounds; ++i)
    {
        // The flag is shared with the posted lambda because a wait that gives up returns from here
        // while the message may still be queued.
        auto delivered = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([delivered] { *delivered = true; });
        if (! kztest::runMessageLoopUntil ([delivered] { return *delivered; }))
            return false;
    }
    return true;
}

/** The audio page over a real device manager that knows only fake device types, inside a
    plug-in editor so that its messages have a dialog host. */
struct AudioPageTest : ::testing::Test
{
    AudioPageTest() { juce::LookAndFeel::setDefaultLookAndFeel (look.get()); }

    ~AudioPageTest() override
    {
        // The page goes first, as it was built on the manager and sits inside the editor. Messages
        // still queued are then delivered while the look exists, and the default look is cleared
        // before the member that owns it is destroyed.
        page.reset();
        editor.reset();
        manager.reset();
        deliverPostedMessages();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    void open (std::shared_ptr<kztest::FakeDeviceSpec> spec, bool showAllRates)
    {
        // Set before the page is built, so that its first lists already follow the setting.
        settings->setProperty ("show_all_audio_device_rates", showAllRates);
        manager = kztest::makeFakeDeviceManager (std::move (spec));
        openPage();
    }

    void openPage()
    {
        page = std::make_unique<StandaloneAudioSettingsPanel> (*manager);
        page->setSize (690, 460);
        editor = std::make_unique<kztest::StandInEditor> (processor);
        editor->setSize (900, 700);
        editor->addAndMakeVisible (*page);
        settle();
    }

    /** Lets the change messages, value notifications and rebuilds that a step caused run. */
    void settle() { ASSERT_TRUE (deliverPostedMessages()); }

    PropertiesPanel& panel() { return *page->getPropertiesPanel(); }

    juce::StringArray rowNames (const juce::String& section)
    {
        // A section that doesn't exist gives an empty list, so a comparison with expected names
        // fails instead of crashing.
        juce::StringArray names;
        if (auto* s = panel().getSectionByName (section))
            for (auto* row : s->getRows())
                names.add (row->getName());
        return names;
    }

    template <typename RowType>
    RowType* findRow (const juce::String& name)
    {
        // The first row with the name ends the search, whatever its type. Null therefore means
        // either that no row has the name or that the row is of another type, and the tests use
        // the second meaning too.
        for (int i = 0; i < panel().getNumSections(); ++i)
            for (auto* row : panel().getSection (i)->getRows())
                if (row->getName() == name)
                    return dynamic_cast<RowType*> (row);
        return nullptr;
    }

    juce::StringArray comboItems (const juce::String& name)
    {
        auto* row = findRow<CallbackComboProperty> (name);
        return row != nullptr ? row->getItems() : juce::StringArray();
    }

    void choose (const juce::String& comboName, const juce::String& item)
    {
        auto* row = findRow<CallbackComboProperty> (comboName);
        ASSERT_NE (row, nullptr) << comboName;
        // The synchronous notification runs the combo's callback before setText returns; the
        // messages it posts run in settle(). A rebuild can replace the rows, so look them up by
        // name again after this call rather than keep pointers from before it.
        row->getComboBox().setText (item, juce::sendNotificationSync);
        settle();
    }

    // Members are built in this order and destroyed in reverse: the config folder comes before the
    // settings instance is fetched and outlasts everything else here.
    kztest::TempConfigFolder config;
    std::shared_ptr<SettingsFile> settings = SettingsFile::getInstance();
    std::unique_ptr<KvLook> look = kztest::makeThemedLook();
    ZembrikProcessor processor;
    std::unique_ptr<juce::AudioDeviceManager> manager;
    std::unique_ptr<kztest::StandInEditor> editor;
    std::unique_ptr<StandaloneAudioSettingsPanel> page;
};

std::shared_ptr<kztest::FakeDeviceSpec> specWith (juce::Array<double> rates, juce::Array<int> sizes)
{
    auto spec = std::make_shared<kztest::FakeDeviceSpec>();
    spec->sampleRates = rates;
    spec->bufferSizes = sizes;
    return spec;
}

juce::StringArray numbered (const juce::String& prefix, int count)
{
    juce::StringArray names;
    // Counts from zero: a count of 12 ends at 11.
    for (int i = 0; i < count; ++i)
        names.add (prefix + juce::String (i));
    return names;
}
} // namespace

TEST_F (AudioPageTest, RatesAndBufferSizesOutsideTheCommonListsShowOnlyWhenAllAreAsked)
{
    struct Case
    {
        juce::Array<double> rates;
        juce::Array<int> sizes;
        bool showAll;
        juce::StringArray expectedRates, expectedSizes;
    };
    // With the filter on, 22050, 100 and 200 are left out. In the last case the filter would leave
    // both lists empty, so the device's own values are shown although not all were asked for.
    const Case cases[] = {
        { { 22050.0, 44100.0, 48000.0 }, { 100, 200, 512 }, false, { "44100", "48000" }, { "512" } },
        { { 22050.0, 44100.0, 48000.0 }, { 100, 200, 512 }, true, { "22050", "44100", "48000" }, { "100", "200", "512" } },
        { { 22050.0 }, { 100 }, false, { "22050" }, { "100" } },
    };

    for (auto& c : cases)
    {
        open (specWith (c.rates, c.sizes), c.showAll);
        EXPECT_EQ (comboItems ("Sample rate"), c.expectedRates) << "show all " << (int) c.showAll;
        EXPECT_EQ (comboItems ("Buffer size"), c.expectedSizes) << "show all " << (int) c.showAll;
        EXPECT_EQ (rowNames ("Device Configuration"), juce::StringArray ({ "Sample rate", "Buffer size" }))
            << "one device type: no type row";
        // The next open() replaces the manager this page was built on, so the page has to go
        // before it.
        page.reset();
    }

    // The key changed while the page is open rebuilds the lists.
    open (specWith ({ 22050.0, 44100.0 }, { 512 }), false);
    settings->setProperty ("show_all_audio_device_rates", true);
    settle();
    EXPECT_EQ (comboItems ("Sample rate"), juce::StringArray ({ "22050", "44100" }));
}

TEST_F (AudioPageTest, SectionsComeInOrderWithTheDeviceRowsAndOneRowPerChannel)
{
    auto spec = std::make_shared<kztest::FakeDeviceSpec>();
    // The bare names "3", "L" and "R" get the word Input or Output in front in the row names,
    // while "Line In" is shown as it is.
    spec->inputChannels = { "3", "Line In" };
    spec->outputChannels = { "L", "R" };
    open (spec, true);

    ASSERT_EQ (panel().getNumSections(), 3);
    EXPECT_EQ (panel().getSection (0)->getName(), "Device Configuration");
    EXPECT_EQ (rowNames ("Audio Output"), juce::StringArray ({ "Output Device", "Output L", "Output R" }));
    EXPECT_EQ (rowNames ("Audio Input"), juce::StringArray ({ "Input Device", "Input 3", "Line In" }));

    // Only the output row has the type with a test button. For the input row the lookup gives null
    // because of the cast, as the row itself is there.
    EXPECT_NE (findRow<CallbackComboPropertyWithTestButton> ("Output Device"), nullptr);
    EXPECT_EQ (findRow<CallbackComboPropertyWithTestButton> ("Input Device"), nullptr);
    EXPECT_EQ (findRow<CallbackComboProperty> ("Output Device")->getCurrentText(), "Fake Device");
    EXPECT_TRUE (findRow<ChannelToggleProperty> ("Output L")->getState());
    EXPECT_EQ (findRow<CallbackComboProperty> ("Sample rate")->getCurrentText(), "44100");

    // The device manager's level meters sit at the right end of their sections' title strips.
    auto* outputSection = panel().getSectionByName ("Audio Output");
    auto* inputSection = panel().getSectionByName ("Audio Input");
    EXPECT_EQ (page->getOutputMeter().getParentComponent(), outputSection);
    EXPECT_EQ (page->getInputMeter().getParentComponent(), inputSection);
    EXPECT_TRUE (page->getOutputMeter().isVisible());
    // The right edge lies 600 pixels from the content's left edge: with a content x of 45, the
    // meter would span 585 to 645. The same rectangle serves both meters, as each is placed
    // relative to its own section.
    const juce::Rectangle<int> meterBounds (outputSection->getContentX() + 600 - 60, 12, 60, 6);
    EXPECT_EQ (page->getOutputMeter().getBounds(), meterBounds);
    EXPECT_EQ (page->getInputMeter().getBounds(), meterBounds);

    // A rebuild keeps them there.
    settings->setProperty ("show_all_audio_device_rates", false);
    settle();
    // The section is looked up again, since the pointer taken before the rebuild may no longer be
    // valid.
    EXPECT_EQ (page->getInputMeter().getParentComponent(), panel().getSectionByName ("Audio Input"));
    EXPECT_EQ (page->getInputMeter().getBounds(), meterBounds);
}

TEST_F (AudioPageTest, LongChannelListsShowNineChannelsUntilAskedForMore)
{
    auto spec = std::make_shared<kztest::FakeDeviceSpec>();
    spec->inputChannels = numbered ("In ", 12);
    open (spec, true);

    auto names = rowNames ("Audio Input");
    // One device row, nine channels and the row that shows more. The device row takes index 0 and
    // channels count from zero, so names[9] is the ninth channel, "In 8". Expanded, the list has 1
    // + 12 + 1 = 14 rows and "In 11" sits at index 12.
    ASSERT_EQ (names.size(), 1 + 9 + 1);
    EXPECT_EQ (names[9], "In 8");
    EXPECT_EQ (names[10], "Show more input channels");

    auto* more = findRow<PropertiesPanel::ActionComponent> ("Show more input channels");
    ASSERT_NE (more, nullptr);
    // The handler is called directly, without a real pointer or window, and the list changes only
    // once the messages have run.
    more->mouseUp (kztest::makeMouseEvent (*more, { 5.0f, 5.0f }));
    settle();

    names = rowNames ("Audio Input");
    ASSERT_EQ (names.size(), 1 + 12 + 1);
    EXPECT_EQ (names[12], "In 11");
    EXPECT_EQ (names[13], "Show fewer input channels");
    EXPECT_TRUE (page->isShowingMoreInputs());

    auto* fewer = findRow<PropertiesPanel::ActionComponent> ("Show fewer input channels");
    fewer->mouseUp (kztest::makeMouseEvent (*fewer, { 5.0f, 5.0f }));
    settle();
    EXPECT_EQ (rowNames ("Audio Input").size(), 11);
    EXPECT_EQ (rowNames ("Audio Output").size(), 3) << "two outputs: no show-more row";
}

TEST_F (AudioPageTest, AtMostTwoChannelsStayOnAndTheLoopEndsForHighChannels)
{
    struct Case { std::vector<int> on; int keep; std::vector<int> expected; };
    // The channel to keep is the one just turned on, and the lowest others go until two are left.
    // In the third case 0 is kept though it is the lowest: 9 goes, then 10, which leaves 0 and 11.
    const Case cases[] = {
        { { 0, 1, 4 }, 4, { 1, 4 } },          // turning 4 on turns the lowest other one off
        { { 9, 10, 11 }, 11, { 10, 11 } },     // only channels of 8 and above
        { { 0, 9, 10, 11 }, 0, { 0, 11 } },
        { { 2, 5 }, 5, { 2, 5 } },             // two are left alone
    };

    for (auto& c : cases)
    {
        juce::BigInteger mask;
        for (auto bit : c.on)
            mask.setBit (bit);

        // Changes the mask in place, so the bits are read back from the same object.
        StandaloneAudioSettingsPanel::limitToTwoChannels (mask, c.keep);

        std::vector<int> bits;
        // findNextSetBit gives -1 when no bit is left, which ends the loop.
        for (int bit = mask.findNextSetBit (0); bit >= 0; bit = mask.findNextSetBit (bit + 1))
            bits.push_back (bit);
        EXPECT_EQ (bits, c.expected) << "keep " << c.keep;
    }
}

TEST_F (AudioPageTest, TurningAThirdChannelOnReachesTheDeviceWithTwoOn)
{
    auto spec = std::make_shared<kztest::FakeDeviceSpec>();
    spec->outputChannels = numbered ("Out ", 12);
    open (spec, true);

    // Channels 10 and 11 lie past the nine shown at first, so their rows exist only once the list
    // is expanded.
    auto* more = findRow<PropertiesPanel::ActionComponent> ("Show more output channels");
    ASSERT_NE (more, nullptr);
    more->mouseUp (kztest::makeMouseEvent (*more, { 5.0f, 5.0f }));
    settle();

    // Each click adds a channel and pushes out the lowest other one. From a start with 0 and 1 on,
    // the first click gives 1 and 10, the second 10 and 11.
    for (auto name : { "Out 10", "Out 11" })
    {
        auto* row = findRow<ChannelToggleProperty> (name);
        ASSERT_NE (row, nullptr) << name;
        // A known size puts the click at (400, 10) inside the row, whatever layout the page gave
        // it.
        row->setSize (600, 28);
        row->mouseUp (kztest::makeMouseEvent (*row, { 400.0f, 10.0f }));
        settle();
    }

    // Asks the open device itself, so a change that stayed in the page would fail here.
    const auto active = manager->getCurrentAudioDevice()->getActiveOutputChannels();
    EXPECT_EQ (active.countNumberOfSetBits(), 2);
    EXPECT_TRUE (active[10]);
    EXPECT_TRUE (active[11]);
    EXPECT_TRUE (findRow<ChannelToggleProperty> ("Out 11")->getState()) << "the rows show the device's channels";
    EXPECT_FALSE (findRow<ChannelToggleProperty> ("Out 0")->getState());
}

TEST_F (AudioPageTest, ARejectedSetUpIsShownAndThePageKeepsWhatWasApplied)
{
    auto spec = std::make_shared<kztest::FakeDeviceSpec>();
    spec->sampleRates = { 44100.0, 48000.0, 96000.0 };
    // The rate is in the device's list, so the combo offers it, but opening the device with it
    // fails.
    spec->rejectedRates = { 96000.0 };
    kztest::CapturingLogger log;
    open (spec, true);

    choose ("Sample rate", "96000");

    // Told in the editor and in the log.
    FullClientDialog::MessageBox* box = nullptr;
    // The message box is the content of a dialog placed directly in the editor. The pointer stays
    // null if no dialog was opened or if its content is of another type.
    for (auto* child : editor->getChildren())
        if (auto* dialog = dynamic_cast<FullClientDialog*> (child))
            box = dynamic_cast<FullClientDialog::MessageBox*> (dialog->getContent());
    ASSERT_NE (box, nullptr);
    EXPECT_TRUE (box->getText().contains ("refuses 96000"));
    EXPECT_TRUE (log.contains ("Audio device set-up rejected"));

    // The device that worked runs again, and the page shows its rate.
    ASSERT_NE (manager->getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (manager->getCurrentAudioDevice()->getCurrentSampleRate(), 44100.0);
    EXPECT_EQ (findRow<CallbackComboProperty> ("Sample rate")->getCurrentText(), "44100");
    // The device, the combo and the page's own set-up must all agree on 44100. The steps below
    // then go to 48000 and back to 44100, which has to count as a new choice again.
    EXPECT_EQ (page->getSetup().sampleRate, 44100.0);

    // Choosing another rate and then the first again both reach the device.
    choose ("Sample rate", "48000");
    EXPECT_EQ (manager->getCurrentAudioDevice()->getCurrentSampleRate(), 48000.0);
    choose ("Sample rate", "44100");
    EXPECT_EQ (manager->getCurrentAudioDevice()->getCurrentSampleRate(), 44100.0);
}

TEST_F (AudioPageTest, SwitchingTheDeviceTypeOpensTheNewTypesDevice)
{
    // This test fills the manager itself and calls openPage(), so it also has to set what open()
    // would have set.
    settings->setProperty ("show_all_audio_device_rates", true);
    std::vector<std::unique_ptr<kztest::FakeAudioDeviceType>> types;
    types.push_back (std::make_unique<kztest::FakeAudioDeviceType> ("First"));
    types.push_back (std::make_unique<kztest::FakeAudioDeviceType> ("Second"));
    manager = kztest::makeFakeDeviceManager (std::move (types));
    openPage();

    // The type row appears only when there is a choice; the first test shows it missing with a
    // single type.
    auto* typeRow = findRow<CallbackComboProperty> ("Device Type");
    ASSERT_NE (typeRow, nullptr);
    EXPECT_EQ (typeRow->getItems(), juce::StringArray ({ "First", "Second" }));

    choose ("Device Type", "Second");

    ASSERT_NE (manager->getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (manager->getCurrentAudioDevice()->getName(), "Second Device");
    EXPECT_EQ (findRow<CallbackComboProperty> ("Output Device")->getCurrentText(), "Second Device");
    EXPECT_EQ (findRow<CallbackComboProperty> ("Device Type")->getCurrentText(), "Second");
}

TEST_F (AudioPageTest, WithoutAnOpenDeviceOnlyTheDeviceRowsAreShown)
{
    settings->setProperty ("show_all_audio_device_rates", true);
    manager = std::make_unique<juce::AudioDeviceManager>();
    manager->addAudioDeviceType (std::make_unique<kztest::FakeAudioDeviceType> ("Fake"));
    manager->setCurrentAudioDeviceType ("Fake", false);
    // Closing leaves the manager with a current type but no device, so there are no rates, sizes
    // or channels to list. With a single type there is no type row either, and the configuration
    // section disappears altogether.
    manager->closeAudioDevice();
    openPage();

    EXPECT_EQ (panel().getSectionByName ("Device Configuration"), nullptr);
    EXPECT_EQ (rowNames ("Audio Output"), juce::StringArray ({ "Output Device" }));
    EXPECT_EQ (rowNames ("Audio Input"), juce::StringArray ({ "Input Device" }));
}

TEST_F (AudioPageTest, LevelBarsFallToSilenceWhenTheNewTypeHasNoDevice)
{
    // Copies the inputs to the outputs, so that both bars have a level to show.
    struct PassThrough : juce::AudioIODeviceCallback
    {
        void audioDeviceIOCallbackWithContext (const float* const* ins, int numIns, float* const* outs, int numOuts,
                                               int numSamples, const juce::AudioIODeviceCallbackContext&) override
        {
            // With fewer inputs than outputs the inputs repeat: one input feeds both of two
            // outputs. The check for zero inputs guards the modulo, and the outputs are then
            // cleared because their buffers may hold anything.
            for (int c = 0; c < numOuts; ++c)
                if (numIns > 0)
                    juce::FloatVectorOperations::copy (outs[c], ins[c % numIns], numSamples);
                else
                    juce::FloatVectorOperations::clear (outs[c], numSamples);
        }
        void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}
    } passThrough;

    settings->setProperty ("show_all_audio_device_rates", true);
    auto empty = std::make_shared<kztest::FakeDeviceSpec>();
    empty->noDevices = true; // as ALSA on a machine without a sound card
    std::vector<std::unique_ptr<kztest::FakeAudioDeviceType>> types;
    types.push_back (std::make_unique<kztest::FakeAudioDeviceType> ("Fake"));
    types.push_back (std::make_unique<kztest::FakeAudioDeviceType> ("Empty", empty));
    manager = kztest::makeFakeDeviceManager (std::move (types));
    manager->addAudioCallback (&passThrough);
    openPage();
    // Gives the editor a window of its own, so that the page and its meters count as showing.
    editor->addToDesktop (0);
    editor->setVisible (true);

    // The manager owns the device and deletes it when the type is switched, so this pointer is
    // used only before that.
    auto* device = dynamic_cast<kztest::FakeAudioDevice*> (manager->getCurrentAudioDevice());
    ASSERT_NE (device, nullptr);
    // Both references are read again after the switch has rebuilt the rows. They come from the
    // page and not from a section, and the page moves the same meters into its new sections.
    auto& inputMeter = page->getInputMeter();
    auto& outputMeter = page->getOutputMeter();

    // A loud block: the bars show it at their next look.
    device->runBlock (512, [] (int, int) { return 0.5f; });
    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return inputMeter.getDisplayedLevel() > 0.4f
                                                           && outputMeter.getDisplayedLevel() > 0.4f; }))
        << inputMeter.getDisplayedLevel() << " " << outputMeter.getDisplayedLevel();

    const kztest::Awaited silent ([&] { return inputMeter.getDisplayedLevel() == 0.0f && outputMeter.getDisplayedLevel() == 0.0f; });
    choose ("Device Type", "Empty");
    // Without a device no further block arrives, so the bars have to reach exactly zero without
    // new audio to bring them down.
    ASSERT_EQ (manager->getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (silent.runMessageLoopUntilTrue())
        << "the bars froze at " << inputMeter.getDisplayedLevel() << " and " << outputMeter.getDisplayedLevel();

    page.reset();
    // The callback is a local of this test, while the manager lives until the fixture is
    // destroyed. Left registered, it would be a dangling pointer in the manager.
    manager->removeAudioCallback (&passThrough);
}

//==============================================================================
TEST (DAWAudioPage, LatencyAndTailLengthReachTheProcessorAndTheAdapter)
{
    kztest::TempConfigFolder config;
    auto look = kztest::makeThemedLook();
    juce::LookAndFeel::setDefaultLookAndFeel (look.get());
    {
        // The inner scope destroys the page and then the processor before the last messages are
        // delivered and the look is cleared.
        ZembrikProcessor processor;
        DAWAudioSettingsPanel page (processor);
        page.setSize (690, 460);

        auto* section = page.getPropertiesPanel()->getSectionByName ("Audio");
        ASSERT_NE (section, nullptr);
        ASSERT_EQ (section->getRows().size(), 2);
        // The order and the value types are part of the check: latency is a whole number in the
        // first row, tail length a float in the second. A swap would make both casts null.
        auto* latency = dynamic_cast<PropertiesPanel::EditableComponent<int>*> (section->getRows()[0]);
        auto* tail = dynamic_cast<PropertiesPanel::EditableComponent<float>*> (section->getRows()[1]);
        ASSERT_NE (latency, nullptr);
        ASSERT_NE (tail, nullptr);
        EXPECT_EQ (latency->getName(), "Latency (samples)");
        EXPECT_EQ (tail->getName(), "Tail length (seconds)");
        EXPECT_EQ (latency->getNumber().getMinimum(), 64.0);
        EXPECT_FALSE (tail->getNumber().hasMinimumLimit());

        // 10 is below the minimum of 64, so the number is raised and the processor must receive
        // 64, not 10. It arrives through a message, hence the wait.
        latency->getNumber().setValue (10.0, true);
        EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return processor.getLatencySamples() == 64; }))
            << processor.getLatencySamples();

        tail->getNumber().setText ("2.5", juce::sendNotificationSync);
        // The synchronous notification has already passed the value on, so no wait is needed. The
        // adapter is shared by the whole program, which is why its value is put back to 0
        // afterwards for the tests that follow.
        EXPECT_DOUBLE_EQ ((double) AppAdapterImpl::getInstance().getSharedValue().getValue(), 2.5);
        AppAdapterImpl::getInstance().getSharedValue() = 0.0;
    }
    deliverPostedMessages();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
