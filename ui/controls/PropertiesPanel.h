#pragma once

#include "ui/controls/PropertiesPanelProperty.h"

#include <functional>
#include <memory>

namespace cmn
{
class DraggableNumber;
class PathShadow;

/** A vertically scrolling column of titled sections, each a rounded card of rows; the pages of
    the settings dialog and the settings search results are built from it. The column is
    contentWidth wide and centred. Message thread only. */
class PropertiesPanel : public juce::Component
{
public:
    class PropertyHolderComponent;
    class SectionComponent;
    class BoolComponent;
    class ActionComponent;
    template <typename ValueType>
    class EditableComponent;

    PropertiesPanel();
    ~PropertiesPanel() override;

    /** Appends a titled section with the rows (taken over) and lays the panel out again. */
    void addSection (const juce::String& title, std::vector<std::unique_ptr<PropertiesPanelProperty>> rows);

    /** Deletes every section and lays out again; nothing happens when there are none. */
    void clear();

    /** The first section whose title equals the text exactly, or nullptr. */
    SectionComponent* getSectionByName (const juce::String& title) const;

    int getNumSections() const;
    SectionComponent* getSection (int index) const;

    /** Lays the sections out for the viewport's visible width, twice when a scroll bar came or went. */
    void updatePropHolderLayout();

    juce::Viewport& getViewport() noexcept { return viewport; }
    PropertyHolderComponent& getHolder() noexcept { return *holder; }

    /** Called after the sections were added or cleared. */
    std::function<void()> onSectionsChanged;

    int sectionColourId = 31;
    int outlineColourId = 5;
    bool decorated = true;
    int headerHeight = 26;
    int contentWidth = 600;
    juce::String messageWhenEmpty { "(nothing selected)" };

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::Viewport viewport;
    std::unique_ptr<PropertyHolderComponent> holder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PropertiesPanel)
};

/** The viewport's content: the sections in display order, stacked without gaps. */
class PropertiesPanel::PropertyHolderComponent : public juce::Component
{
public:
    PropertyHolderComponent();
    ~PropertyHolderComponent() override;

    /** Stacks the sections from y = 4 at the given width; the holder gets at least the given height. */
    void updateLayout (int width, int height);

    juce::OwnedArray<SectionComponent> sections;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PropertyHolderComponent)
};

/** A titled card of rows with a drop shadow and an outline when the panel is decorated, and a
    line between rows. Sections are always open. */
class PropertiesPanel::SectionComponent : public juce::Component
{
public:
    SectionComponent (PropertiesPanel& owner, const juce::String& title, std::vector<std::unique_ptr<PropertiesPanelProperty>> rows);
    ~SectionComponent() override;

    /** The sum of the rows' preferred heights and gaps, plus the title strip when titled. */
    int getPreferredHeight() const;

    /** Where the column of rows starts horizontally. */
    int getContentX() const;

    /** Where the first row starts: below the title strip, or at 0 without a title. */
    int getRowsTop() const;

    const juce::OwnedArray<PropertiesPanelProperty>& getRows() const noexcept { return rows; }
    PathShadow* getShadow() const noexcept { return shadow.get(); }

    int rowGap = 0;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;

private:
    PropertiesPanel& owner;
    juce::OwnedArray<PropertiesPanelProperty> rows;
    std::unique_ptr<PathShadow> shadow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SectionComponent)
};

/** An on/off row: clicking the right half flips the value, which shows the on or off text on
    a highlight. It draws through the framework's default look, not its parent's. */
class PropertiesPanel::BoolComponent : public PropertiesPanelProperty,
                                       private juce::Value::Listener
{
public:
    /** stateTexts holds the off text, then the on text. */
    BoolComponent (const juce::String& name, const juce::StringArray& stateTexts, const juce::Value& valueToControl);
    ~BoolComponent() override;

    bool getState() const;
    juce::Value& getValue() noexcept { return value; }
    const juce::StringArray& getStateTexts() const noexcept { return texts; }

    std::unique_ptr<PropertiesPanelProperty> clone() override;

    void paint (juce::Graphics&) override;
    bool hitTest (int x, int y) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

protected:
    /** The highlight and state text; disabledTextFades dims the text while disabled. */
    void paintState (juce::Graphics&, bool disabledTextFades);
    void valueChanged (juce::Value&) override;

    juce::StringArray texts;
    juce::Value value;

private:
    bool isRowEnabled() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BoolComponent)
};

/** A row that runs a callback when clicked: an icon glyph and the name across the whole row,
    highlighted under the mouse. */
class PropertiesPanel::ActionComponent : public PropertiesPanelProperty
{
public:
    ActionComponent (std::function<void()> callback, const juce::String& glyph, const juce::String& name,
                     bool roundTop, bool roundBottom);
    ~ActionComponent() override;

    std::unique_ptr<PropertiesPanelProperty> clone() override;

    bool isHovered() const noexcept { return hovered; }
    const juce::String& getGlyph() const noexcept { return glyph; }

    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    std::function<void()> callback;
    juce::String glyph;
    // The highlight's shape is the one given at construction; the section's corners do not change it.
    bool shapeTop, shapeBottom;
    bool hovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ActionComponent)
};

/** A number row (int or float) on a draggable number field whose text refers to the value;
    typing is limited to digits and "-" (and "." for float). */
template <typename ValueType>
class PropertiesPanel::EditableComponent : public PropertiesPanelProperty
{
public:
    /** A minimum or maximum of 0 means none. The callback, when given, hears the number's
        changes made by dragging or keys. */
    EditableComponent (const juce::String& name, const juce::Value& valueToControl, double minimum, double maximum,
                       std::function<void (float)> callback = {});
    ~EditableComponent() override;

    /** A copy with the same name, value, limits and callback. */
    std::unique_ptr<PropertiesPanelProperty> clone() override;

    DraggableNumber& getNumber() noexcept { return *number; }
    juce::Value& getValue() noexcept { return value; }

    /** The characters the text editor accepts. */
    static juce::String getAllowedCharacters();

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::Value value;
    std::function<void (float)> callback;
    std::unique_ptr<DraggableNumber> number;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditableComponent)
};
} // namespace cmn
