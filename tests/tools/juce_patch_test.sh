#!/usr/bin/env bash
# The build's patches of JUCE modules (cmake/PatchedJuce*.cmake) against a module in which one
# patched line reads differently, as in another JUCE release: the configure must stop, naming the
# file and the line, and the patched copy an earlier configure made must be gone, so that nothing
# can be compiled against it. Each case first configures with the modules as this JUCE has them.
# Usage: juce_patch_test.sh <JUCE modules folder>
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
modules="${1:?the JUCE modules folder}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A project that patches both modules of a stand-in modules folder; configured only, never built.
mkdir "$work/project"
touch "$work/project/empty.c"
cat > "$work/project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.22)
project(patch_test LANGUAGES C)
set(JUCE_MODULES_DIR "$work/modules")
include("$root/cmake/PatchedJuceAudioProcessors.cmake")
include("$root/cmake/PatchedJuceGuiBasics.cmake")
include("$root/cmake/PatchedJuceAudioPluginClient.cmake")
add_library(shared STATIC empty.c)
foreach(module juce_audio_processors juce_gui_basics juce_audio_plugin_client)
    add_library(\${module} INTERFACE)
    set_target_properties(\${module} PROPERTIES INTERFACE_SOURCES "\${JUCE_MODULES_DIR}/\${module}/\${module}.cpp")
endforeach()
# The VST3 wrapper's sources belong to a target of their own.
add_library(juce_audio_plugin_client_VST3 INTERFACE)
set_target_properties(juce_audio_plugin_client_VST3 PROPERTIES INTERFACE_SOURCES "\${JUCE_MODULES_DIR}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp")
kz_patch_juce_audio_processors(shared)
kz_patch_juce_gui_basics(shared)
kz_patch_juce_audio_plugin_client(shared)
CMAKE

patched_files=(juce_gui_basics/components/juce_Component.cpp juce_gui_basics/native/juce_linux_Windowing.cpp
               juce_gui_basics/windows/juce_ComponentPeer.cpp juce_gui_basics/native/x11/juce_linux_XWindowSystem.cpp
               juce_audio_processors/format_types/juce_VST3Common.h
               juce_audio_processors/utilities/juce_AudioProcessorValueTreeState.cpp
               juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp)
fresh_modules() {
    local file module
    rm -rf "$work/modules"
    for file in "${patched_files[@]}"; do
        mkdir -p "$(dirname "$work/modules/$file")"
        cp "$modules/$file" "$work/modules/$file"
    done
    for module in juce_audio_processors juce_gui_basics juce_audio_plugin_client; do
        # the plug-in client has no source of the module's name: a stand-in does
        cp "$modules/$module/$module.cpp" "$work/modules/$module/" 2>/dev/null || touch "$work/modules/$module/$module.cpp"
    done
}

# file (in the modules folder) | a patched line | how this case changes it (sed)
cases=(
    "juce_gui_basics/components/juce_Component.cpp|            mcm.bringModalComponentsToFront();|s/mcm.bringModalComponentsToFront();/mcm.bringModalComponentsToFront (true);/"
    "juce_gui_basics/components/juce_Component.cpp|        if (cm->getTopLevelComponent() != getTopLevelComponent())|/if (cm->getTopLevelComponent() != getTopLevelComponent())/p"
    "juce_gui_basics/native/juce_linux_Windowing.cpp|        auto physicalParentPosition = XWindowSystem::getInstance()->getPhysicalParentScreenPosition();|s/auto physicalParentPosition/const auto physicalParentPosition/"
    "juce_audio_processors/format_types/juce_VST3Common.h|            const auto mapping = map[busIndex];|s/const auto mapping = map\[busIndex\];/const auto mapping = map.at (busIndex);/"
    "juce_audio_processors/utilities/juce_AudioProcessorValueTreeState.cpp|p.second->flushToTree (valuePropertyID, undoManager);|s/flushToTree (valuePropertyID, undoManager)/flushToTree (valuePropertyID, this->undoManager)/"
    "juce_gui_basics/native/juce_linux_Windowing.cpp|            repainter->dispatchDeferredRepaints();|/repainter->dispatchDeferredRepaints();/p"
    "juce_gui_basics/windows/juce_ComponentPeer.cpp|void ComponentPeer::handleFocusGain()|s/void ComponentPeer::handleFocusGain()/void ComponentPeer::handleFocusGain() noexcept/"
    "juce_gui_basics/native/x11/juce_linux_XWindowSystem.cpp|void XWindowSystem::setBounds (::Window windowH, Rectangle<int> newBounds, bool isFullScreen) const|s/bool isFullScreen) const/bool isFullScreen) const noexcept/"
    "juce_gui_basics/native/x11/juce_linux_XWindowSystem.cpp|        if (auto hints = makeXFreePtr (X11Symbols::getInstance()->xAllocSizeHints()))|s/^        if (auto hints = makeXFreePtr (X11Symbols::getInstance()->xAllocSizeHints()))/        if (auto hints = makeXFreePtr (X11Symbols::getInstance()->xAllocSizeHints()); hints != nullptr)/"
    "juce_gui_basics/native/x11/juce_linux_XWindowSystem.cpp|        else if (auto* c = peer.getConstrainer())|s/else if (auto\* c = peer.getConstrainer())/else if (auto* const c = peer.getConstrainer())/"
    "juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp|static thread_local bool inParameterChangedCallback = false;|s/static thread_local bool inParameterChangedCallback = false;/static thread_local bool inParameterChangedCallback {};/"
    "juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp|    const InParameterChangedCallbackSetter scopedSetter { inParameterChangedCallback };|s/const InParameterChangedCallbackSetter scopedSetter/const InParameterChangedCallbackSetter setter/"
    "juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp|class JuceVST3EditController : public Vst::EditController,|s/class JuceVST3EditController : public/class JuceVST3EditController  : public/"
    "juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp|    ComponentRestarter componentRestarter { *this };|s/ComponentRestarter componentRestarter { \*this };/ComponentRestarter componentRestarter { *this, {} };/"
    "juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp|        // As an IEditController member, the host should only call this from the message thread.|s/the host should only call this from the message thread/the host must call this from the message thread/"
    "juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp|        if (auto* handler = getComponentHandler())|s/if (auto\* handler = getComponentHandler())/if (auto handler = getComponentHandler())/"
    "juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp|            handler->restartComponent (Vst::kParamValuesChanged);|s/handler->restartComponent (Vst::kParamValuesChanged);/handler->restartComponent (Vst::kParamValuesChanged + 0);/"
    "juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp|        const ScopedValueSetter<bool> scope (flagToSet, true);|s/const ScopedValueSetter<bool> scope (flagToSet, true);/const ScopedValueSetter<bool> scope { flagToSet, true };/"
    "juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp|        return EditController::terminate();|s/return EditController::terminate();/return Vst::EditController::terminate();/"
    "juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp|                setParamNormalized (vstParamId, paramValue);|s/setParamNormalized (vstParamId, paramValue);/setParamNormalized (vstParamId, (double) paramValue);/"
    "juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp|        if ((flags & pluginShouldBeMarkedDirtyFlag) != 0)|s/if ((flags \& pluginShouldBeMarkedDirtyFlag) != 0)/if (flags \& pluginShouldBeMarkedDirtyFlag)/"
    "juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp|        return Vst::EditController::setComponentState (stream);|s/return Vst::EditController::setComponentState (stream);/return EditController::setComponentState (stream);/"
    "juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp|            refreshAttachedEventLoop ([this, runLoop] { hostRunLoops.erase (runLoop); });|s/{ hostRunLoops.erase (runLoop); }/{ hostRunLoops.erase (hostRunLoops.find (runLoop)); }/"
)

squeeze() { tr -s ' \n' '  '; }
fail=0
for case in "${cases[@]}"; do
    IFS='|' read -r file line change <<<"$case"
    module="${file%%/*}"
    fresh_modules
    build="$work/build"
    rm -rf "$build"
    if ! cmake -S "$work/project" -B "$build" >"$work/first.log" 2>&1; then
        echo "FAIL: the patches do not apply to this JUCE's modules:"; cat "$work/first.log"; exit 1
    fi
    copy="$build/patched_juce/$module/$module/${file#*/}"
    [ -f "$copy" ] || { echo "FAIL: no patched copy $copy"; exit 1; }

    sed -i "$change" "$work/modules/$file"
    if cmp -s "$modules/$file" "$work/modules/$file"; then
        echo "FAIL: the case for $file changed nothing ($change)"; exit 1
    fi
    status=0
    cmake -S "$work/project" -B "$build" >"$work/second.log" 2>&1 || status=$?
    said="$(squeeze <"$work/second.log")"
    expected_line="$(sed "s/^ *//" <<<"$line")"
    if [ "$status" -eq 0 ]; then
        echo "FAIL: the configure went on with \"$expected_line\" changed in $file"; fail=1
    elif [[ "$said" != *"$work/modules/$file"* || "$said" != *"$expected_line"* ]]; then
        echo "FAIL: the configure stopped without naming $file and \"$expected_line\":"; cat "$work/second.log"; fail=1
    fi
    if [ -e "$build/patched_juce/$module" ]; then
        echo "FAIL: the earlier patched copy of $module is still there after \"$expected_line\" changed"; fail=1
    fi
done
[ "$fail" -eq 0 ] && echo "the patches stop the configure, naming file and line, on each changed line"
exit "$fail"
