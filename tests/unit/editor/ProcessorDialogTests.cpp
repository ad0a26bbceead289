#include "unit/editor/EditorTestSupport.h"

#include "core/Preset.h"
#include "core/ProductPresetManager.h"
#include "ui/editor/FullClientDialog.h"

#include <thread>

using kztest::EditorFixture;
using kztest::EditorThreads;
using cmn::FullClientDialog;

namespace
{
/** The newest in-editor dialog over the component, or null. */
FullClientDialog* newestDialog (juce::Component& parent)
{
    for (int i = parent.getNumChildComponents(); --i >= 0;)
        if (auto* d = dynamic_cast<FullClientDialog*> (parent.getChildComponent (i)))
            return d;
    return nullptr;
}

FullClientDialog::MessageBox* boxOf (FullClientDialog* dialog)
{
    return dialog != nullptr ? dynamic_cast<FullClientDialog::MessageBox*> (dialog->getContent()) : nullptr;
}

juce::StringArray buttonTexts (FullClientDialog::MessageBox& box)
{
    juce::StringArray texts;
    for (auto it = box.getButtons().rbegin(); it != box.getButtons().rend(); ++it)
        texts.add ((*it)->getButtonText());
    return texts;
}
} // namespace

// Without an editor nothing is shown; with one the content opens over it with a light veil.
TEST_F (EditorFixture, ShowEditorDialog)
{
    auto content = std::make_unique<juce::Component>();
    content->setSize (200, 100);
    EXPECT_FALSE (processor->showEditorDialog ("Title", std::move (content), true, true));

    auto& e = openEditor();
    content = std::make_unique<juce::Component>();
    content->setSize (200, 100);
    EXPECT_TRUE (processor->showEditorDialog ("Title", std::move (content), true, true));
    auto* dialog = newestDialog (e);
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Title");
    EXPECT_FLOAT_EQ (dialog->getDimAlpha(), 0.25f);
    EXPECT_NE (dialog->getDismissButton(), nullptr);
}

// Messages posted from another thread open over the editor that is open when they run, and
// report the clicked button.
TEST_F (EditorThreads, MessagesFromAnotherThread)
{
    auto& e = openEditor();
    std::vector<int> results;
    std::thread poster ([&]
    {
        processor->showMessageAsync ("Replace the preset?", [&results] (int r) { results.push_back (r); }, "Replace");
        processor->showMessageAsync ({}, nullptr, "Ignored");
    });
    poster.join();

    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return newestDialog (e) != nullptr; }));
    auto* question = boxOf (newestDialog (e));
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (buttonTexts (*question), juce::StringArray ({ "Replace", "Cancel" }));
    EXPECT_EQ (question->getGlyph(), "H");
    question->getButtons().back()->triggerClick(); // "Replace", at the top
    kztest::runMessageLoopUntil ([&] { return newestDialog (e) == nullptr; });
    EXPECT_EQ (results, std::vector<int> { 1 });
    kztest::runMessageLoopFor (20);
    EXPECT_EQ (newestDialog (e), nullptr) << "an empty text shows nothing";

    processor->showOkMessageAsync ("Preset saved.", [&results] (int r) { results.push_back (r); });
    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return newestDialog (e) != nullptr; }));
    auto* notice = boxOf (newestDialog (e));
    ASSERT_NE (notice, nullptr);
    EXPECT_EQ (buttonTexts (*notice), juce::StringArray ({ "Okay" }));
    EXPECT_EQ (notice->getGlyph(), "G");
    notice->getButtons().front()->triggerClick();
    kztest::runMessageLoopUntil ([&] { return newestDialog (e) == nullptr; });
    EXPECT_EQ (results, (std::vector<int> { 1, 1 }));
}

// A message whose editor closed, or whose processor went, before it ran is dropped.
TEST_F (EditorFixture, MessagesWithoutEditorOrProcessorAreDropped)
{
    // Messages run in the order they were posted: once a later one has run, so has the message.
    const auto runPostedMessages = []
    {
        auto done = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([done] { *done = true; });
        return kztest::runMessageLoopUntil ([done] { return *done; });
    };

    openEditor();
    processor->showOkMessageAsync ("Nobody sees this.", nullptr);
    closeEditor();
    ASSERT_TRUE (runPostedMessages());
    EXPECT_EQ (newestDialog (openEditor()), nullptr) << "not kept for the next editor";

    // The processor goes with its message still queued; another instance has its editor open.
    ZembrikProcessor other;
    std::unique_ptr<juce::AudioProcessorEditor> otherEditor (other.createEditorIfNeeded());
    ASSERT_NE (otherEditor, nullptr);

    auto heard = std::make_shared<std::vector<int>>();
    processor->showMessageAsync ("Nor this.", [heard] (int result) { heard->push_back (result); }, "Okay");
    closeEditor();
    processor.reset();
    ASSERT_TRUE (runPostedMessages());

    EXPECT_EQ (newestDialog (*otherEditor), nullptr) << "not shown in another instance's editor";
    EXPECT_TRUE (heard->empty());
    EXPECT_EQ (heard.use_count(), 1) << "the dropped message let its callback go";

    other.editorBeingDeleted (otherEditor.get());
}

// The preset manager's failures open in the editor's dialog host.
TEST_F (EditorFixture, PresetMessagesOpenInTheDialogHost)
{
    auto& e = openEditor();
    auto* presets = dynamic_cast<zbd::PresetManager*> (processor->getPresetManager());
    ASSERT_NE (presets, nullptr);

    presets->loadExternalPreset (std::make_unique<kvb::Preset>(), &e);
    auto* box = boxOf (newestDialog (e));
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (newestDialog (e)->getName(), "Korvane-Zembrik");
    EXPECT_EQ (box->getGlyph(), "G");
    EXPECT_EQ (buttonTexts (*box), juce::StringArray ({ "Okay" }));
    EXPECT_EQ (box->getText(), "Preset Load Failure\nUnable to load preset!");
}
