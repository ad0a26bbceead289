/*
 * Defines the strings that select pictures in the icon font, and a function that lists them all.
 * Each string is a single character whose code point picks the glyph, so the visible character
 * says nothing about the picture. Constants named glyph followed by hex digits carry their own
 * code point in the name. The strings are built during static initialisation, so static objects in
 * other source files must not read them while they are being constructed.
 */
#include "ui/look/IconGlyphs.h"

namespace cmn
{
const juce::String IconGlyphs::menu { "!" };
// Equal to menu, so comparing strings cannot tell the two apart.
const juce::String IconGlyphs::menuAlt { "!" };
// The backslash only escapes the quote for C++; the string is the single character U+0022.
const juce::String IconGlyphs::glyph22 { "\"" };
const juce::String IconGlyphs::glyph23 { "#" };
const juce::String IconGlyphs::clear { "$" };
const juce::String IconGlyphs::glyph25 { "%" };
const juce::String IconGlyphs::glyph26 { "&" };
const juce::String IconGlyphs::glyph27 { "'" };
const juce::String IconGlyphs::save { "(" };
const juce::String IconGlyphs::saveAs { ")" };
const juce::String IconGlyphs::glyph2A { "*" };
const juce::String IconGlyphs::glyph2B { "+" };
const juce::String IconGlyphs::glyph2C { "," };
const juce::String IconGlyphs::glyph2D { "-" };
const juce::String IconGlyphs::message { "." };
const juce::String IconGlyphs::glyph2F { "/" };
// The digit characters are glyph codes like the rest: "6" selects undo and "9" selects reset.
// Drawn in a text font they would show as plain digits.
const juce::String IconGlyphs::glyph30 { "0" };
const juce::String IconGlyphs::glyph31 { "1" };
const juce::String IconGlyphs::glyph32 { "2" };
const juce::String IconGlyphs::glyph33 { "3" };
const juce::String IconGlyphs::glyph34 { "4" };
const juce::String IconGlyphs::glyph35 { "5" };
const juce::String IconGlyphs::undo { "6" };
const juce::String IconGlyphs::redo { "7" };
const juce::String IconGlyphs::glyph38 { "8" };
const juce::String IconGlyphs::reset { "9" };
const juce::String IconGlyphs::glyph3A { ":" };
const juce::String IconGlyphs::previous { ";" };
// The character is "<" although the constant means next; previous is ";". Swapping them to match
// the look of the characters would select the wrong glyphs.
const juce::String IconGlyphs::next { "<" };
const juce::String IconGlyphs::fewer { "=" };
const juce::String IconGlyphs::more { ">" };
const juce::String IconGlyphs::glyph3F { "?" };
const juce::String IconGlyphs::glyph40 { "@" };
const juce::String IconGlyphs::search { "A" };
const juce::String IconGlyphs::glyph42 { "B" };
const juce::String IconGlyphs::audio { "C" };
const juce::String IconGlyphs::glyph44 { "D" };
const juce::String IconGlyphs::glyph45 { "E" };
const juce::String IconGlyphs::glyph46 { "F" };
const juce::String IconGlyphs::messageWithCallback { "G" };
const juce::String IconGlyphs::okCancel { "H" };
const juce::String IconGlyphs::glyph49 { "I" };
const juce::String IconGlyphs::glyph4A { "J" };
const juce::String IconGlyphs::power { "K" };
const juce::String IconGlyphs::deletePreset { "L" };
const juce::String IconGlyphs::glyph4D { "M" };
const juce::String IconGlyphs::glyph4E { "N" };
const juce::String IconGlyphs::openWebPage { "O" };
const juce::String IconGlyphs::glyph50 { "P" };
const juce::String IconGlyphs::cpu { "Q" };
// The four A/B constants alternate between state and sync: R and T are the states, S and U the two
// sync directions.
const juce::String IconGlyphs::stateA { "R" };
const juce::String IconGlyphs::syncAToB { "S" };
const juce::String IconGlyphs::stateB { "T" };
const juce::String IconGlyphs::syncBToA { "U" };
// Codes are not contiguous. V to Y are skipped here, and further on the opening bracket,
// backslash, underscore, g and h have no constant, so a loop over code points would meet codes
// that are not in the set.
const juce::String IconGlyphs::glyph5A { "Z" };
const juce::String IconGlyphs::glyph5D { "]" };
const juce::String IconGlyphs::glyph5E { "^" };
const juce::String IconGlyphs::glyph60 { "`" };
const juce::String IconGlyphs::glyph61 { "a" };
const juce::String IconGlyphs::glyph62 { "b" };
const juce::String IconGlyphs::glyph63 { "c" };
const juce::String IconGlyphs::glyph64 { "d" };
// Case matters: "e" is this glyph, while "E" is glyph45.
const juce::String IconGlyphs::viewScale { "e" };
const juce::String IconGlyphs::oversampling { "f" };
const juce::String IconGlyphs::dryWet { "i" };
const juce::String IconGlyphs::glyph6A { "j" };
const juce::String IconGlyphs::openFolder { "k" };
const juce::String IconGlyphs::glyph6C { "l" };
const juce::String IconGlyphs::glyph6D { "m" };
const juce::String IconGlyphs::glyph6E { "n" };
// Codes above U+007F need the explicit UTF-8 wrapper, because the plain char constructor of
// juce::String expects ASCII. The two bytes C2 A1 decode to one character: 2 * 64 + 33 = 161,
// which is U+00A1.
const juce::String IconGlyphs::glyphA1 { juce::CharPointer_UTF8 ("\xc2\xa1") };
const juce::String IconGlyphs::glyphA2 { juce::CharPointer_UTF8 ("\xc2\xa2") };
const juce::String IconGlyphs::glyphA3 { juce::CharPointer_UTF8 ("\xc2\xa3") };
const juce::String IconGlyphs::glyphA4 { juce::CharPointer_UTF8 ("\xc2\xa4") };
const juce::String IconGlyphs::glyphA5 { juce::CharPointer_UTF8 ("\xc2\xa5") };
const juce::String IconGlyphs::glyphA6 { juce::CharPointer_UTF8 ("\xc2\xa6") };
const juce::String IconGlyphs::glyphA7 { juce::CharPointer_UTF8 ("\xc2\xa7") };
const juce::String IconGlyphs::glyphA8 { juce::CharPointer_UTF8 ("\xc2\xa8") };
const juce::String IconGlyphs::glyphA9 { juce::CharPointer_UTF8 ("\xc2\xa9") };
const juce::String IconGlyphs::glyphAA { juce::CharPointer_UTF8 ("\xc2\xaa") };
const juce::String IconGlyphs::glyphAB { juce::CharPointer_UTF8 ("\xc2\xab") };
const juce::String IconGlyphs::glyphAC { juce::CharPointer_UTF8 ("\xc2\xac") };

// Builds a new array on every call. The list is written by hand, so a new constant must be added
// here too, at its code-point position. An index is not a code offset: the doubled "!" shifts
// later entries by one, putting save (U+0028) at index 8 instead of 7, and the gap after U puts
// glyph5A at 54.
juce::StringArray IconGlyphs::all()
{
    return {
        menu, menuAlt, glyph22, glyph23, clear, glyph25,
        glyph26, glyph27, save, saveAs, glyph2A, glyph2B,
        glyph2C, glyph2D, message, glyph2F, glyph30, glyph31,
        glyph32, glyph33, glyph34, glyph35, undo, redo,
        glyph38, reset, glyph3A, previous, next, fewer,
        more, glyph3F, glyph40, search, glyph42, audio,
        glyph44, glyph45, glyph46, messageWithCallback, okCancel, glyph49,
        glyph4A, power, deletePreset, glyph4D, glyph4E, openWebPage,
        glyph50, cpu, stateA, syncAToB, stateB, syncBToA,
        glyph5A, glyph5D, glyph5E, glyph60, glyph61, glyph62,
        glyph63, glyph64, viewScale, oversampling, dryWet, glyph6A,
        openFolder, glyph6C, glyph6D, glyph6E, glyphA1, glyphA2,
        glyphA3, glyphA4, glyphA5, glyphA6, glyphA7, glyphA8,
        glyphA9, glyphAA, glyphAB, glyphAC
    };
}
} // namespace cmn
