/*
 * Builds the settings dialog over an editor and fake audio devices, then checks its page,
 * geometry, search and drawing. The device manager published in the application adapter decides
 * which audio page a new dialog gets, so it is published before the dialog is made and withdrawn
 * after the dialog has gone. The search tests show the dialog on the desktop, enter text and let
 * the message loop run before they read the results panel. Result rows are copies of the page's
 * rows that act on the same values and devices.
 */
#include "app/settings/DAWAudioSettingsPanel.h"
#include "app/settings/SettingsDialog.h"
#include "app/settings/StandaloneAudioSettingsPanel.h"
#include "support/MouseEvents.h"
#include "support/PeerInput.h"
#include "ui/controls/CallbackComboProperty.h"
#include "ui/controls/PropertiesSearchPanel.h"
#include "ui/editor/FullClientDialog.h"
#include "unit/editor/EditorTestSupport.h"
#include "support/Pictures.h"
#include "unit/look/LookTestSupport.h"
#include "unit/settings/FakeAudioDevice.h"

using namespace cmn;

namespace
{
/** Publishes a device manager in the product adapter while it lives, as the standalone host does. */
struct ScopedPublishedDeviceManager
{
    // Keeps only the address, so the manager must outlive this object. The destructor publishes
    // null, not the manager that was there before: two of these must not overlap, or the end of
    // one would withdraw the other's manager.
    explicit ScopedPublishedDeviceManager (juce::AudioDeviceManager& manager)
    {
        AppAdapterImpl::getInstance().setAudioDeviceManager (&manager);
    }
    ~ScopedPublishedDeviceManager() { AppAdapterImpl::getInstance().setAudioDeviceManager (nullptr); }
};

using SettingsDialogTest = kztest::EditorFixture;
} // namespace

TEST_F (SettingsDialogTest, ShowsTheHostPageWithoutAndTheDevicePageWithAPublishedDeviceManager)
{
    auto& shell = openEditor();
    {
        // The block ends this dialog before a manager is published, so both halves of the test
        // look at a dialog built under the condition they check.
        SettingsDialog dialog (shell);
        ASSERT_EQ (dialog.getNumPages(), 1);
        EXPECT_NE (dynamic_cast<DAWAudioSettingsPanel*> (dialog.getPage (0)), nullptr);
    }

    auto manager = kztest::makeFakeDeviceManager (std::make_shared<kztest::FakeDeviceSpec>());
    ScopedPublishedDeviceManager published (*manager);
    SettingsDialog dialog (shell);
    ASSERT_EQ (dialog.getNumPages(), 1);
    EXPECT_NE (dynamic_cast<StandaloneAudioSettingsPanel*> (dialog.getPage (0)), nullptr);
    EXPECT_TRUE (dialog.getPage (0)->isVisible());
}

TEST_F (SettingsDialogTest, LaysOutItsHeaderButtonsOverThePage)
{
    SettingsDialog dialog (openEditor());

    EXPECT_EQ (dialog.getBounds().getWidth(), 690);
    EXPECT_EQ (dialog.getBounds().getHeight(), 500);
    EXPECT_EQ (dialog.getSearchButton().getBounds(), juce::Rectangle<int> (4, 1, 38, 38));
    EXPECT_EQ (dialog.getSearchButton().getButtonText(), "A");
    EXPECT_TRUE (dialog.getSearchButton().getClickingTogglesState());

    auto* pageButton = dialog.getPageButton (0);
    ASSERT_NE (pageButton, nullptr);
    // The search button ends at 4 + 38 = 42, and 2 pixels of gap put this one at 44. It ends at 44
    // + 594 = 638, which leaves 52 of the 690 pixels free on the right.
    EXPECT_EQ (pageButton->getBounds(), juce::Rectangle<int> (44, 1, 594, 38));
    EXPECT_EQ (pageButton->getTitle(), "Audio");
    EXPECT_EQ (pageButton->getGlyph(), "C");
    EXPECT_TRUE (pageButton->getToggleState());
    EXPECT_TRUE (pageButton->isConnectedOnTop() && pageButton->isConnectedOnBottom());
    // FNV-1a of "settings_toolbar_button".
    EXPECT_EQ ((juce::uint32) pageButton->getRadioGroupId(), 0x4ebd1de1u);

    // The header takes 40 pixels of the height of 500, so the page gets the remaining 460.
    EXPECT_EQ (dialog.getPage (0)->getBounds(), juce::Rectangle<int> (0, 40, 690, 460));
    EXPECT_EQ (dialog.getConstrainer().getMinimumWhenOffTheTop(), 600);
}

TEST_F (SettingsDialogTest, ClosingTheDialogWritesTheSettingsFile)
{
    auto& shell = openEditor();
    const auto file = processor->getSettingsFile().getFile();
    ASSERT_TRUE (file.existsAsFile());
    // The file exists from opening the editor, so it has to go before its return can mean
    // anything. The test dispatches no messages after this, so the write is the dialog's own and
    // not a posted save.
    ASSERT_TRUE (file.deleteFile());

    {
        SettingsDialog dialog (shell);
    }

    EXPECT_TRUE (file.existsAsFile()) << "written even when nothing changed";
}

TEST_F (SettingsDialogTest, TheMainMenuOpensTheDialogInTheEditorsDialogHost)
{
    // Wrapper type and devices are in place before the editor opens, so that editor and menu are
    // made under the same conditions as in the standalone program.
    kztest::ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    auto manager = kztest::makeFakeDeviceManager (std::make_shared<kztest::FakeDeviceSpec>());
    ScopedPublishedDeviceManager published (*manager);
    auto& shell = openEditor();

    auto& items = shell.getMainMenuItems();
    auto settings = std::find_if (items.begin(), items.end(), [] (auto& item) { return item.text == "Settings..."; });
    ASSERT_NE (settings, items.end());
    settings->action();
    kztest::runMessageLoopFor (50);

    SettingsDialog* dialog = nullptr;
    // The dialog is not a direct child of the shell: a FullClientDialog hosts it as its content.
    // Content of another type gives null here and fails the assertion below.
    for (auto* child : shell.getChildren())
        if (auto* host = dynamic_cast<FullClientDialog*> (child))
            dialog = dynamic_cast<SettingsDialog*> (host->getContent());
    ASSERT_NE (dialog, nullptr);
    EXPECT_NE (dynamic_cast<StandaloneAudioSettingsPanel*> (dialog->getPage (0)), nullptr);

    // Locals are destroyed before the fixture is torn down. Without this call the manager would be
    // withdrawn and deleted while the dialog showing it was still open.
    closeEditor(); // the dialog goes with the editor, before the devices, as in the program
}

TEST_F (SettingsDialogTest, PictureOfTheAudioPage)
{
    processor->getSettingsFile().setProperty ("show_all_audio_device_rates", false);
    auto spec = std::make_shared<kztest::FakeDeviceSpec>();
    spec->sampleRates = { 22050.0, 44100.0, 48000.0, 96000.0 };
    spec->bufferSizes = { 128, 256, 512, 1024 };
    spec->inputChannels = { "in_1", "in_2" };
    spec->outputChannels = { "out_1", "out_2" };
    auto manager = kztest::makeFakeDeviceManager (spec);
    ScopedPublishedDeviceManager published (*manager);

    SettingsDialog dialog (openEditor());
    kztest::runMessageLoopFor (60);

    auto* panel = dialog.getPage (0)->getPropertiesPanel();
    ASSERT_EQ (panel->getNumSections(), 3);

    const auto image = kztest::paintToImage (dialog);
    EXPECT_TRUE (kztest::writePicture (image, "settings-audio.png"));

    // The header strip and the first card are drawn in their theme colours.
    auto& look = *KvLook::getShared();
    // x = 660 lies to the right of the page button, which ends at 638, and y = 20 is the middle of
    // the 40 pixel header, so nothing but the strip's own colour is expected there.
    EXPECT_TRUE (kztest::pixelIs (image, 660, 20, look.findColour ((int) ThemeColourId::toolbarBackground)));
    const auto* section = panel->getSection (0);
    // The section gives its measures in its own coordinates while the picture uses the dialog's,
    // so the point is converted before the pixel is read.
    const auto cardPoint = dialog.getLocalPoint (section, juce::Point<int> (section->getContentX() + 20, section->getRowsTop() + 4));
    EXPECT_TRUE (kztest::pixelIs (image, cardPoint.x, cardPoint.y, look.findColour (31)));
}

//==============================================================================
namespace
{
/** The settings dialog on screen over fake devices, as the standalone program shows it. */
struct SettingsSearchTest : kztest::EditorFixture
{
    SettingsSearchTest()
    {
        // The order matters: the devices are described, then published, and only then is the
        // dialog built on the editor. It goes on the desktop and is made visible because a JUCE
        // component can hold the keyboard focus only while it is showing.
        auto spec = std::make_shared<kztest::FakeDeviceSpec>();
        spec->inputChannels = { "in_1", "in_2" };
        spec->outputChannels = { "out_1", "out_2", "out_3" };
        manager = kztest::makeFakeDeviceManager (spec);
        published = std::make_unique<ScopedPublishedDeviceManager> (*manager);
        dialog = std::make_unique<SettingsDialog> (openEditor());
        dialog->addToDesktop (0);
        dialog->setVisible (true);
        kztest::runMessageLoopFor (50);
    }

    ~SettingsSearchTest() override
    {
        // The dialog goes before the editor it was built on, and the manager is withdrawn before
        // it is deleted. Left to the members' own destruction the editor, which belongs to the
        // base class, would outlive the devices.
        dialog.reset();
        closeEditor();
        published.reset();
        manager.reset();
    }

    // Asks the current dialog each time, because a test may replace the dialog; a reference kept
    // from an earlier call would then point into a deleted one.
    PropertiesSearchPanel& search() { return *dialog->getSearchPanel(); }

    /** Types the text into the search field as a user would (the field reports each change). */
    void type (const juce::String& text)
    {
        // Replaces the whole text, so successive calls do not add up; the flag makes the editor
        // send its change message, which starts the search.
        search().getSearchEditor().setText (text, true);
        kztest::runMessageLoopFor (30);
    }

    /** The results as "section: row, row" lines. */
    juce::StringArray results()
    {
        // Searching for "device" gives, among others, the line "Device Configuration: Sample rate,
        // Buffer size".
        juce::StringArray lines;
        auto& panel = search().getResultsPanel();
        for (int i = 0; i < panel.getNumSections(); ++i)
        {
            juce::StringArray names;
            for (auto* row : panel.getSection (i)->getRows())
                names.add (row->getName());
            lines.add (panel.getSection (i)->getName() + ": " + names.joinIntoString (", "));
        }
        return lines;
    }

    std::unique_ptr<juce::AudioDeviceManager> manager;
    std::unique_ptr<ScopedPublishedDeviceManager> published;
    std::unique_ptr<SettingsDialog> dialog;
};
} // namespace

TEST_F (SettingsSearchTest, FindsRowsByNameOrBySectionTitleInAnyCase)
{
    auto& button = dialog->getSearchButton();
    EXPECT_FALSE (search().isVisible());
    button.triggerClick();
    // triggerClick only posts the click, so the overlay cannot appear until the loop has run.
    kztest::runMessageLoopFor (30);
    EXPECT_TRUE (search().isVisible());
    EXPECT_TRUE (search().getSearchEditor().hasKeyboardFocus (true));
    // The overlay covers the whole dialog, header included, and the field starts at 46, just right
    // of the search button that ends at 42.
    EXPECT_EQ (search().getBounds(), dialog->getLocalBounds());
    EXPECT_EQ (search().getSearchEditor().getBounds(), juce::Rectangle<int> (46, 5, 594, 30));

    // A match in a section's title brings all its rows, a match in a row's name only that row.
    // "device" is in "Device Configuration", so Buffer size comes along, while the other two
    // sections give just their device row.
    struct Case { const char* text; juce::StringArray expected; };
    const Case cases[] = {
        { "rate", { "Device Configuration: Sample rate" } },
        { "RATE", { "Device Configuration: Sample rate" } },
        { "audio input", { "Audio Input: Input Device, in_1, in_2" } },
        { "out_", { "Audio Output: out_1, out_2, out_3" } },
        { "device", { "Audio Output: Output Device", "Audio Input: Input Device", "Device Configuration: Sample rate, Buffer size" } },
        { "nothing like this", {} },
    };

    for (auto& c : cases)
    {
        type (c.text);
        auto found = results();
        // Sorting both sides leaves the order of sections out of this comparison; the last test in
        // the file checks it.
        found.sort (false);
        auto expected = c.expected;
        expected.sort (false);
        EXPECT_EQ (found, expected) << c.text;
    }

    // Copies of the device row lose their test button; the results of nothing say so.
    type ("output device");
    auto* copy = search().getResultsPanel().getSection (0)->getRows()[0];
    EXPECT_EQ (dynamic_cast<CallbackComboPropertyWithTestButton*> (copy), nullptr);
    // A null copy would satisfy the line above, so this cast also proves that there is a row and
    // that it is still a combo row.
    EXPECT_NE (dynamic_cast<CallbackComboProperty*> (copy), nullptr);

    // The clear button empties the field and the results, and the focus stays in the field.
    search().getSearchEditor().getClearButton().triggerClick();
    kztest::runMessageLoopFor (30);
    EXPECT_TRUE (search().getSearchEditor().getText().isEmpty());
    EXPECT_EQ (search().getResultsPanel().getNumSections(), 0);
    EXPECT_TRUE (search().getSearchEditor().hasKeyboardFocus (true));
}

TEST_F (SettingsSearchTest, CopiesActOnTheDevicesAndKeepWorkingAfterThePageRebuilds)
{
    dialog->getSearchButton().triggerClick();
    type ("out_3");

    const auto toggleCopy = [this]
    {
        // Panel and row are fetched on each call, since the first toggle leads to new rows. The
        // assertion leaves only this lambda, not the test.
        auto& panel = search().getResultsPanel();
        ASSERT_EQ (panel.getNumSections(), 1);
        auto* row = panel.getSection (0)->getRows()[0];
        row->mouseUp (kztest::makeMouseEvent (*row, { (float) row->getWidth() - 20.0f, 10.0f }));
        kztest::runMessageLoopFor (80);
    };

    // On, then off again: the second toggle goes through rows the rebuilt page made anew.
    toggleCopy();
    // Channel bits count from 0, so bit 2 is out_3. It starts switched off, which is why one
    // toggle turns it on.
    EXPECT_TRUE (manager->getCurrentAudioDevice()->getActiveOutputChannels()[2]);
    toggleCopy();
    EXPECT_FALSE (manager->getCurrentAudioDevice()->getActiveOutputChannels()[2]);
}

TEST_F (SettingsSearchTest, LeavingTheSearchRebuildsThePagesAndClearsTheText)
{
    // A SafePointer turns null when its component is deleted. Comparing plain addresses could fail
    // to notice a new page built where the old one had been.
    juce::Component::SafePointer<juce::Component> pageBefore (dialog->getPage (0));
    dialog->getSearchButton().triggerClick();
    type ("rate");
    ASSERT_EQ (search().getResultsPanel().getNumSections(), 1);

    dialog->getSearchButton().triggerClick();
    kztest::runMessageLoopFor (30);

    EXPECT_EQ (pageBefore, nullptr) << "the pages are built again";
    EXPECT_TRUE (dialog->getPage (0)->isVisible());
    EXPECT_FALSE (search().isVisible());
    EXPECT_TRUE (search().getSearchEditor().getText().isEmpty());
    EXPECT_EQ (search().getResultsPanel().getNumSections(), 0);
    // JUCE draws the last child on top and offers it the mouse first, so the button that closes
    // the search stays within reach.
    EXPECT_EQ (dialog->getChildren().getLast(), &dialog->getSearchButton()) << "the search button stays above the overlay";
}

// Typed in the search field as a user types: a search that finds nothing says so.
TEST_F (SettingsSearchTest, ASearchThatFindsNothingSaysSo)
{
    const kztest::Awaited focused ([&] { return search().getSearchEditor().hasKeyboardFocus (false); });
    ASSERT_TRUE (kztest::clickThroughPeer (dialog->getSearchButton()));
    ASSERT_TRUE (focused.runMessageLoopUntilTrue (10000));

    // "rat" is found in "Sample rate" and in the title "Device Configuration", both in one
    // section. Waiting for that single result first proves that the search is running; zero
    // results after "tle" then cannot be the empty panel of the start.
    kztest::typeThroughPeer (*dialog, "rat");
    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return search().getResultsPanel().getNumSections() == 1; }, 10000));
    kztest::typeThroughPeer (*dialog, "tle");
    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return search().getResultsPanel().getNumSections() == 0; }, 10000));

    auto& results = search().getResultsPanel();
    EXPECT_EQ (search().getSearchEditor().getText(), "rattle");
    EXPECT_EQ (results.messageWhenEmpty, "No settings match");

    // Readable in every built-in theme: the drawn text against the drawn background reaches the
    // contrast of 4.5:1 that ordinary text needs. The dialog is opened in each theme as a user
    // opens it; the picture shows the themes one under another.
    auto settings = cmn::SettingsFile::getInstance();
    const char* themes[] = { "Default", "Dark", "Light" };
    juce::Image picture (juce::Image::ARGB, dialog->getWidth(), dialog->getHeight() * (int) std::size (themes), true);
    for (int i = 0; i < (int) std::size (themes); ++i)
    {
        settings->setProperty ("theme_name", themes[i]);
        // The first theme uses the dialog typed into above. For the others the new dialog is built
        // before the assignment deletes the old one, and type has to run again because a new
        // dialog starts without a search.
        if (i > 0)
        {
            dialog = std::make_unique<SettingsDialog> (*editor);
            dialog->addToDesktop (0);
            dialog->setVisible (true);
            dialog->getSearchButton().triggerClick();
            type ("rattle");
        }
        auto& shownResults = search().getResultsPanel();
        ASSERT_EQ (shownResults.getNumSections(), 0) << themes[i];
        const auto shown = kztest::paintToImage (*dialog);
        juce::Graphics (picture).drawImageAt (shown, 0, i * dialog->getHeight());

        // The message's line: the first 30 pixels of the results panel, inside the card's edge.
        const auto line = dialog->getLocalArea (&shownResults, juce::Rectangle<int> (0, 0, shownResults.getWidth(), 30)).reduced (8, 0);
        // The left end of the line, 8 pixels in, is taken as plain background and has to stay
        // clear of the text.
        const auto background = shown.getPixelAt (line.getX(), line.getCentreY());
        ASSERT_TRUE (background.isOpaque()) << themes[i];
        juce::Colour text = background;
        // Smoothed glyph edges are blends of text and background, so the pixel with the highest
        // contrast comes nearest to the real text colour. The search starts from the background
        // itself, with a ratio of 1, and stays there if nothing is drawn. Anything else drawn in
        // this strip would count as text.
        for (int y = line.getY(); y < line.getBottom(); ++y)
            for (int x = line.getX(); x < line.getRight(); ++x)
                if (const auto c = shown.getPixelAt (x, y); c.isOpaque() && kztest::contrastRatio (c, background) > kztest::contrastRatio (text, background))
                    text = c;
        EXPECT_NE (text, background) << themes[i] << ": the message is drawn";

        EXPECT_GE (kztest::contrastRatio (text, background), 4.5)
            << themes[i] << ": " << text.toDisplayString (false) << " on " << background.toDisplayString (false);
    }
    settings->setProperty ("theme_name", "Default");
    EXPECT_TRUE (kztest::writePicture (picture, "settings-search-no-match.png"));
}

TEST (PropertiesSearch, EachMatchingSourceSectionGivesOneResultsSectionInPageOrder)
{
    auto look = kztest::makeThemedLook();
    // JUCE does not take ownership of the default look. The inner block ends the components while
    // the look still exists, and the default is cleared before the look is deleted.
    juce::LookAndFeel::setDefaultLookAndFeel (look.get());
    {
        PropertiesPanel first, second;
        // Titles and row names are the same in both panels, so only the values tell the copies
        // apart: true can only come from the first panel. The equal titles also show that sections
        // are not merged by name.
        juce::Value a (true), b (false);
        for (auto* panel : { &first, &second })
        {
            std::vector<std::unique_ptr<PropertiesPanelProperty>> rows;
            rows.push_back (std::make_unique<PropertiesPanel::BoolComponent> ("Gain", juce::StringArray { "Off", "On" }, panel == &first ? a : b));
            panel->addSection ("Same title", std::move (rows));
        }

        juce::Array<PropertiesPanel*> panels { &first, &second };
        // Made after both panels and so destroyed before them, as it keeps working with their
        // rows.
        PropertiesSearchPanel search (panels);
        EXPECT_TRUE (panels.isEmpty()) << "the caller's list is taken";

        search.getSearchEditor().setText ("gain", true);
        kztest::runMessageLoopFor (20);
        auto& results = search.getResultsPanel();
        ASSERT_EQ (results.getNumSections(), 2);
        EXPECT_EQ (results.getSection (0)->getName(), "Same title");
        auto* firstCopy = dynamic_cast<PropertiesPanel::BoolComponent*> (results.getSection (0)->getRows()[0]);
        ASSERT_NE (firstCopy, nullptr);
        EXPECT_TRUE (firstCopy->getState()) << "the first page's row comes first";

        EXPECT_EQ (search.getSearchEditor().getTextToShowWhenEmpty(), "Type to search for settings");
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
