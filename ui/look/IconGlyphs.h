#pragma once

#include <juce_core/juce_core.h>

namespace cmn
{
/** The icon glyphs: one-character strings of the embedded icon font (resource 9), drawn with
    the font set's icon slot. Constants without a comment are part of the set but unused. */
struct IconGlyphs
{
    /** U+0021: main menu. */
    static const juce::String menu;
    /** U+0021 again: a separate constant with the same text. */
    static const juce::String menuAlt;
    static const juce::String glyph22;
    static const juce::String glyph23;
    /** U+0024: clear a text. */
    static const juce::String clear;
    static const juce::String glyph25;
    static const juce::String glyph26;
    static const juce::String glyph27;
    /** U+0028: save preset. */
    static const juce::String save;
    /** U+0029: save preset as. */
    static const juce::String saveAs;
    static const juce::String glyph2A;
    static const juce::String glyph2B;
    static const juce::String glyph2C;
    static const juce::String glyph2D;
    /** U+002E: message box icon. */
    static const juce::String message;
    static const juce::String glyph2F;
    static const juce::String glyph30;
    static const juce::String glyph31;
    static const juce::String glyph32;
    static const juce::String glyph33;
    static const juce::String glyph34;
    static const juce::String glyph35;
    /** U+0036: undo. */
    static const juce::String undo;
    /** U+0037: redo. */
    static const juce::String redo;
    static const juce::String glyph38;
    /** U+0039: reset to defaults. */
    static const juce::String reset;
    static const juce::String glyph3A;
    /** U+003B: previous / back. */
    static const juce::String previous;
    /** U+003C: next / open. */
    static const juce::String next;
    /** U+003D: show fewer channels. */
    static const juce::String fewer;
    /** U+003E: show more channels. */
    static const juce::String more;
    static const juce::String glyph3F;
    static const juce::String glyph40;
    /** U+0041: search. */
    static const juce::String search;
    static const juce::String glyph42;
    /** U+0043: audio settings. */
    static const juce::String audio;
    static const juce::String glyph44;
    static const juce::String glyph45;
    static const juce::String glyph46;
    /** U+0047: message box with a result callback. */
    static const juce::String messageWithCallback;
    /** U+0048: OK/Cancel message box. */
    static const juce::String okCancel;
    static const juce::String glyph49;
    static const juce::String glyph4A;
    /** U+004B: processing on/off. */
    static const juce::String power;
    /** U+004C: delete preset. */
    static const juce::String deletePreset;
    static const juce::String glyph4D;
    static const juce::String glyph4E;
    /** U+004F: open a web page. */
    static const juce::String openWebPage;
    static const juce::String glyph50;
    /** U+0051: CPU meter. */
    static const juce::String cpu;
    /** U+0052: first state. */
    static const juce::String stateA;
    /** U+0053: sync one way. */
    static const juce::String syncAToB;
    /** U+0054: second state. */
    static const juce::String stateB;
    /** U+0055: sync the other way. */
    static const juce::String syncBToA;
    static const juce::String glyph5A;
    static const juce::String glyph5D;
    static const juce::String glyph5E;
    static const juce::String glyph60;
    static const juce::String glyph61;
    static const juce::String glyph62;
    static const juce::String glyph63;
    static const juce::String glyph64;
    /** U+0065: view scale menu. */
    static const juce::String viewScale;
    /** U+0066: oversampling. */
    static const juce::String oversampling;
    /** U+0069: dry/wet. */
    static const juce::String dryWet;
    static const juce::String glyph6A;
    /** U+006B: open the preset folder. */
    static const juce::String openFolder;
    static const juce::String glyph6C;
    static const juce::String glyph6D;
    static const juce::String glyph6E;
    static const juce::String glyphA1;
    static const juce::String glyphA2;
    static const juce::String glyphA3;
    static const juce::String glyphA4;
    static const juce::String glyphA5;
    static const juce::String glyphA6;
    static const juce::String glyphA7;
    static const juce::String glyphA8;
    static const juce::String glyphA9;
    static const juce::String glyphAA;
    static const juce::String glyphAB;
    static const juce::String glyphAC;

    /** Every constant above, in code-point order (82 strings; "!" twice). */
    static juce::StringArray all();
};
} // namespace cmn
