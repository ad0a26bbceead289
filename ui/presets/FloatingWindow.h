#pragma once

#include "ui/controls/DismissButton.h"
#include "ui/controls/FindParentEditor.h"
#include "ui/look/ColourTable.h"
#include "ui/look/Fonts.h"
#include "ui/look/StackShadow.h"
#include "ui/presets/IFloatingWindow.h"

#include <memory>
#include <utility>

namespace cmn
{
/** A rounded, shadowed, titled frame around one content component of type T that floats
    inside the plug-in editor: created as a hidden child of its owner, it moves into the
    nearest editor above the owner when shown or when the owner's hierarchy changes, can be
    dragged by its margins (never past the editor's left and top edges, sliding along the
    right and bottom ones) and closed by its close button. The modal variant lays a dark
    overlay over the whole editor behind the frame. The content's name is the title.
    Message thread only. */
template <typename T, bool modal>
class FloatingWindow : public IFloatingWindow,
                       public juce::Component,
                       public juce::ComponentListener
{
public:
    /** Keeps the frame inside its parent while it is dragged or the parent shrinks. */
    class DragMoveConstrainer : public juce::ComponentBoundsConstrainer
    {
    public:
        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                          const juce::Rectangle<int>& limits, bool, bool, bool, bool) override
        {
            // Stop at the left and top edges where the frame was; slide along the others.
            if (bounds.getX() < limits.getX())
                bounds.setX (previous.getX());
            if (bounds.getY() < limits.getY())
                bounds.setY (previous.getY());
            if (bounds.getRight() > limits.getRight())
                bounds.setX (limits.getRight() - bounds.getWidth());
            if (bounds.getBottom() > limits.getBottom())
                bounds.setY (limits.getBottom() - bounds.getHeight());
        }
    };

    /** The dark layer of the modal frame: it covers the editor and takes its clicks. */
    class ModalOverlay : public juce::Component
    {
    public:
        explicit ModalOverlay (FloatingWindow& window) : frame (&window) {}

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 191)); }

        void parentSizeChanged() override
        {
            if (auto* parent = getParentComponent())
                setBounds (parent->getLocalBounds());
        }

    private:
        FloatingWindow* frame;
    };

    /** Builds the content from the arguments and adds the frame, hidden, to the owner. */
    template <typename... Args>
    explicit FloatingWindow (juce::Component& ownerComponent, Args&&... contentArguments)
        : owner (&ownerComponent), content (std::forward<Args> (contentArguments)...)
    {
        initialise();
    }

    ~FloatingWindow() override
    {
        if (auto* o = owner.getComponent())
            o->removeComponentListener (this);

        // Leave the editor before the members go, so no hierarchy call reaches a half-destroyed frame.
        if (auto* parent = getParentComponent())
            parent->removeChildComponent (this);
        overlay.reset();
    }

    /** Moves the frame into the editor, sizes it around the content, centres it and shows it. */
    void show()
    {
        if (auto* o = owner.getComponent())
            componentParentHierarchyChanged (*o);

        updateSize();

        if (auto* parent = getParentComponent())
            setTopLeftPosition (parent->getWidth() / 2 - getWidth() / 2, parent->getHeight() / 2 - getHeight() / 2);

        if (getY() < 0)
            setTopLeftPosition (getX(), 0);
        if (getX() < 0)
            setTopLeftPosition (0, getY());

        if (overlay != nullptr)
            if (auto* editor = overlay->getParentComponent())
                overlay->setBounds (editor->getLocalBounds());

        toFront (true);
        setVisible (true);
        if (overlay != nullptr)
            overlay->setVisible (true);
    }

    /** The frame's size from the content's, keeping its position. */
    void updateSize()
    {
        setSize (content.getWidth() + 2 * border + 24, content.getHeight() + titleHeight + 2 * border + 24);
    }

    /** Moves the frame (or the overlay holding it) into the nearest editor above the owner. */
    void componentParentHierarchyChanged (juce::Component&) override
    {
        if (dynamic_cast<juce::AudioProcessorEditor*> (getParentComponent()) != nullptr)
            return;
        if (overlay != nullptr && dynamic_cast<juce::AudioProcessorEditor*> (overlay->getParentComponent()) != nullptr)
            return;

        auto* o = owner.getComponent();
        if (o == nullptr)
            return;

        if (auto* editor = findParentEditor (o))
        {
            if (auto* parent = getParentComponent())
                parent->removeChildComponent (this);

            if (overlay != nullptr)
            {
                overlay->addChildComponent (this);
                editor->addChildComponent (*overlay);
                overlay->setBounds (editor->getLocalBounds());
            }
            else
            {
                editor->addChildComponent (this);
            }
        }

        parentSizeChanged();
    }

    void mouseDown (const juce::MouseEvent& e) override { dragger.startDraggingComponent (this, e); }
    void mouseDrag (const juce::MouseEvent& e) override { dragger.dragComponent (this, e, &constrainer); }

    void visibilityChanged() override
    {
        if (overlay != nullptr)
            overlay->setVisible (isVisible());
    }

    void lookAndFeelChanged() override { content.lookAndFeelChanged(); }

    void paint (juce::Graphics& g) override
    {
        const auto w = getWidth(), h = getHeight(), b = border;
        const auto inset = 2 * (b - 1);

        juce::Path shadowShape;
        shadowShape.addRoundedRectangle ((float) inset, (float) inset, (float) juce::jmax (0, w - 2 * inset),
                                         (float) juce::jmax (0, h - 2 * inset), 12.0f);
        StackShadow::drawShadow (StackShadow::keyForName (content.getName().toRawUTF8()), g, shadowShape,
                                 juce::Colours::black.withAlpha ((juce::uint8) 153), 2 * b, { 0, 1 });

        const juce::Rectangle<float> panel ((float) b, (float) b, (float) juce::jmax (0, w - 2 * b), (float) juce::jmax (0, h - 2 * b));
        g.setColour (findColour ((int) ThemeColourId::sidebarBackground));
        g.fillRoundedRectangle (panel, 12.0f);
        g.setColour (findColour ((int) ThemeColourId::popupMenuOutline));
        g.drawRoundedRectangle (panel, 12.0f, 1.0f);

        drawTextWithHeight (g, content.getName(), panel.withHeight ((float) juce::jmin (juce::jmax (0, h - 2 * b), titleHeight)),
                            findColour ((int) ThemeColourId::panelText), 15.0f, juce::Justification::centred);
    }

    void resized() override
    {
        const auto w = getWidth(), h = getHeight();
        const auto t = juce::jmin (h, titleHeight);
        content.setCentrePosition (w / 2, t + (h - t) / 2);

        if (closeButton != nullptr)
            closeButton->setBounds (w - 35, 8, 28, 28);
    }

    void childBoundsChanged (juce::Component* child) override
    {
        if (child == &content)
            updateSize();
    }

    void parentSizeChanged() override
    {
        if (auto* parent = getParentComponent())
            if (parent->getWidth() > 0 && parent->getHeight() > 0)
                constrainer.setBoundsForComponent (this, getBounds(), false, false, false, false);
    }

    T& getContent() noexcept { return content; }
    const T& getContent() const noexcept { return content; }
    DismissButton* getCloseButton() const noexcept { return closeButton.get(); }
    juce::Component* getOverlay() const noexcept { return overlay.get(); }

    /** Margin between the frame's edge and its panel. */
    int border = 6;
    /** Height of the title strip. */
    int titleHeight = 22;

private:
    void initialise()
    {
        auto* o = owner.getComponent();
        if (o == nullptr)
            return;

        if (hasCloseButton)
        {
            closeButton = std::make_unique<DismissButton>();
            closeButton->setTooltip ("Dismiss");
            closeButton->onClick = [this] { setVisible (false); };
            closeButton->setAlwaysOnTop (true);
            addAndMakeVisible (*closeButton);
        }

        o->addChildComponent (this);
        o->removeComponentListener (this);
        o->addComponentListener (this);

        addAndMakeVisible (content);
        setName (content.getName());

        if constexpr (modal)
        {
            overlay = std::make_unique<ModalOverlay> (*this);
            overlay->setAlwaysOnTop (true);
        }
    }

    juce::Component::SafePointer<juce::Component> owner;
    T content;
    bool hasCloseButton = true;
    std::unique_ptr<DismissButton> closeButton;
    juce::ComponentDragger dragger;
    std::unique_ptr<ModalOverlay> overlay;
    DragMoveConstrainer constrainer;

    JUCE_DECLARE_NON_COPYABLE (FloatingWindow)
};
} // namespace cmn
