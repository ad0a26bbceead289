#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

/** Chooses a typeface for text drawing: 0 the default typeface, 1 Inter Bold, 2 Inter SemiBold,
    3 Inter Tabular; any other value gives the framework's default font. */
using FontStyle = std::int32_t;

namespace cmn
{
/** The process-wide typeface set: the default typeface, the four Inter cuts and the icon font.
    Shared by every look; created with the first look and destroyed with the last one. */
class Fonts
{
public:
    /** The typeface slots. */
    enum Slot
    {
        defaultSlot = 0,
        regularSlot = 1,
        iconSlot = 2,
        boldSlot = 3,
        semiBoldSlot = 4,
        tabularSlot = 5,
        numSlots = 6
    };

    /** Loads every typeface; normally reached only through getSharedInstance. */
    Fonts();
    ~Fonts();

    /** A shared reference to the live font set, creating one when none exists. Any thread. */
    static std::shared_ptr<Fonts> getSharedInstance();

    /** The live font set for the drawing helpers, or nullptr while none exists. */
    static Fonts* getInstance() noexcept;

    /** A font of the style's typeface at the framework's default height (14). */
    juce::Font getFont (FontStyle style) const;

    /** The font of the style at the given height (clamped to the framework's limits). */
    juce::Font getFont (FontStyle style, float height) const;

    /** The typeface in a slot; may be null when its data could not be loaded. */
    juce::Typeface::Ptr getTypeface (int slot) const;

    /** Replaces the default typeface (slot 0), as the default font rule does. */
    void setDefaultTypeface (juce::Typeface::Ptr typeface);

private:
    std::array<juce::Typeface::Ptr, numSlots> slots;

    JUCE_DECLARE_NON_COPYABLE (Fonts)
};

/** Draws a text with the default typeface at height 15 on one line, with an ellipsis when too long. */
void drawDefaultText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                      juce::Colour colour, juce::Justification justification);

/** Draws a text with the default typeface at the given height on one line, with an ellipsis. */
void drawTextWithHeight (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                         juce::Colour colour, float height, juce::Justification justification);

/** Draws a text with the default typeface fitted on one line, squeezed down to the minimum
    horizontal scale before it is shortened. */
void drawFittedDefaultText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                            juce::Colour colour, float minimumHorizontalScale, float height,
                            juce::Justification justification);

/** Sets the context's font (the style's typeface at the height) and colour. */
void setFontAndColour (juce::Graphics& g, juce::Colour colour, FontStyle style, float height);

/** Draws a text in the style's typeface on one line, with an ellipsis when too long. */
void drawStyledText (juce::Graphics& g, const juce::String& text, int x, int y, int width, int height,
                     juce::Colour colour, FontStyle style, int fontHeight, juce::Justification justification);

/** Draws an icon glyph with the icon font, centred in the area; a negative glyph height means
    the area's height / 1.2. */
void drawIconGlyph (juce::Graphics& g, const juce::String& glyph, juce::Rectangle<int> area,
                    juce::Colour colour, int glyphHeight);

/** Remembers text widths per font for controls that measure the same texts on every paint.
    Message thread only; deleted at shutdown. */
class CachedFontStringWidth : private juce::DeletedAtShutdown
{
public:
    /** The process-wide instance, created on first use. */
    static CachedFontStringWidth& getInstance();

    /** The text's width in the font. The first text measured in a new font is rounded up to a
        whole number; texts whose hashes collide share one width. */
    float getStringWidth (const juce::Font& font, const juce::String& text);

    /** The 32-bit FNV-1a hash of the text's UTF-8 bytes, each byte sign-extended first. */
    static std::uint32_t hashText (const juce::String& text) noexcept;

    ~CachedFontStringWidth() override;

private:
    CachedFontStringWidth() = default;

    std::vector<std::pair<juce::Font, std::unordered_map<std::uint32_t, float>>> entries;
    static CachedFontStringWidth* instance;
};
} // namespace cmn
