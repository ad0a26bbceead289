#include "core/ParamIds.h"
#include "support/MouseEvents.h"
#include "ui/controls/DryWetControl.h"
#include "ui/controls/InputSelector.h"
#include "ui/controls/OsControl.h"
#include "ui/editor/CPUMeter.h"
#include "unit/editor/EditorTestSupport.h"

// Pop-ups that the framework deletes after their editor: a host deletes the editor and then,
// often at once, the processor, while the call-out boxes it cancelled wait for the message loop.
namespace
{
template <typename Type>
Type* findChild (juce::Component& root)
{
    if (auto* found = dynamic_cast<Type*> (&root))
        return found;
    for (auto* child : root.getChildren())
        if (auto* found = findChild<Type> (*child))
            return found;
    return nullptr;
}

void click (cmn::StatusBarButton& button)
{
    const auto at = button.getLocalBounds().getCentre().toFloat();
    button.mouseDown (kztest::makeMouseEvent (button, at));
    button.mouseUp (kztest::makeMouseEvent (button, at, juce::ModifierKeys::leftButtonModifier, at));
}
} // namespace

using PopupLifetime = kztest::EditorFixture;

// Every pop-up of the compact panel is open (dry/wet, oversampling, CPU meter and the input
// menu) when the editor goes. The selectors in the lingering boxes no longer follow the
// processor's parameters, and deleting the processor right after leaves nothing that reaches
// it (the sanitizer run shows no use after free).
TEST_F (PopupLifetime, OpenPopUpsLetGoOfTheProcessorWhenTheEditorGoes)
{
    auto& openedEditor = openEditor();
    openedEditor.addToDesktop (0);
    openedEditor.setVisible (true);
    ASSERT_TRUE (kztest::runMessageLoopUntilReady ([&] { return openedEditor.isShowing(); }));

    auto* dryWet = findChild<cmn::DryWetControl> (openedEditor);
    auto* os = findChild<cmn::OsControl> (openedEditor);
    auto* cpu = findChild<cmn::CPUMeter> (openedEditor);
    auto* input = findChild<cmn::InputSelector> (openedEditor);
    ASSERT_TRUE (dryWet != nullptr && os != nullptr && cpu != nullptr && input != nullptr && input->getComboBox() != nullptr);

    for (auto* button : std::initializer_list<cmn::StatusBarButton*> { dryWet, os, cpu })
    {
        const kztest::Awaited opened ([&] { return button->getPopup() != nullptr && button->getPopup()->isShowing(); });
        click (*button);
        EXPECT_TRUE (opened.runMessageLoopUntilTrue()) << button->getTooltip();
    }
    const kztest::Awaited menuOpen ([&] { return input->getComboBox()->isPopupActive(); });
    input->getComboBox()->showPopup();
    EXPECT_TRUE (menuOpen.runMessageLoopUntilTrue());

    using Float = cmn::StatusBarButton::ParameterFloatSelector;
    using Choice = cmn::StatusBarButton::ParameterChoiceSelector;
    ASSERT_TRUE (dryWet->getPopup() != nullptr && os->getPopup() != nullptr);
    juce::Component::SafePointer<Float> mix (findChild<Float> (*dryWet->getPopup()));
    juce::Component::SafePointer<Choice> factor (findChild<Choice> (*os->getPopup()));
    ASSERT_TRUE (mix != nullptr && factor != nullptr);

    auto& mixParameter = *processor->getParameterTree().getParameter (cmn::ParamIds::dryWet);
    auto& factorParameter = *processor->getParameterTree().getParameter (cmn::ParamIds::osFactor);
    mixParameter.setValueNotifyingHost (0.2f);
    factorParameter.setValueNotifyingHost (0.0f);
    EXPECT_NEAR (mix->getValue(), mixParameter.convertFrom0to1 (0.2f), 1e-3);
    EXPECT_EQ (factor->getCurrentIndex(), 0);

    // The editor goes as a host deletes it: its cancelled boxes wait for the message loop.
    processor->editorBeingDeleted (this->editor.get());
    this->editor.reset();

    if (mix != nullptr)
    {
        const auto before = mix->getValue();
        mixParameter.setValueNotifyingHost (0.9f);
        EXPECT_EQ (mix->getValue(), before) << "the dry/wet slider still follows the processor";
    }
    if (factor != nullptr)
    {
        factorParameter.setValueNotifyingHost (1.0f);
        EXPECT_EQ (factor->getCurrentIndex(), -1) << "the oversampling selector still listens to the processor";
    }

    // The processor goes before the boxes do.
    processor.reset();
    kztest::runMessageLoopFor (300);
    EXPECT_EQ (mix, nullptr);
    EXPECT_EQ (factor, nullptr);
}
