#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

namespace cmn
{
/** Shows a message with one button inside the editor. The editor's dialog host provides
    it; code below the editor reports what the user must see through it. */
class IMessageDialog
{
public:
    virtual ~IMessageDialog() = default;

    /** Shows the text over the parent with one button of the given text (result code 1);
        returns at once. The callback, when given, hears the button's result code. */
    virtual void showMessageWithCallback (juce::Component* parent, const juce::String& text,
                                          std::function<void (int)> callback,
                                          const juce::String& buttonText) = 0;
};
} // namespace cmn
