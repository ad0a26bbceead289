#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace cmn
{
class KvLook;

/** The older About panel of the framework: the product's image, name and version with a
    button at the bottom that closes the dialog window holding it. Nothing in the product
    creates it. */
class PluginAboutBox : public juce::Component
{
public:
    /** The image is drawn at 120 x 120 above the texts; a null image leaves the space out. */
    explicit PluginAboutBox (const juce::Image& image, const juce::String& buttonText = "OK");
    ~PluginAboutBox() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::TextButton& getButton() noexcept { return button; }

    /** "ver. 1.0.0" followed, except in the standalone program, by the wrapper's name in brackets. */
    static juce::String getVersionText (int wrapperType);

private:
    juce::TextButton button;
    juce::Image image, scaledImage;
    std::shared_ptr<KvLook> look;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginAboutBox)
};
} // namespace cmn
