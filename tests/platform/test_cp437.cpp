// Code page 437 tables: one Unicode character per code, the way back for
// typed characters, and printable stand-ins for terminals without Unicode.
#include <gtest/gtest.h>
#include "platform/cp437.h"

namespace {

// Checks the conversions between code page 437 and Unicode in both directions, and two fallbacks
// for simpler terminals: an ASCII character for a code and a line-drawing key. The table supplies
// fixed sample pairs for the first test, while the others sweep the code range or bring their own
// short list. The tests share no changing state, so their order does not matter.
struct GlyphCase { unsigned char code; uint32_t unicode; const char* label; };
const GlyphCase GlyphCases[] = {
    {0x00, 0x0020, "NUL shows blank"},
    {0x01, 0x263A, "smiley"},
    {0x41, 0x0041, "ASCII"},
    {0x7F, 0x2302, "house"},
    {0x81, 0x00FC, "u umlaut"},
    {0xB3, 0x2502, "single vertical"},
    {0xBA, 0x2551, "double vertical"},
    {0xC9, 0x2554, "double top left"},
    {0xDA, 0x250C, "single top left"},
    {0xDB, 0x2588, "full block"},
    {0xE3, 0x03C0, "pi"},
    {0xF8, 0x00B0, "degree"},
    {0xFF, 0x00A0, "no-break space"},
};

TEST(Cp437, KnownGlyphs) {
    for (const GlyphCase& c : GlyphCases) EXPECT_EQ(Cp437ToUnicode(c.code), c.unicode) << c.label;
}

TEST(Cp437, EveryCodeHasItsOwnCharacterAndComesBack) {
    // Code 0 stays out of the sweep because it shows as 0x0020, the blank, and so has no character
    // of its own.
    for (int a = 1; a < 256; a++) {
        for (int b = a + 1; b < 256; b++)
            ASSERT_NE(Cp437ToUnicode((unsigned char)a), Cp437ToUnicode((unsigned char)b)) << a << " " << b;
        if (a >= 128) {
            EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode((unsigned char)a)), a) << a;
        }
    }
    EXPECT_EQ(UnicodeToCp437('q'), 'q');
    EXPECT_EQ(UnicodeToCp437(0x20AC), -1);   // the euro sign is not in the set
}

TEST(Cp437, StandInsArePrintable) {
    for (int code = 0; code < 256; code++) {
        char ch = Cp437Ascii((unsigned char)code);
        EXPECT_TRUE(ch >= ' ' && ch <= '~') << code;
    }
    // The keys are letters of the VT100 line-drawing set. Double lines fall back on single ones,
    // so 0xC9 gives 'l', the upper left corner; 0 means no key, as for 'A'.
    struct { unsigned char code; char acs; } lines[] = {
        {0xB3, 'x'}, {0xCD, 'q'}, {0xC9, 'l'}, {0xBF, 'k'}, {0xC0, 'm'}, {0xBC, 'j'},
        {0xC5, 'n'}, {0xF8, 'f'}, {0xDB, '0'}, {'A', 0},
    };
    for (auto& l : lines) EXPECT_EQ(Cp437AcsKey(l.code), l.acs) << (int)l.code;
}

}  // namespace
