// Compiled into the standalone program only: the plug-in module has no application object.
#include "app/standalone/StndlPluginApp.h"

// The framework's standalone wrapper declares it in its own source and calls it.
juce::JUCEApplicationBase* juce_CreateApplication();

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new cmn::StndlPluginApp();
}
