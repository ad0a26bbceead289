/*
 * Lays the pages out next to each other in one wide strip and shows one by moving the strip left
 * by whole panel widths. A page change starts an animation of the strip and listens to the
 * desktop's animator; once the strip has come to rest, the panel stops listening and tells its own
 * listeners. Layout, tab clicks and notification all work from the current page index, which
 * changes when a slide starts, not when it ends.
 */
#include "ui/editor/SlidingPanelComponent.h"

namespace cmn
{
namespace
{
    juce::ComponentAnimator& animator() { return juce::Desktop::getInstance().getAnimator(); }
}

SlidingPanelComponent::SlidingPanelComponent()
{
    addAndMakeVisible (strip);
}

SlidingPanelComponent::~SlidingPanelComponent()
{
    // Goes first, because cancelling the animation can make the animator broadcast a change.
    stopWatchingAnimator();
    animator().cancelAnimation (&strip, false);
    for (int i = pages.size(); --i >= 0;)
        removePage (i);
    listeners.clear();
}

void SlidingPanelComponent::addPage (juce::Component* page, const juce::String& name, bool deleteWithPanel)
{
    if (page == nullptr)
        return;

    auto* p = pages.add (new SlidingPanelPage());
    p->component = page;
    p->name = name;
    p->owned = deleteWithPanel;
    p->tab = std::make_unique<juce::TextButton> (name);
    p->tab->setClickingTogglesState (false);
    // The page is looked up by its component at click time, as a stored index would go stale once
    // an earlier page is removed.
    p->tab->onClick = [this, page] {
        for (int i = 0; i < pages.size(); ++i)
            if (pages[i]->component == page)
                setCurrentPage (i);
    };
    strip.addAndMakeVisible (page);
    addChildComponent (*p->tab);
    p->tab->setVisible (showTabs);
    resized();
}

void SlidingPanelComponent::removePage (int index)
{
    // An index out of range yields null here and the call does nothing.
    std::unique_ptr<SlidingPanelPage> p (pages.removeAndReturn (index));
    if (p == nullptr)
        return;

    // The safe pointer is null when the page was deleted elsewhere, so an owned page is not
    // deleted twice.
    if (auto* c = p->component.getComponent())
    {
        strip.removeChildComponent (c);
        if (p->owned)
            delete c;
    }
    p->name.clear();
    p->tab.reset();

    if (currentPage >= pages.size())
        currentPage = juce::jmax (0, pages.size() - 1);
    resized();
}

juce::Component* SlidingPanelComponent::getPage (int index) const
{
    auto* p = pages[index];
    return p != nullptr ? p->component.getComponent() : nullptr;
}

juce::TextButton* SlidingPanelComponent::getTab (int index) const
{
    auto* p = pages[index];
    return p != nullptr ? p->tab.get() : nullptr;
}

void SlidingPanelComponent::setTabsShown (bool shouldShow, int newTabSize)
{
    showTabs = shouldShow;
    tabSize = newTabSize;
    for (auto* p : pages)
        p->tab->setVisible (showTabs);
    resized();
}

void SlidingPanelComponent::setCurrentPage (int index)
{
    if (index == currentPage)
        return;

    currentPage = index;
    // Cancelling without moving to the final position lets the new slide start from where the
    // strip is now.
    animator().cancelAnimation (&strip, false);
    if (! watchingAnimator)
    {
        animator().addChangeListener (this);
        watchingAnimator = true;
    }
    animator().animateComponent (&strip, strip.getBounds().withX (-(index * getWidth())), 1.0f, 600, false, 0.0, 0.0);
    for (int i = 0; i < pages.size(); ++i)
        pages[i]->tab->setToggleState (i == currentPage, juce::dontSendNotification);
    repaint();
}

void SlidingPanelComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The animator is shared by the whole application, so a change may concern another component;
    // only a resting strip ends the slide.
    if (! animator().isAnimating (&strip))
    {
        stopWatchingAnimator();
        notify();
    }
}

void SlidingPanelComponent::stopWatchingAnimator()
{
    if (watchingAnimator)
        animator().removeChangeListener (this);
    watchingAnimator = false;
}

void SlidingPanelComponent::notify()
{
    if (currentPage < pages.size())
    {
        auto* page = getPage (currentPage);
        listeners.call ([this, page] (Listener& l) { l.pageChanged (currentPage, page); });
    }
}

void SlidingPanelComponent::resized()
{
    const auto w = getWidth(), n = pages.size();
    auto pagesHeight = getHeight();

    if (showTabs)
    {
        // With a tab size of 40 the row takes 55 pixels, and each button is 39 high, starting 8
        // below the pages.
        const auto t = juce::jmin (getHeight(), tabSize + 15);
        pagesHeight = getHeight() - t;
        auto x = (w - tabSize * n) / 2;
        auto remaining = w;
        for (auto* p : pages)
        {
            // Tabs that no longer fit shrink, down to zero: three tabs of 40 in a width of 100 get
            // 40, 40 and 20.
            const auto tabWidth = juce::jmin (tabSize, juce::jmax (0, remaining));
            p->tab->setBounds (x, pagesHeight + 8, tabWidth, juce::jmax (0, t - 16));
            x += tabWidth;
            remaining -= tabWidth;
        }
    }

    // A running slide sets the strip's bounds itself, so the layout leaves them alone until it is
    // over.
    if (! animator().isAnimating (&strip))
        strip.setBounds (-(w * currentPage), strip.getY(), w * n, getHeight());
    for (int i = 0; i < n; ++i)
        if (auto* c = getPage (i))
            c->setBounds (w * i, 0, w, pagesHeight);
}

void SlidingPanelComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff0e1621));
}
} // namespace cmn
