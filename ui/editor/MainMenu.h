#pragma once

#include "ui/editor/PluginEditor.h"

namespace cmn
{
/** The main menu's title bar: the logo, the product title and the version line. 250 x 64. */
class PluginEditor::MainMenuHeader : public juce::Component
{
public:
    explicit MainMenuHeader (PluginEditor& editor);
    ~MainMenuHeader() override;

    /** "Version 1.0.0", followed by ", " and the wrapper's name unless it is the standalone
        program. */
    static juce::String makeVersionLine (const juce::String& version, int wrapperType);
    /** The maker's and the product's name joined by a blank, or the product name alone when it
        already holds the maker's. */
    static juce::String makeTitle (const juce::String& maker, const juce::String& product);

    void paint (juce::Graphics&) override;

private:
    PluginEditor& editor;
    juce::Image logo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainMenuHeader)
};

/** The main menu's body: the list of menu items, whose model is the editor. */
class PluginEditor::MainMenuContent : public juce::Component
{
public:
    /** The list of menu items: no keyboard focus, themed colours, hover tracking. */
    class MainMenuList : public juce::ListBox
    {
    public:
        MainMenuList (MainMenuContent& content, juce::ListBoxModel& menuModel, int rowHeightToUse);
        ~MainMenuList() override;

        /** The row under the mouse, or -1. */
        int getHoverRow() const noexcept { return hoverRow; }

        void paint (juce::Graphics&) override;
        void lookAndFeelChanged() override;
        void mouseMove (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;

    private:
        void setHoverRow (int row);

        MainMenuContent& content;
        bool firstPaintDone = false;
        int hoverRow = -1;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainMenuList)
    };

    MainMenuContent (PluginEditor& editor, int rowHeight);
    ~MainMenuContent() override;

    MainMenuList& getList() noexcept { return *list; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    PluginEditor& editor;
    std::unique_ptr<MainMenuList> list;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainMenuContent)
};
} // namespace cmn
