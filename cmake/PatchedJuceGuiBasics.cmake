include("${CMAKE_CURRENT_LIST_DIR}/PatchedJuceModule.cmake")

# Faults of JUCE 7.0.5 meet when a host shows two instances of the plug-in, which share one
# copy of the framework, each editor in a window of the host's:
# - On Linux every embedded window (a plug-in's view inside a host window) takes its screen
#   position from one value per process, the parent position of whichever window last moved
#   (XWindowSystem::parentScreenPosition): the framework then places both editors at the same
#   spot of the screen, and a click in one of them can be handed to the other one's component
#   under the same point. Each embedded window here asks for its own parent's position.
# - It brings every modal component to the front, and gives the newest one the keyboard, when
#   any window comes to the front (Component::internalBroughtToFront) and when a modal component
#   leaves its modal state (Component::exitModalState), whether or not those modals block that
#   window (the first one's comment says it means a modal "blocking this one"): a click in one
#   editor raised the other editor's dialog, and a menu closed in one editor handed the
#   keyboard to the other's dialog. Here it asks first whether the modal blocks the window.
# - On Linux a window's paints wait for the server's completion events, and reading them
#   (XWindowSystem::processPendingPaintsForWindow, from the vertical-blank timer) pulls every
#   other event that has arrived into the client's queue. In a plug-in the host's run loop calls
#   the framework only when the connection's socket has data, so those events then wait for the
#   next one: when one editor shrank, the part of the other editor it uncovered stayed unpainted
#   for seconds. Events left in the queue are handled right after the repaints.
# - When a window gets the input focus back, its peer hands the keyboard to the component that
#   had it when the window lost the focus (ComponentPeer::handleFocusGain), even when another one
#   has taken it since. Inside a host under a window manager that focuses on click, every click
#   in an editor takes the X focus to the host's window and back, and the click is handled in
#   between: the field or the editor it gave the keys to lost them again to the one before.
#   Here a component that took the keys while the window was without the focus keeps them.
# - On that round trip a host built on the framework hands the X focus to its own window (a key
#   proxy) when the window manager asks it to take the focus (WM_TAKE_FOCUS), with the click's
#   time. The editor's own request for the focus, made for the same click, loses to it when the
#   server took it within the click's millisecond, and the keys then go to the host, not the
#   editor, until the next click. Here an embedded window that loses the focus to a window of
#   another client within half a second of a click in it, the pointer still over it, takes it back.
# - On Linux each move or resize of a window writes the window manager's size hints twice: first
#   its size limits (XWindowSystem::updateConstraints), then its place and size, a write that
#   replaces the whole property and so drops the limits. A window manager then grants a window of
#   fixed size any size asked of it (a tiling key, a resize shortcut), moving the window to keep
#   that size on the screen; the window takes its own size back but stays moved. Here one write
#   carries both.
# Like the patched juce_audio_processors beside it, the system's module folder stays
# untouched: the build compiles a copy of juce_gui_basics with these lines changed, and only
# while each reads exactly as below (otherwise the configure stops, naming the file and line).
#
# kz_patch_juce_gui_basics(<shared code target>)
function(kz_patch_juce_gui_basics shared_code_target)
    set(module "${JUCE_MODULES_DIR}/juce_gui_basics")
    set(component_source "${module}/components/juce_Component.cpp")
    set(windowing_source "${module}/native/juce_linux_Windowing.cpp")
    set(peer_source "${module}/windows/juce_ComponentPeer.cpp")
    set(xwindows_source "${module}/native/x11/juce_linux_XWindowSystem.cpp")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${component_source}" "${windowing_source}" "${peer_source}"
                                                                   "${xwindows_source}")
    file(READ "${component_source}" component)
    file(READ "${windowing_source}" windowing)
    file(READ "${peer_source}" peer)
    file(READ "${xwindows_source}" xwindows)

    # Each line must be found exactly once (the texts hold semicolons, so no CMake lists here).
    foreach(change 1 2 3 4 5 6 7 8 9 10 11)
        if(change EQUAL 1)
            set(file component)
            set(old "        if (cm->getTopLevelComponent() != getTopLevelComponent())")
            set(new "        if (cm->getTopLevelComponent() != getTopLevelComponent() && isCurrentlyBlockedByAnotherModalComponent())")
        elseif(change EQUAL 2)
            set(file component)
            set(old "            mcm.bringModalComponentsToFront();")
            set(new "            if (isCurrentlyBlockedByAnotherModalComponent()) mcm.bringModalComponentsToFront();")
        elseif(change EQUAL 3)
            set(file windowing)
            set(old "        auto physicalParentPosition = XWindowSystem::getInstance()->getPhysicalParentScreenPosition();")
            set(new "        if (parentWindow != 0) XWindowSystem::getInstance()->getWindowBounds (windowH, parentWindow); // this window's own parent\n${old}")
        elseif(change EQUAL 4)
            set(file windowing)
            set(old "namespace juce\n{")
            set(new "#include <juce_events/native/juce_linux_EventLoopInternal.h>\n\n${old}")
        elseif(change EQUAL 6)
            set(file peer)
            set(old "void ComponentPeer::handleFocusGain()\n{\n")
            set(new "${old}    if (component.hasKeyboardFocus (true)) // taken while the window was without the focus, by a click in it\n        return;\n\n")
        elseif(change EQUAL 7)
            # The size limits as updateConstraints works them out, in a function both writes use.
            set(file xwindows)
            set(old "void XWindowSystem::setBounds (::Window windowH, Rectangle<int> newBounds, bool isFullScreen) const\n")
            set(new [=[
// The window manager's size limits of a peer's window: its size when it is not resizable, else its constrainer's.
static void setWindowManagerSizeLimits (XSizeHints& hints, ComponentPeer& peer)
{
    if ((peer.getStyleFlags() & ComponentPeer::windowIsResizable) == 0)
    {
        hints.min_width  = hints.max_width  = peer.getBounds().getWidth();
        hints.min_height = hints.max_height = peer.getBounds().getHeight();
        hints.flags |= PMinSize | PMaxSize;
    }
    else if (auto* c = peer.getConstrainer())
    {
        const auto windowBorder = [&]() -> BorderSize<int>
        {
            if (const auto& frameSize = peer.getFrameSizeIfPresent())
                return *frameSize;

            return {};
        }();

        const auto factor       = peer.getPlatformScaleFactor();
        const auto leftAndRight = windowBorder.getLeftAndRight();
        const auto topAndBottom = windowBorder.getTopAndBottom();
        hints.min_width  = jmax (1, (int) (factor * c->getMinimumWidth())  - leftAndRight);
        hints.max_width  = jmax (1, (int) (factor * c->getMaximumWidth())  - leftAndRight);
        hints.min_height = jmax (1, (int) (factor * c->getMinimumHeight()) - topAndBottom);
        hints.max_height = jmax (1, (int) (factor * c->getMaximumHeight()) - topAndBottom);
        hints.flags |= PMinSize | PMaxSize;
    }
}

]=])
            string(APPEND new "${old}")
        elseif(change EQUAL 8)
            set(file xwindows)
            set(old [=[
        updateConstraints (windowH, *peer);

        XWindowSystemUtilities::ScopedXLock xLock;

        if (auto hints = makeXFreePtr (X11Symbols::getInstance()->xAllocSizeHints()))
        {
            hints->flags  = USSize | USPosition;
]=])
            set(new [=[
        XWindowSystemUtilities::ScopedXLock xLock;

        if (auto hints = makeXFreePtr (X11Symbols::getInstance()->xAllocSizeHints()))
        {
            // the size limits go in the same write: each write replaces the whole property
            setWindowManagerSizeLimits (*hints, *peer);
            hints->flags  |= USSize | USPosition;
]=])
        elseif(change EQUAL 9)
            set(file xwindows)
            set(old [=[
    if (auto hints = makeXFreePtr (X11Symbols::getInstance()->xAllocSizeHints()))
    {
        if ((peer.getStyleFlags() & ComponentPeer::windowIsResizable) == 0)
        {
            hints->min_width  = hints->max_width  = peer.getBounds().getWidth();
            hints->min_height = hints->max_height = peer.getBounds().getHeight();
            hints->flags = PMinSize | PMaxSize;
        }
        else if (auto* c = peer.getConstrainer())
        {
            const auto windowBorder = [&]() -> BorderSize<int>
            {
                if (const auto& frameSize = peer.getFrameSizeIfPresent())
                    return *frameSize;

                return {};
            }();

            const auto factor       = peer.getPlatformScaleFactor();
            const auto leftAndRight = windowBorder.getLeftAndRight();
            const auto topAndBottom = windowBorder.getTopAndBottom();
            hints->min_width  = jmax (1, (int) (factor * c->getMinimumWidth())  - leftAndRight);
            hints->max_width  = jmax (1, (int) (factor * c->getMaximumWidth())  - leftAndRight);
            hints->min_height = jmax (1, (int) (factor * c->getMinimumHeight()) - topAndBottom);
            hints->max_height = jmax (1, (int) (factor * c->getMaximumHeight()) - topAndBottom);
            hints->flags = PMinSize | PMaxSize;
        }

        X11Symbols]=])
            set(new [=[
    if (auto hints = makeXFreePtr (X11Symbols::getInstance()->xAllocSizeHints()))
    {
        setWindowManagerSizeLimits (*hints, peer);
        X11Symbols]=])
        elseif(change EQUAL 10)
            # The embedded window pressed last, and when, for change 11.
            set(file xwindows)
            set(old "void XWindowSystem::handleButtonPressEvent (LinuxComponentPeer* peer, const XButtonPressedEvent& buttonPressEvent) const\n{\n")
            set(new [=[
// The embedded window (a plug-in's view in a host's window) a button was pressed in last, and when.
static ::Window lastPressedEmbeddedWindow = 0;
static uint32 lastEmbeddedPressMs = 0;

// A host may hand the focus to a window of its own in answer to a click in an embedded view, after
// the view took the focus for that click: its window manager's focus request carries the click's
// time, and the server takes it when the view's own request fell in the same millisecond. The
// keys stay with the view for half a second after a click in it, while the pointer is still over
// it, unless another window of this process took them.
static bool takeFocusBackAfterClick (::Display* display, LinuxComponentPeer& peer)
{
    const auto windowH = (::Window) peer.getNativeHandle();
    if (peer.getParentWindow() == 0 || windowH != lastPressedEmbeddedWindow
        || Time::getMillisecondCounter() - lastEmbeddedPressMs > 500)
        return false;

    XWindowSystemUtilities::ScopedXLock xLock;
    ::Window focus = 0;
    int revert = 0;
    X11Symbols::getInstance()->xGetInputFocus (display, &focus, &revert);
    if (focus == windowH || focus == None || focus == PointerRoot || getPeerFor (focus) != nullptr)
        return false;

    XWindowAttributes atts;
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    if (! X11Symbols::getInstance()->xGetWindowAttributes (display, windowH, &atts) || atts.map_state != IsViewable
        || ! X11Symbols::getInstance()->xQueryPointer (display, windowH, &root, &child, &rootX, &rootY, &x, &y, &mask)
        || x < 0 || y < 0 || x >= atts.width || y >= atts.height)
        return false;

    X11Symbols::getInstance()->xSetInputFocus (display, windowH, RevertToParent, CurrentTime);
    return true;
}

]=])
            string(APPEND new "${old}" [=[
    if (peer->getParentWindow() != 0)
    {
        lastPressedEmbeddedWindow = (::Window) peer->getNativeHandle();
        lastEmbeddedPressMs = Time::getMillisecondCounter();
    }

]=])
        elseif(change EQUAL 11)
            set(file xwindows)
            set(old "void XWindowSystem::handleFocusOutEvent (LinuxComponentPeer* peer) const\n{\n")
            set(new "${old}    if (takeFocusBackAfterClick (display, *peer))\n        return;\n\n")
        else()
            set(file windowing)
            set(old "            repainter->dispatchDeferredRepaints();")
            set(new "${old}\n\n        // events read while waiting for paints: a host's run loop watches only the socket\n        if (auto* xDisplay = XWindowSystem::getInstance()->getDisplay(); xDisplay != nullptr && X11Symbols::getInstance()->xEventsQueued (xDisplay, QueuedAlready) > 0)\n            LinuxEventLoopInternal::invokeEventLoopCallbackForFd (X11Symbols::getInstance()->xConnectionNumber (xDisplay));")
        endif()
        kz_replace_juce_line(juce_gui_basics "${${file}_source}" ${file} "${old}" "${new}")
    endforeach()

    kz_patched_juce_module_folders(juce_gui_basics root copy)
    # Unchanged files keep their times, so a new configure rebuilds nothing.
    file(COPY "${module}" DESTINATION "${root}" PATTERN "juce_Component.cpp" EXCLUDE PATTERN "juce_linux_Windowing.cpp" EXCLUDE
                                                PATTERN "juce_ComponentPeer.cpp" EXCLUDE PATTERN "juce_linux_XWindowSystem.cpp" EXCLUDE)
    file(WRITE "${root}/juce_Component.cpp.new" "${component}")
    configure_file("${root}/juce_Component.cpp.new" "${copy}/components/juce_Component.cpp" COPYONLY)
    file(WRITE "${root}/juce_linux_Windowing.cpp.new" "${windowing}")
    configure_file("${root}/juce_linux_Windowing.cpp.new" "${copy}/native/juce_linux_Windowing.cpp" COPYONLY)
    file(WRITE "${root}/juce_ComponentPeer.cpp.new" "${peer}")
    configure_file("${root}/juce_ComponentPeer.cpp.new" "${copy}/windows/juce_ComponentPeer.cpp" COPYONLY)
    file(WRITE "${root}/juce_linux_XWindowSystem.cpp.new" "${xwindows}")
    configure_file("${root}/juce_linux_XWindowSystem.cpp.new" "${copy}/native/x11/juce_linux_XWindowSystem.cpp" COPYONLY)
    message(STATUS "juce_gui_basics: embedded windows know their own place, only a modal that blocks a window is brought in front of it, events read while waiting for paints are handled, a window that gets the focus back leaves the keys where a click put them meanwhile, a click in an embedded view keeps the keys there, and the window manager hears a window's size limits (patched copy in ${copy})")

    kz_use_patched_juce_module(juce_gui_basics "${copy}" "${root}" ${shared_code_target})
endfunction()
