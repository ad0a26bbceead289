/*
 * Polls the mouse from a timer and shows the hovered component's name and tooltip as one line of
 * text. update stores both strings and asks for a repaint when the tooltip or the active state
 * changes; paint only reads what was stored. While inactive, just the background is drawn.
 */
#include "ui/editor/TooltipHintLine.h"
#include "ui/look/ColourTable.h"
#include "ui/look/Fonts.h"

namespace kvb
{
namespace
{
    constexpr int maxPaddingBlanks = 256;
}

TooltipHintLine::TooltipHintLine (int intervalMs)
{
    startTimer (juce::jmax (1, intervalMs));
}

TooltipHintLine::~TooltipHintLine()
{
    stopTimer();
}

void TooltipHintLine::update()
{
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    // Touch and pen sources count as nothing under the mouse, which turns the line inactive.
    auto* under = mouse.isMouse() ? mouse.getComponentUnderMouse() : nullptr;

    if (under != nullptr)
    {
        juce::String newTip, newName;
        auto* client = dynamic_cast<juce::TooltipClient*> (under);
        const bool blocked = ! juce::Process::isForegroundProcess()
                             || juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown()
                             || client == nullptr || under->isCurrentlyBlockedByAnotherModalComponent();
        // Passing this test also means client is not null. When blocked, both strings stay empty,
        // so an earlier tooltip disappears while a button is held, for instance.
        if (! blocked)
        {
            newTip = client->getTooltip();
            newName = under->getName();
            // A nameless component, such as a child inside a named control, borrows its parent's
            // name, but only when there is a tooltip to introduce.
            if (newTip.isNotEmpty() && newName.isEmpty() && under->getParentComponent() != nullptr)
                newName = under->getParentComponent()->getName();
        }

        const bool changed = newTip != tooltip || ! active;
        tooltip = newTip;
        name = newName;
        if (changed)
        {
            active = true;
            repaint();
        }
    }
    else if (active)
    {
        // The old strings stay stored, so returning to the same component finds an equal tooltip;
        // the test on active above is what repaints it then.
        active = false;
        repaint();
    }
}

void TooltipHintLine::setFont (const juce::Font& newFont)
{
    font = newFont;
    repaint();
}

juce::Font TooltipHintLine::getFont() const
{
    return font.has_value() ? *font : cmn::Fonts::getSharedInstance()->getFont (1, 17.0f);
}

void TooltipHintLine::paint (juce::Graphics& g)
{
    g.fillAll (findColour ((int) ThemeColourId::toolbarBackground));
    if (! active)
        return;

    const auto textFont = getFont();
    g.setFont (textFont);
    auto area = getLocalBounds();

    juce::String text = tooltip;
    if (name.isNotEmpty())
    {
        g.setColour (findColour ((int) ThemeColourId::toolbarActiveText));
        g.drawText (name + ":", area, juce::Justification::topLeft, true);

        // Blanks as wide as "name: ", so the tooltip starts after the name. A font whose blank
        // has no width (or next to none) cannot pad: the tooltip then starts that far right.
        const auto prefixWidth = textFont.getStringWidthFloat (name + ": ");
        const auto blankWidth = textFont.getStringWidthFloat (" ");
        // A prefix 43 wide with blanks 5 wide needs 9 blanks, rounded up so the tooltip can't
        // overlap the name. The -1 marks a blank without width and sends the code to the branch
        // that moves the area instead.
        const auto blanks = blankWidth > 0.0f ? std::ceil (prefixWidth / blankWidth) : -1.0f;
        if (blanks >= 0.0f && blanks <= (float) maxPaddingBlanks)
            text = juce::String::repeatedString (" ", (int) blanks) + tooltip;
        else
            area.removeFromLeft (juce::roundToInt (std::ceil (prefixWidth)));
    }

    g.setColour (findColour ((int) ThemeColourId::toolbarText));
    g.drawText (text, area, juce::Justification::topLeft, true);
}
} // namespace kvb
