#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
/** One page of a sliding panel: the page component, its tab button, its name and whether the
    panel deletes the component. */
struct SlidingPanelPage
{
    juce::Component::SafePointer<juce::Component> component;
    std::unique_ptr<juce::TextButton> tab;
    juce::String name;
    bool owned = false;
};

/** Shows one of several pages side by side in a strip and slides between them (600 ms), with
    an optional row of tab buttons below that selects the pages. */
class SlidingPanelComponent : public juce::Component,
                              private juce::ChangeListener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** After the slide to a new page has finished. */
        virtual void pageChanged (int newPage, juce::Component* page) = 0;
    };

    SlidingPanelComponent();
    ~SlidingPanelComponent() override;

    /** Appends a page with a tab button named after it; owned pages are deleted with the panel. */
    void addPage (juce::Component* page, const juce::String& name, bool deleteWithPanel);
    /** Removes the page at the index (deleting it when owned); the current page moves back when needed. */
    void removePage (int index);

    /** Slides to the page; nothing happens when it is the current one. */
    void setCurrentPage (int index);
    int getCurrentPage() const noexcept { return currentPage; }
    int getNumPages() const noexcept { return pages.size(); }
    juce::Component* getPage (int index) const;
    juce::TextButton* getTab (int index) const;

    void setTabsShown (bool shouldShow, int tabSize = 40);

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    /** Tells the listeners which page is current. */
    void notify();

    /** The strip holding all pages. */
    juce::Component& getStrip() noexcept { return strip; }

    void resized() override;
    void paint (juce::Graphics&) override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void stopWatchingAnimator();

    juce::ListenerList<Listener> listeners;
    juce::OwnedArray<SlidingPanelPage> pages;
    juce::Component strip;
    int currentPage = 0;
    int tabSize = 40;
    bool showTabs = false;
    bool watchingAnimator = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlidingPanelComponent)
};
} // namespace cmn
