/*
 * Loads the typefaces once into numbered slots and lets free drawing functions reach them through
 * a global pointer. Looks hold the shared reference that keeps the set alive; the drawing
 * functions only read the raw pointer, and fall back to the framework's font when the set or a
 * slot is empty. Heights pass through one clamp before a font is made. A separate message-thread
 * cache stores measured text widths per font and does not depend on the typeface set.
 */
#include "ui/look/Fonts.h"

#include "assets/EmbeddedResources.h"
#include "platform/SharedInstanceHolder.h"
#include "ui/look/BinResManager.h"
#include "ui/look/NameHash.h"

namespace cmn
{
namespace
{
constexpr int iconFontResourceId = 9;
constexpr float defaultTextHeight = 15.0f;

// Non-owning. It is atomic because a set may be created on one thread while another reads the
// pointer.
std::atomic<Fonts*> liveFonts { nullptr };

juce::Typeface::Ptr loadCompiledIn (const kz_assets::Blob& blob)
{
    return createTypefaceFromCompressed (blob.data, blob.storedSize, blob.uncompressedSize);
}

// Keeps zero, negative and huge heights usable: 0 becomes 0.1 and 20000 becomes 10000.
float limitHeight (float height)
{
    return juce::jlimit (0.1f, 10000.0f, height);
}

/** The font of a slot, or the framework's default font when the slot is empty or no font set exists. */
juce::Font fontFromSlot (int slot, float height)
{
    if (auto* fonts = Fonts::getInstance())
        if (auto typeface = fonts->getTypeface (slot))
            return juce::Font (typeface).withHeight (limitHeight (height));

    return juce::Font (limitHeight (height));
}
} // namespace

// A typeface that fails to load leaves its slot null and construction carries on; the null is
// dealt with when a font is requested.
Fonts::Fonts()
{
    juce::Typeface::setTypefaceCacheSize (8);
    slots[regularSlot] = loadCompiledIn (kz_assets::interRegular);
    // Both slots refer to the same typeface until setDefaultTypeface replaces the default one; the
    // regular slot then still holds Inter Regular.
    slots[defaultSlot] = slots[regularSlot];

    juce::MemoryBlock iconFont;

    // The icon font comes from the product's resources instead of the compiled-in blobs, and its
    // stored size is passed as both sizes. Without the resource the icon slot stays null, and
    // glyph strings are drawn as ordinary characters in the framework's font.
    if (BinResManager::getProductData (iconFontResourceId, iconFont))
        slots[iconSlot] = createTypefaceFromCompressed (iconFont.getData(), (int) iconFont.getSize(), (int) iconFont.getSize());

    slots[boldSlot] = loadCompiledIn (kz_assets::interBold);
    slots[semiBoldSlot] = loadCompiledIn (kz_assets::interSemiBold);
    slots[tabularSlot] = loadCompiledIn (kz_assets::interTabular);
    // Published last, so a thread that sees the pointer also sees filled slots.
    liveFonts = this;
}

Fonts::~Fonts()
{
    // The drawing helpers must not reach a destroyed set.
    auto* self = this;
    // Clears the pointer only if it still names this set; a newer set that has registered
    // meanwhile stays reachable. The local copy is needed because a failed exchange writes the
    // current value into its first argument.
    liveFonts.compare_exchange_strong (self, nullptr);
}

// The caller must keep the returned pointer for as long as it needs the typefaces, because
// getInstance holds no reference.
std::shared_ptr<Fonts> Fonts::getSharedInstance()
{
    static kvb::SharedInstanceHolder<Fonts> holder;
    return holder.lockOrCreate();
}

Fonts* Fonts::getInstance() noexcept
{
    return liveFonts.load();
}

juce::Font Fonts::getFont (FontStyle style) const
{
    return getFont (style, juce::Font().getHeight());
}

juce::Font Fonts::getFont (FontStyle style, float height) const
{
    // Stays -1 for an unknown style, which then skips the array access below. The regular and icon
    // slots have no style number and are reached by slot only.
    int slot = -1;

    switch (style)
    {
        case 0: slot = defaultSlot; break;
        case 1: slot = boldSlot; break;
        case 2: slot = semiBoldSlot; break;
        case 3: slot = tabularSlot; break;
        default: break;
    }

    if (slot >= 0 && slots[(size_t) slot] != nullptr)
        return juce::Font (slots[(size_t) slot]).withHeight (limitHeight (height));

    return juce::Font (limitHeight (height));
}

// An index outside 0 to 5 gives null instead of reading past the array.
juce::Typeface::Ptr Fonts::getTypeface (int slot) const
{
    return juce::isPositiveAndBelow (slot, (int) numSlots) ? slots[(size_t) slot] : nullptr;
}

// Null is accepted: default text then uses the framework's font.
void Fonts::setDefaultTypeface (juce::Typeface::Ptr typeface)
{
    slots[defaultSlot] = std::move (typeface);
}

//==============================================================================
void drawDefaultText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                      juce::Colour colour, juce::Justification justification)
{
    drawTextWithHeight (g, text, area.toFloat(), colour, defaultTextHeight, justification);
}

// The context keeps this font and colour after the call, as with the other drawing helpers here.
void drawTextWithHeight (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                         juce::Colour colour, float height, juce::Justification justification)
{
    g.setFont (fontFromSlot (Fonts::defaultSlot, height));
    g.setColour (colour);
    g.drawText (text, area, justification, true);
}

void drawFittedDefaultText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                            juce::Colour colour, float minimumHorizontalScale, float height,
                            juce::Justification justification)
{
    g.setFont (fontFromSlot (Fonts::defaultSlot, height));
    g.setColour (colour);
    g.drawFittedText (text, area, justification, 1, minimumHorizontalScale);
}

void setFontAndColour (juce::Graphics& g, juce::Colour colour, FontStyle style, float height)
{
    if (auto* fonts = Fonts::getInstance())
        g.setFont (fonts->getFont (style, height));
    else
        g.setFont (juce::Font (limitHeight (height)));

    g.setColour (colour);
}

void drawStyledText (juce::Graphics& g, const juce::String& text, int x, int y, int width, int height,
                     juce::Colour colour, FontStyle style, int fontHeight, juce::Justification justification)
{
    setFontAndColour (g, colour, style, (float) fontHeight);
    g.drawText (text, juce::Rectangle<int> (x, y, width, height).toFloat(), justification, true);
}

void drawIconGlyph (juce::Graphics& g, const juce::String& glyph, juce::Rectangle<int> area,
                    juce::Colour colour, int glyphHeight)
{
    // An area 24 high gives a glyph height of 20. Zero is not negative, so it is taken as a height
    // and clamped to 0.1.
    const auto height = glyphHeight < 0 ? (float) area.getHeight() / 1.2f : (float) glyphHeight;
    g.setFont (fontFromSlot (Fonts::iconSlot, height));
    g.setColour (colour);
    g.drawText (glyph, area.toFloat(), juce::Justification::centred, false);
}

//==============================================================================
CachedFontStringWidth* CachedFontStringWidth::instance = nullptr;

// The pointer is checked without a lock, which is why calls must stay on one thread.
CachedFontStringWidth& CachedFontStringWidth::getInstance()
{
    if (instance == nullptr)
        instance = new CachedFontStringWidth();

    return *instance;
}

CachedFontStringWidth::~CachedFontStringWidth()
{
    // Resetting the pointer lets a later getInstance create a new object instead of returning a
    // deleted one.
    if (instance == this)
        instance = nullptr;
}

std::uint32_t CachedFontStringWidth::hashText (const juce::String& text) noexcept
{
    return hashName (text.toRawUTF8());
}

// Each distinct font, height included, has one entry, found by linear search; its map is keyed by
// the text's hash, not the text. Widths stay until the instance is deleted.
float CachedFontStringWidth::getStringWidth (const juce::Font& font, const juce::String& text)
{
    const auto hash = hashText (text);

    for (auto& [entryFont, widths] : entries)
    {
        if (entryFont != font)
            continue;

        if (const auto found = widths.find (hash); found != widths.end())
            return found->second;

        // Later texts keep their fraction. If the first text measures 25.3 it is stored as 26,
        // while a second one of 30.4 stays 30.4.
        const auto width = font.getStringWidthFloat (text);
        widths.emplace (hash, width);
        return width;
    }

    const auto width = std::ceil (font.getStringWidthFloat (text));
    entries.push_back ({ font, { { hash, width } } });
    return width;
}
} // namespace cmn
