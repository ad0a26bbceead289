#include <gtest/gtest.h>

#include "support/MessagePump.h"
#include "support/MouseEvents.h"
#include "ui/editor/WindowDragger.h"

namespace
{
struct NativePositionCase
{
    float scale;
    juce::Point<float> raw;
    juce::Point<int> componentPosition, grabPoint, expected;
};

/** Restores the desktop's global scale when a test changed it. */
struct ScopedGlobalScale
{
    explicit ScopedGlobalScale (float scale) : saved (juce::Desktop::getInstance().getGlobalScaleFactor())
    {
        juce::Desktop::getInstance().setGlobalScaleFactor (scale);
    }
    ~ScopedGlobalScale() { juce::Desktop::getInstance().setGlobalScaleFactor (saved); }
    float saved;
};
} // namespace

TEST (WindowDragger, NativePositionArithmeticAtGlobalScales)
{
    const NativePositionCase cases[] = {
        // At 1.0 the window moves by the pointer's offset from the grab point.
        { 1.0f, { 160.0f, 130.0f }, { 100, 100 }, { 10, 10 }, { 150, 120 } },
        { 1.0f, { 100.0f, 100.0f }, { 100, 100 }, { 0, 0 }, { 100, 100 } },
        { 1.0f, { 50.0f, 40.0f }, { 100, 100 }, { 10, 10 }, { 40, 30 } },
        // At 1.5 the raw pointer is brought to logical pixels and the result scaled back.
        { 1.5f, { 240.0f, 195.0f }, { 100, 100 }, { 10, 10 }, { 225, 180 } },
        { 1.5f, { 330.0f, 165.0f }, { 100, 50 }, { 10, 5 }, { 315, 158 } },
        // The pointer's logical position is rounded before the grab point is taken off.
        { 1.5f, { 151.0f, 151.0f }, { 100, 100 }, { 0, 0 }, { 152, 152 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (cmn::WindowDragger::computeNativePosition (c.raw, c.scale, c.componentPosition, c.grabPoint), c.expected)
            << "scale " << c.scale << " raw " << c.raw.toString();
}

TEST (WindowDragger, StartRemembersTheGrabPointOnlyWithAComponent)
{
    juce::Component window, child;
    window.setBounds (0, 0, 200, 100);
    child.setBounds (20, 30, 50, 50);
    window.addAndMakeVisible (child);

    cmn::WindowDragger state;
    cmn::WindowDragger::startDraggingWindow (state, &window, kztest::makeMouseEvent (child, { 4.6f, 5.2f }));
    EXPECT_TRUE (state.dragging);
    EXPECT_EQ (state.grabPoint, juce::Point<int> (25, 35));

    cmn::WindowDragger other;
    other.grabPoint = { 7, 7 };
    cmn::WindowDragger::startDraggingWindow (other, nullptr, kztest::makeMouseEvent (child, { 1.0f, 1.0f }));
    EXPECT_TRUE (other.dragging);
    EXPECT_EQ (other.grabPoint, juce::Point<int> (7, 7));
}

// A real top-level window under the X server: dragging moves its native window.
TEST (WindowDragger, DragMovesTheNativeWindowAtGlobalScales)
{
    for (const auto scale : { 1.0f, 1.5f })
    {
        ScopedGlobalScale globalScale (scale);
        juce::Component window;
        window.setBounds (100, 100, 200, 100);
        window.addToDesktop (0);
        window.setVisible (true);
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        kztest::runMessageLoopFor (50);

        cmn::WindowDragger state;
        cmn::WindowDragger::startDraggingWindow (state, &window, kztest::makeMouseEvent (window, { 10.0f, 10.0f }));
        cmn::WindowDragger::dragWindow (state, &window, kztest::makeMouseEvent (window, { 60.0f, 30.0f }, juce::ModifierKeys::leftButtonModifier, juce::Point<float> (10.0f, 10.0f)));

        // 50 and 20 logical pixels to the right and down, in the window system's pixels.
        EXPECT_EQ (peer->getBounds().getPosition(), (juce::Point<float> (150.0f, 120.0f) * scale).roundToInt()) << scale;

        // Without a component nothing moves.
        const auto before = peer->getBounds();
        cmn::WindowDragger::dragWindow (state, nullptr, kztest::makeMouseEvent (window, { 90.0f, 90.0f }));
        EXPECT_EQ (peer->getBounds(), before);
        window.removeFromDesktop();
    }
}
