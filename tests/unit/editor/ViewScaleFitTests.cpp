#include "unit/editor/EditorTestSupport.h"

#include <cmath>
#include <vector>

using kztest::EditorFixture;

namespace
{
/** A host's window around an editor: on the desktop with its top-left corner where it was
    put, it takes the editor's shown size each time that changes, as a host does, and records
    the editor's total scale at each change. */
class ScalingHostWindow : public juce::Component
{
public:
    ScalingHostWindow (cmn::PluginEditor& editorToHold, juce::Point<int> topLeft) : editor (editorToHold)
    {
        setOpaque (true);
        addAndMakeVisible (editor);
        setBounds (editor.getBoundsInParent().withPosition (topLeft));
        addToDesktop (0);
        setVisible (true);
    }

    ~ScalingHostWindow() override { removeChildComponent (&editor); }

    void childBoundsChanged (juce::Component* child) override
    {
        if (child != &editor)
            return;
        const auto shown = editor.getBoundsInParent();
        setSize (shown.getRight(), shown.getBottom());
        scales.push_back (editor.getTransform().mat00);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    juce::String history() const
    {
        juce::StringArray text;
        for (auto s : scales)
            text.add (juce::String (s));
        return text.joinIntoString (" ");
    }

    cmn::PluginEditor& editor;
    std::vector<float> scales;
};

juce::Displays::Display screen (juce::Rectangle<int> area, bool isMain)
{
    juce::Displays::Display d;
    d.isMain = isMain;
    d.totalArea = d.userArea = area;
    d.topLeftPhysical = area.getTopLeft();
    d.scale = 1.0;
    d.dpi = 96.0;
    return d;
}
} // namespace

// Two screens side by side, a large one and a smaller one on its right. The user picks 150 %
// for an editor of 869 x 510: 1304 x 765 fits the large screen and not the small one, 125 %
// (1087 x 638) fits both. The screen is the one that holds the window's top-left corner, which a
// change of scale does not move: straddling the two with most of the window on the small screen
// at 150 % and on the large one at 125 %, the view takes one scale and keeps it. The scale menu
// offers 150 % exactly where it is shown.
TEST_F (EditorFixture, TheViewScaleSettlesOnTheScreenOfTheWindowsCorner)
{
    const auto large = screen ({ 0, 0, 1920, 1080 }, true), small = screen ({ 1920, 0, 1280, 720 }, false);

    struct Case
    {
        juce::Point<int> topLeft;
        const juce::Displays::Display& expectedScreen;
        float shown;
        const char* where;
    };
    const Case cases[] = {
        { { 1300, 0 }, large, 1.5f, "straddling, the corner on the large screen" },
        { { 2000, 0 }, small, 1.25f, "on the small screen" },
        { { -200, 100 }, large, 1.5f, "the corner left of every screen, nearest the large one" },
    };

    for (const auto& c : cases)
    {
        processor->setViewScale (1.0f);
        auto& e = openSizedEditor ({ 869, 478 });
        ASSERT_EQ (e.getWidth(), 869);
        ASSERT_EQ (e.getHeight(), 510);

        {
            ScalingHostWindow window (e, c.topLeft);
            // A view that never settles holds the message thread: far past the changes a
            // settled fit makes, the small screen goes, which ends any back and forth, so that
            // the test fails rather than hangs.
            e.displayList = [&]
            {
                if (window.scales.size() > 200)
                    return juce::Array<juce::Displays::Display> { large };
                return juce::Array<juce::Displays::Display> { large, small };
            };
            ASSERT_TRUE (kztest::runMessageLoopUntilReady ([&] { return e.isShowing(); })) << c.where;
            ASSERT_FLOAT_EQ (e.getShownViewScaleFactor(), 1.0f) << c.where;

            const auto shownSize = [&] (float scale)
            { return juce::Point<int> ((int) std::ceil (869.0f * scale), (int) std::ceil (510.0f * scale)); };
            const kztest::Awaited scaled ([&]
                                          {
                                              return juce::approximatelyEqual (e.getShownViewScaleFactor(), c.shown)
                                                     && window.getBounds().getBottomRight() - c.topLeft == shownSize (c.shown);
                                          });
            e.setViewScaleFactor (1.5f); // as the scale menu does
            ASSERT_TRUE (scaled.runMessageLoopUntilTrue()) << c.where << ": " << window.history() << ", window " << window.getBounds().toString();

            // Once the relayout the change posted has run, nothing more comes: the changes are
            // the new scale and the relayout's sizes.
            const auto settled = kztest::dispatchPendingMessages();
            const auto changesWhenSettled = window.scales.size();
            kztest::runMessageLoopPastTimers (100);
            EXPECT_TRUE (settled) << c.where << ": relayouts kept coming, scales " << window.history();
            EXPECT_LT (changesWhenSettled, 10u) << c.where << ": scales " << window.history();
            EXPECT_EQ (window.scales.size(), changesWhenSettled) << c.where << ": " << window.history();
            EXPECT_FLOAT_EQ (e.getShownViewScaleFactor(), c.shown) << c.where;
            EXPECT_FLOAT_EQ (e.getTransform().mat00, c.shown) << c.where;
            EXPECT_EQ (window.getPosition(), c.topLeft) << c.where;
            EXPECT_EQ (window.getBounds().getBottomRight() - c.topLeft, shownSize (c.shown)) << c.where;

            // The scale shown fits the screen it was chosen for; the user's 150 % fits there
            // exactly when it is shown, and the menu offers it just then.
            const auto area = c.expectedScreen.userArea;
            EXPECT_LE (window.getWidth(), area.getWidth()) << c.where;
            EXPECT_LE (window.getHeight(), area.getHeight()) << c.where;
            EXPECT_EQ (shownSize (1.5f).x <= area.getWidth() && shownSize (1.5f).y <= area.getHeight(),
                       juce::approximatelyEqual (c.shown, 1.5f)) << c.where;
            EXPECT_FLOAT_EQ (e.getFittingViewScale (1.5f), c.shown) << c.where;
            EXPECT_FLOAT_EQ (e.getViewScaleFactor(), 1.5f) << c.where << ": the user's choice stays";
        }
        closeEditor();
    }
}
