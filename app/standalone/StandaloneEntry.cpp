// Compiled into the standalone program only: the plug-in module has no application object.
#include "app/standalone/StndlPluginApp.h"

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new cmn::StndlPluginApp();
}
