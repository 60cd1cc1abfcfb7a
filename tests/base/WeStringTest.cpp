/*
 * Pins WeString's behaviour: number parsing and formatting that ignore the C locale, UTF-8
 * encoding, decoding and stepping, token and search helpers, edits that clamp their arguments, and
 * the pooled buffers behind every string. A length n needs n + 1 bytes for the closing zero, and
 * buffers come in size classes. Freed blocks wait on a per-class free list until they are reused,
 * and all empty strings share one buffer. The anonymous helpers build strings for the checks, and
 * CommaLocale swaps the process locale for a single test.
 */
#include "WeString.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <string>
#include <utility>

namespace
{

// Sizes the string first and then writes each byte through the buffer, so the result is exactly
// count copies of c.
WeString Repeat(char c, int32_t count)
{
    WeString s;
    s.Resize(count);
    for (int32_t i = 0; i < count; ++i)
        s.GetBuffer()[i] = c;
    return s;
}

WeString Float(double value, int32_t decimals)
{
    return WeString().AppendFloat(value, decimals);
}

WeString Int(int32_t value, int32_t minDigits, int32_t base, bool isSigned)
{
    return WeString().AppendInt(value, minDigits, base, isSigned);
}

// Switches to a comma-decimal locale for one test and back afterwards.
class CommaLocale
{
public:
    // The locale name is copied into a std::string at once, because the pointer setlocale returns
    // may be overwritten by the next setlocale call.
    CommaLocale() : saved(std::setlocale(LC_ALL, nullptr))
    {
        // active stays false when the system lacks the locale; the test then skips instead of
        // failing.
        active = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    ~CommaLocale() { std::setlocale(LC_ALL, saved.c_str()); }
    bool active = false;

private:
    std::string saved;
};

} // namespace

TEST(WeStringToInt, FollowsTheEngineGrammar)
{
    // A leading # switches to hex whatever the base, so 1 then F (15) gives 1 * 16 + 15 = 31.
    // Repeated signs do not cancel, a blank after the sign is skipped, and parsing stops at the
    // first non-digit such as ';'.
    EXPECT_EQ(WeString("#1F").ToInt(10), 31);
    EXPECT_EQ(WeString("--5").ToInt(10), -5);
    EXPECT_EQ(WeString("-+5").ToInt(10), -5);
    EXPECT_EQ(WeString("- 5").ToInt(10), -5);
    EXPECT_EQ(WeString("").ToInt(10), 0);
    EXPECT_EQ(WeString(" 7").ToInt(10), 7);
    EXPECT_EQ(WeString("ff").ToInt(16), 255);
    EXPECT_EQ(WeString("42;").ToInt(10), 42);
}

TEST(WeStringToInt, SignsComeBeforeBlanks)
{
    // Blanks are skipped only after the signs, so a blank before '-' leaves the sign unread and
    // the result is 0.
    EXPECT_EQ(WeString(" -5").ToInt(10), 0);
}

TEST(WeStringToInt, LettersAreDigitsWhateverTheBase)
{
    // Letters count from 10 even in base 10, so 12abc is (((1*10+2)*10+10)*10+11)*10+12 = 13122.
    // In 0x10 the x counts as 33, giving 3310.
    EXPECT_EQ(WeString("12abc").ToInt(10), 13122);
    EXPECT_EQ(WeString("abc").ToInt(10), 1122);
    EXPECT_EQ(WeString("0x10").ToInt(10), 3310);
}

TEST(WeStringToInt, WrapsIn32Bits)
{
    // Digits accumulate in 32 bits with wraparound: 2^32 - 1 reads as -1 and 2^31 as INT32_MIN.
    EXPECT_EQ(WeString("4294967295").ToInt(10), -1);
    EXPECT_EQ(WeString("2147483648").ToInt(10), INT32_MIN);
}

TEST(WeStringToFloat, ParsesDecimalText)
{
    EXPECT_FLOAT_EQ(WeString("1.5").ToFloat(9.0f), 1.5f);
    EXPECT_FLOAT_EQ(WeString(" 2").ToFloat(9.0f), 2.0f);
    // Accepts an optional sign, a leading or trailing point and an e or E exponent, and ignores
    // anything after the number.
    EXPECT_FLOAT_EQ(WeString("1e3").ToFloat(9.0f), 1000.0f);
    EXPECT_FLOAT_EQ(WeString("-2.5E-1").ToFloat(9.0f), -0.25f);
    EXPECT_FLOAT_EQ(WeString("+.5").ToFloat(9.0f), 0.5f);
    EXPECT_FLOAT_EQ(WeString("3.").ToFloat(9.0f), 3.0f);
    EXPECT_FLOAT_EQ(WeString("\t4.25xyz").ToFloat(9.0f), 4.25f);
}

TEST(WeStringToFloat, KeepsTheDefaultWithoutDigits)
{
    EXPECT_FLOAT_EQ(WeString("").ToFloat(9.0f), 9.0f);
    EXPECT_FLOAT_EQ(WeString("x").ToFloat(9.0f), 9.0f);
    EXPECT_FLOAT_EQ(WeString(".").ToFloat(9.0f), 9.0f);
    EXPECT_FLOAT_EQ(WeString("-").ToFloat(9.0f), 9.0f);
    // Text without a decimal digit returns the given default, and so do the words inf and nan.
    EXPECT_FLOAT_EQ(WeString("inf").ToFloat(9.0f), 9.0f);
    EXPECT_FLOAT_EQ(WeString("nan").ToFloat(9.0f), 9.0f);
}

TEST(WeStringToFloat, StopsWhereAScanfNumberStops)
{
    // Hex floats are not read: 0x10 stops after the 0. An e without exponent digits, even with a
    // sign, is left unread, and a comma ends the number.
    EXPECT_FLOAT_EQ(WeString("0x10").ToFloat(9.0f), 0.0f);
    EXPECT_FLOAT_EQ(WeString("2e").ToFloat(9.0f), 2.0f);
    EXPECT_FLOAT_EQ(WeString("2e+").ToFloat(9.0f), 2.0f);
    EXPECT_FLOAT_EQ(WeString("1,5").ToFloat(9.0f), 1.0f);
}

TEST(WeStringToFloat, SaturatesOutOfRangeValues)
{
    // Results beyond float range clamp to plus or minus FLT_MAX, and results too small go to 0;
    // 1e39 already exceeds FLT_MAX, about 3.4e38. Exponents with more digits than 64 bits can hold
    // must still reach these limits.
    EXPECT_EQ(WeString("1e400").ToFloat(9.0f), FLT_MAX);
    EXPECT_EQ(WeString("-1e400").ToFloat(9.0f), -FLT_MAX);
    EXPECT_EQ(WeString("1e39").ToFloat(9.0f), FLT_MAX);
    EXPECT_EQ(WeString("1e-400").ToFloat(9.0f), 0.0f);
    EXPECT_EQ(WeString("0.00001e-99999999999999999999").ToFloat(9.0f), 0.0f);
    EXPECT_EQ(WeString("1e99999999999999999999").ToFloat(9.0f), FLT_MAX);
    EXPECT_EQ(WeString("1e9223372036854775807").ToFloat(9.0f), FLT_MAX);
    EXPECT_EQ(WeString("-9e9223372036854775808").ToFloat(9.0f), -FLT_MAX);
    EXPECT_EQ(WeString("1e-9223372036854775808").ToFloat(9.0f), 0.0f);
    EXPECT_EQ(WeString("0.001e9223372036854775807").ToFloat(9.0f), FLT_MAX);
}

TEST(WeStringAppendFloat, WritesTheShortestFraction)
{
    // At most the requested decimals are written and trailing zeros are dropped, but one
    // fractional digit always stays: 2.0 keeps its .0, and 0.0000004 rounds to 0.0 at six
    // decimals.
    EXPECT_EQ(Float(1.5, 6), "1.5");
    EXPECT_EQ(Float(2.0, 6), "2.0");
    EXPECT_EQ(Float(0.25, 6), "0.25");
    EXPECT_EQ(Float(-0.5, 6), "-0.5");
    EXPECT_EQ(Float(0.0000004, 6), "0.0");
    EXPECT_EQ(Float(0.0, 6), "0.0");
    EXPECT_EQ(Float(123.456, 2), "123.46");
}

TEST(WeStringAppendFloat, CountsDecimalsBelowOneAsOne)
{
    // A decimal count of zero or below acts as one, so 2.25 rounds to 2.3.
    EXPECT_EQ(Float(2.25, 0), "2.3");
    EXPECT_EQ(Float(2.25, -4), "2.3");
}

TEST(WeStringAppendFloat, FormatsNonFiniteValuesSafely)
{
    EXPECT_EQ(Float(NAN, 6), "nan");
    EXPECT_EQ(Float(INFINITY, 6), "inf");
    EXPECT_EQ(Float(-INFINITY, 6), "-inf");
}

TEST(WeStringAppendFloat, KeepsLargeValuesExact)
{
    // Beyond the 64-bit range of the scaled value the digits must still be right.
    EXPECT_EQ(Float(1e13, 6), "10000000000000.0");
    EXPECT_EQ(Float(-123456789012345.5, 6), "-123456789012345.5");
    // 1e300 has 301 integer digits, so with the point and the single 0 the text is 303 bytes long,
    // and the part after the point must be 0.
    const WeString huge = Float(1e300, 6);
    EXPECT_EQ(huge.GetLength(), 303);
    EXPECT_EQ(huge.GetToken('.', 1), "0");
    EXPECT_FLOAT_EQ(WeString(Float(3.0e38, 6)).ToFloat(0.0f), 3.0e38f);
}

TEST(WeStringAppendFloat, RoundTripsThroughToFloat)
{
    // Six decimals are enough for these values to come back as equal floats after formatting and
    // parsing again.
    for (const double value : {0.1, -7.75, 1234.5678, 1e-3, 65535.0})
        EXPECT_FLOAT_EQ(Float(value, 6).ToFloat(0.0f), static_cast<float>(value)) << value;
}

TEST(WeStringAppendInt, WritesDigitsSignsAndPadding)
{
    EXPECT_EQ(Int(-1, 0, 10, true), "-1");
    // Unsigned formatting reads the bits of -1 as 2^32 - 1. Padding zeros go after the sign,
    // digits above 9 are uppercase letters, and INT32_MIN keeps all its digits.
    EXPECT_EQ(Int(-1, 0, 10, false), "4294967295");
    EXPECT_EQ(Int(255, 8, 16, false), "000000FF");
    EXPECT_EQ(Int(7, 3, 10, true), "007");
    EXPECT_EQ(Int(-7, 3, 10, true), "-007");
    EXPECT_EQ(Int(INT32_MIN, 0, 10, true), "-2147483648");
    EXPECT_EQ(Int(35, 0, 36, true), "Z");
    EXPECT_EQ(Int(0, 0, 10, true), "0");
}

TEST(WeStringAppendInt, MarksDigitsOfLargeBases)
{
    // Digits past Z print as '?': 36 in base 40 is the single digit 36, while 41 is 1 * 40 + 1 and
    // prints as 11.
    EXPECT_EQ(Int(36, 0, 40, true), "?");
    EXPECT_EQ(Int(41, 0, 40, true), "11");
}

TEST(WeStringAppendInt, FallsBackToDecimalForBasesBelowTwo)
{
    // Any base below 2, zero and negatives included, formats in decimal.
    EXPECT_EQ(Int(12, 0, 1, true), "12");
    EXPECT_EQ(Int(12, 0, 0, true), "12");
    EXPECT_EQ(Int(12, 0, -3, true), "12");
}

TEST(WeStringLocale, NumbersIgnoreACommaDecimalLocale)
{
    CommaLocale locale;
    if (!locale.active)
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    // Under a comma-decimal locale the point is still the separator both ways, and a comma still
    // ends the number.
    EXPECT_FLOAT_EQ(WeString("1.5").ToFloat(0.0f), 1.5f);
    EXPECT_FLOAT_EQ(WeString("1,5").ToFloat(0.0f), 1.0f);
    EXPECT_EQ(Float(1.5, 6), "1.5");
    EXPECT_EQ(Float(1e13, 6), "10000000000000.0");
    EXPECT_EQ(Int(-1234567, 0, 10, true), "-1234567");
}

TEST(WeStringUtf8, AppendAndDecodeRoundTrip)
{
    for (const uint32_t code : {0x41u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFFu, 0x10000u, 0x10FFFFu})
    {
        WeString s;
        s.AppendChar(code);
        // One byte below 0x80, two below 0x800, three below 0x10000 and four up to 0x10FFFF;
        // decoding and both step functions must agree with this length.
        const int32_t expectedLength = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        EXPECT_EQ(s.GetLength(), expectedLength) << code;
        int32_t position = 0;
        EXPECT_EQ(s.DecodeChar(position), code);
        EXPECT_EQ(position, expectedLength);
        EXPECT_EQ(s.NextCharPos(0), expectedLength);
        EXPECT_EQ(s.PrevCharPos(expectedLength), 0);
    }
}

TEST(WeStringUtf8, DecodesInvalidBytesAsQuestionMarks)
{
    const WeString stray("\x80z");
    int32_t position = 0;
    // A bad byte decodes as '?' and advances one byte, while a sequence cut off by the end of the
    // text advances to the end, from position 1 to 3 here.
    EXPECT_EQ(stray.DecodeChar(position), uint32_t('?'));
    EXPECT_EQ(position, 1);

    const WeString cut("a\xE2\x82");
    position = 1;
    EXPECT_EQ(cut.DecodeChar(position), uint32_t('?'));
    EXPECT_EQ(position, 3);

    const WeString overlong("\xC1\xBF");
    position = 0;
    EXPECT_EQ(overlong.DecodeChar(position), uint32_t('?'));
    EXPECT_EQ(position, 1);
}

// Only a well-formed sequence is a character: each row is a text, whether one starts at 0, and
// the code point.
TEST(WeStringUtf8, OnlyWellFormedSequencesDecodeAsValid)
{
    const struct
    {
        const char* bytes;
        bool valid;
        uint32_t code;
    } cases[] = {
        {"A", true, 0x41},
        {"\xC3\xA9", true, 0xE9},
        {"\xE2\x82\xAC", true, 0x20AC},
        {"\xF4\x8F\xBF\xBF", true, 0x10FFFF},
        {"\x80", false, 0},             // a continuation byte alone
        {"\xC3(", false, 0},            // a lead without its continuation
        {"\xE2\x82", false, 0},         // cut at the end
        {"\xC0\xAF", false, 0},         // overlong
        {"\xE0\x80\xAF", false, 0},     // overlong
        {"\xED\xA0\x80", false, 0},     // a surrogate
        {"\xF4\x90\x80\x80", false, 0}, // past U+10FFFF
        {"\xF8\x88\x80\x80\x80", false, 0},
    };
    for (const auto& c : cases)
    {
        const WeString text(c.bytes);
        int32_t position = 0;
        uint32_t code = 0;
        // Unlike DecodeChar, DecodeValidChar leaves position and code untouched on any malformed
        // sequence, so the caller still stands at the bad byte.
        EXPECT_EQ(text.DecodeValidChar(position, code), c.valid) << c.bytes;
        EXPECT_EQ(position, c.valid ? text.GetLength() : 0) << c.bytes;
        EXPECT_EQ(code, c.code) << c.bytes;
    }
}

TEST(WeStringUtf8, TypableCharactersAreNoControlCodesAndNoSurrogates)
{
    for (const uint32_t code : {0x20u, 0x41u, 0x7Eu, 0x80u, 0xE9u, 0xFFFDu, 0x1F600u, 0x10FFFFu})
        EXPECT_TRUE(WeIsTypableChar(code)) << code;
    for (const uint32_t code : {0x0u, 0x9u, 0xAu, 0x1Fu, 0x7Fu, 0xD800u, 0xDFFFu, 0x110000u})
        EXPECT_FALSE(WeIsTypableChar(code)) << code;
}

TEST(WeStringUtf8, DecodeOutsideTheStringGivesZero)
{
    const WeString s("ab");
    int32_t position = 2;
    // Positions at or past the end, or below zero, decode to 0 without moving.
    EXPECT_EQ(s.DecodeChar(position), 0u);
    EXPECT_EQ(position, 2);
    position = -1;
    EXPECT_EQ(s.DecodeChar(position), 0u);
    EXPECT_EQ(position, -1);
}

TEST(WeStringUtf8, StepsOverMixedText)
{
    WeString s("a");
    s.AppendChar(0xE9).AppendChar(0x20AC).AppendChar(0x1F600) += "z"; // a é € 😀 z
    // Byte starts of a (1 byte), é (2), € (3), the emoji (4) and z (1), with the text ending at
    // 11.
    const int32_t starts[] = {0, 1, 3, 6, 10, 11};
    for (int32_t i = 0; i + 1 < 6; ++i)
    {
        EXPECT_EQ(s.NextCharPos(starts[i]), starts[i + 1]);
        EXPECT_EQ(s.PrevCharPos(starts[i + 1]), starts[i]);
    }
}

TEST(WeStringUtf8, StepsClampToTheString)
{
    const WeString s("ab\xE2\x82");
    // Steps clamp to 0 through the length. A next step from 2 inside the cut sequence lands on the
    // end at 4, and a previous step from 99 only clamps to 4.
    EXPECT_EQ(s.NextCharPos(-3), 0);
    EXPECT_EQ(s.NextCharPos(2), 4);
    EXPECT_EQ(s.NextCharPos(99), 4);
    EXPECT_EQ(s.PrevCharPos(0), 0);
    EXPECT_EQ(s.PrevCharPos(-1), 0);
    EXPECT_EQ(s.PrevCharPos(99), 4);
}

TEST(WeStringUtf8, NextStepsWhereDecodingStops)
{
    for (const WeString& s : {WeString("a\x80\xBF\xC1"
                                       "b"),
                              WeString("\xC0\xC1\xE2\x82\xAC\x9F"), WeString("\xF0\x9F\x98\x80\xC2"),
                              WeString("\xC3\xA9\x85\xE2\x82")})
        for (int32_t at = 0; at < s.GetLength(); ++at)
        {
            // NextCharPos must land exactly where DecodeChar leaves the position, bad bytes
            // included, so both walks visit the same characters.
            int32_t decoded = at;
            s.DecodeChar(decoded);
            EXPECT_EQ(s.NextCharPos(at), decoded) << "at " << at;
        }
}

TEST(WeStringUtf8, PrevStepsBackOverContinuationBytesOnly)
{
    const WeString s("a\x80\xBF\xC1\xC0"
                     "b\xC3\xA9");
    // Backward steps skip continuation bytes (0x80 to 0xBF) to the byte before them. From 3 the
    // stray 80 and BF are passed over down to a at 0, while the lead bytes C1 and C0 each count as
    // one step.
    const std::pair<int32_t, int32_t> steps[] = {{8, 6}, {6, 5}, {5, 4}, {4, 3}, {3, 0}, {2, 0}, {1, 0}};
    for (const auto& [from, to] : steps)
        EXPECT_EQ(s.PrevCharPos(from), to) << "from " << from;
}

TEST(WeStringTokens, SplitsDottedNames)
{
    const WeString key("Config.Main.UI");
    EXPECT_EQ(key.GetToken('.', 0), "Config");
    EXPECT_EQ(key.GetToken('.', 1), "Main");
    EXPECT_EQ(key.GetToken('.', 2), "UI");
    // Out-of-range and negative token indexes give an empty string, and GetTokenFromEnd counts 0
    // as the last field.
    EXPECT_EQ(key.GetToken('.', 3), "");
    EXPECT_EQ(key.GetToken('.', -1), "");
    EXPECT_EQ(key.GetTokenFromEnd('.', 0), "UI");
    EXPECT_EQ(key.GetTokenFromEnd('.', 2), "Config");
    EXPECT_EQ(key.GetTokenFromEnd('.', 3), "");
    EXPECT_EQ(key.CountTokens('.'), 3);
}

TEST(WeStringTokens, CountsEmptyFields)
{
    EXPECT_EQ(WeString("").CountTokens('.'), 0);
    // Empty text has no fields, but every separator starts a new field, so a..b has three fields
    // with an empty middle one and a. ends with an empty one.
    EXPECT_EQ(WeString("a..b").CountTokens('.'), 3);
    EXPECT_EQ(WeString("a..b").GetToken('.', 1), "");
    EXPECT_EQ(WeString("a..b").GetToken('.', 2), "b");
    EXPECT_EQ(WeString("a.").GetTokenFromEnd('.', 0), "");
    EXPECT_EQ(WeString("a b c").CountChar(' '), 2);
}

TEST(WeStringTokens, RemainderAfterTheNthSeparator)
{
    const WeString s("a.b.c");
    // Returns what follows the nth separator: n = 0 gives the whole text, and n past the last
    // separator gives empty.
    EXPECT_EQ(s.GetRemainder('.', 1), "b.c");
    EXPECT_EQ(s.GetRemainder('.', 2), "c");
    EXPECT_EQ(s.GetRemainder('.', 3), "");
    EXPECT_EQ(s.GetRemainder('.', 0), "a.b.c");
}

TEST(WeStringSearch, FindsBytes)
{
    const WeString s("UI.Components.Main");
    EXPECT_EQ(s.Find("Components"), 3);
    EXPECT_EQ(s.Find("Main"), 14);
    EXPECT_EQ(s.Find("main"), -1);
    // The search is byte-wise and case-sensitive, and an empty needle matches at 0 in non-empty
    // text.
    EXPECT_EQ(s.Find(""), 0);
    EXPECT_EQ(WeString("").Find("a"), -1);
}

TEST(WeStringSearch, LowersOnlyAsciiLetters)
{
    EXPECT_EQ(WeString("Textures.UI.Cursor_01").ToLower(), "textures.ui.cursor_01");
    // The bytes of non-ASCII letters are left as they are.
    EXPECT_EQ(WeString("\xC3\x84"
                       "B")
                  .ToLower(),
              "\xC3\x84"
              "b");
}

TEST(WeStringEdit, SubstringClampsBothEnds)
{
    const WeString s("hello");
    // The arguments are start and end, with end exclusive. Both clamp to the string, and an end
    // before the start gives empty.
    EXPECT_EQ(s.Substring(1, 3), "el");
    EXPECT_EQ(s.Substring(-5, 2), "he");
    EXPECT_EQ(s.Substring(3, 99), "lo");
    EXPECT_EQ(s.Substring(10, 20), "");
    EXPECT_EQ(s.Substring(3, 1), "");
    EXPECT_EQ(s.Substring(2, -1), "");
    EXPECT_EQ(s.Substring(0, 5), "hello");
}

TEST(WeStringEdit, InsertClampsTheIndex)
{
    WeString s("ace");
    // The index clamps to 0 through the length, so -3 inserts at the front and 99 at the end; an
    // empty insert changes nothing.
    s.Insert("b", 1);
    EXPECT_EQ(s, "abce");
    s.Insert("<", -3);
    EXPECT_EQ(s, "<abce");
    s.Insert(">", 99);
    EXPECT_EQ(s, "<abce>");
    s.Insert("", 2);
    EXPECT_EQ(s, "<abce>");
}

TEST(WeStringEdit, EraseOutsideTheStringDoesNothing)
{
    WeString s("abc");
    s.Erase(-1);
    s.Erase(3);
    s.Erase(1000);
    EXPECT_EQ(s, "abc");
    s.Erase(1);
    EXPECT_EQ(s, "ac");
    s.Erase(0);
    s.Erase(0);
    EXPECT_TRUE(s.IsEmpty());
    // Erasing the last byte falls back to the shared empty buffer.
    EXPECT_EQ(s.GetData(), WeString().GetData());
}

TEST(WeStringEdit, ResizeKeepsContentAndZeroFills)
{
    WeString s("abcdef");
    s.Resize(3);
    EXPECT_EQ(s, "abc");
    // Growing fills the new bytes with zero and keeps a zero after the last one; negative lengths
    // and lengths past MaxLength leave the string as it is.
    s.Resize(20);
    EXPECT_EQ(s.GetLength(), 20);
    EXPECT_EQ(s.Substring(0, 3), "abc");
    for (int32_t i = 3; i < 20; ++i)
        EXPECT_EQ(s[i], '\0');
    EXPECT_EQ(s.GetData()[20], '\0');
    s.Resize(-1);
    EXPECT_EQ(s.GetLength(), 20);
    s.Resize(WeString::MaxLength + 1);
    EXPECT_EQ(s.GetLength(), 20);
    s.Resize(0);
    EXPECT_EQ(s.GetData(), WeString().GetData());
}

TEST(WeStringEdit, OperationsOnItsOwnBytes)
{
    WeString s("abc");
    // Self-append, self-insert, assigning a pointer into its own buffer and self-assignment must
    // all read the source before the buffer changes.
    s += s;
    EXPECT_EQ(s, "abcabc");
    s.Insert(s, 3);
    EXPECT_EQ(s, "abcabcabcabc");
    s = s.GetData() + 9;
    EXPECT_EQ(s, "abc");
    WeString grown = Repeat('x', 15);
    grown += grown; // crosses a size class while reading itself
    EXPECT_EQ(grown, Repeat('x', 30));
    s = s;
    EXPECT_EQ(s, "abc");
}

TEST(WeStringConcatenation, JoinsStringsAndTexts)
{
    const WeString group("Textures");
    EXPECT_EQ(group + "." + WeString("UI"), "Textures.UI");
    EXPECT_EQ("Config.Main." + group, "Config.Main.Textures");
    WeString withZero("a\0b", 3);
    EXPECT_EQ(withZero.GetLength(), 3);
    EXPECT_EQ((withZero + "c").GetLength(), 1);
}

TEST(WeStringConcatenation, LongResultsAreNotCut)
{
    const WeString half = Repeat('q', 70000);
    // 140000 bytes is more than 16 bits can count, so the joined length must not be truncated.
    const WeString joined = half + half;
    EXPECT_EQ(joined.GetLength(), 140000);
    EXPECT_EQ(joined[139999], 'q');
}

TEST(WeStringGrowth, AppendsAcrossSizeClassesKeepContent)
{
    WeString s;
    std::string expected;
    for (int32_t i = 0; i < 5000; ++i)
    {
        const char c = static_cast<char>('a' + i % 26);
        s += c;
        expected += c;
        // Every single-byte append is checked, so each move into a larger class must copy all the
        // earlier bytes.
        EXPECT_EQ(std::string(s.GetData(), static_cast<size_t>(s.GetLength())), expected) << i;
    }
    EXPECT_EQ(std::string(s.GetData()), expected);
}

TEST(WeStringGrowth, NoWrapAt65536Bytes)
{
    // Going from 65535 to 65536 bytes must not wrap a 16-bit length or index.
    WeString s = Repeat('z', 65535);
    s += '!';
    EXPECT_EQ(s.GetLength(), 65536);
    EXPECT_EQ(s[0], 'z');
    EXPECT_EQ(s[65535], '!');
    for (int32_t i = 0; i < 100000; ++i)
        s += 'y';
    EXPECT_EQ(s.GetLength(), 165536);
    EXPECT_EQ(s[65535], '!');
    EXPECT_EQ(s[165535], 'y');
    EXPECT_EQ(s.GetData()[165536], '\0');
}

TEST(WeStringGrowth, ShrinkingAcrossClassesKeepsContent)
{
    WeString s = Repeat('k', 300000);
    s.Resize(70);
    EXPECT_EQ(s, Repeat('k', 70));
    s.Resize(5);
    EXPECT_EQ(s, "kkkkk");
}

TEST(WeStringValue, CopiesAreIndependentAndMovesEmpty)
{
    WeString a("first");
    WeString b(a);
    b += "!";
    EXPECT_EQ(a, "first");
    // A move leaves the source empty. A null pointer, a null pointer with a length, and a negative
    // length all give an empty string.
    WeString c(std::move(b));
    EXPECT_EQ(c, "first!");
    EXPECT_TRUE(b.IsEmpty()); // NOLINT: the moved-from state is specified
    a = std::move(c);
    EXPECT_EQ(a, "first!");
    a = static_cast<const char*>(nullptr);
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_TRUE(WeString(nullptr, 5).IsEmpty());
    EXPECT_TRUE(WeString("abc", -1).IsEmpty());
}

TEST(WeStringValue, ComparesBytes)
{
    EXPECT_TRUE(WeString("abc") == WeString("abc"));
    EXPECT_FALSE(WeString("abc") == WeString("abd"));
    EXPECT_FALSE(WeString("ab") == "abc");
    EXPECT_TRUE(WeString() == static_cast<const char*>(nullptr));
    EXPECT_TRUE(WeString("ab") < WeString("abc"));
    EXPECT_TRUE(WeString("abc") < WeString("abd"));
    EXPECT_TRUE(WeString("Z") < WeString("a"));
    // Bytes compare as unsigned, so the lead byte 0xC3 sorts after 'a'. A proper prefix sorts
    // first, and indexing outside the string yields 0.
    EXPECT_TRUE(WeString("a") < WeString("\xC3\xA9"));
    EXPECT_FALSE(WeString("abc") < WeString("abc"));
    EXPECT_EQ(WeString("ab")[5], '\0');
    EXPECT_EQ(WeString("ab")[-1], '\0');
}

TEST(WeStringPool, EmptyStringsShareOneBuffer)
{
    const WeString a;
    const WeString b("");
    WeString c("x");
    c.Erase(0);
    EXPECT_EQ(a.GetData(), b.GetData());
    EXPECT_EQ(a.GetData(), c.GetData());
    // Allocating zero bytes returns that same shared buffer, which holds only the zero byte.
    EXPECT_EQ(WeStringPoolAllocate(0), a.GetData());
    EXPECT_EQ(*a.GetData(), '\0');
}

TEST(WeStringPool, SizeClassesHoldTheZeroByte)
{
    // A length n needs n + 1 bytes, so 15 is the last length of class 0, 16 the first of class 1
    // and 63 the last of class 1.
    EXPECT_EQ(WeStringSizeClass(1), 0);
    EXPECT_EQ(WeStringSizeClass(15), 0);
    EXPECT_EQ(WeStringSizeClass(16), 1);
    EXPECT_EQ(WeStringSizeClass(63), 1);
    EXPECT_EQ(WeStringSizeClass(64), 2);
    EXPECT_EQ(WeStringSizeClass(65535), 6);
    EXPECT_EQ(WeStringSizeClass(65536), 7);
    EXPECT_EQ(WeStringSizeClass(131072), 8);
}

TEST(WeStringPool, ReleasedBuffersAreReused)
{
    const char* first = nullptr;
    {
        const WeString s("a text too long to live inline");
        first = s.GetData();
    }
    // The 30-byte text (31 bytes with its zero) went back to class 1's free list. The next class-1
    // string, 32 bytes long, takes that block and leaves one fewer.
    const int32_t spare = WeStringPoolFreeBlocks(1);
    EXPECT_GE(spare, 1);
    const WeString again("another text too long for inline");
    EXPECT_EQ(again.GetData(), first);
    EXPECT_EQ(WeStringPoolFreeBlocks(1), spare - 1);
}

TEST(WeStringPool, ReleasesAfterShutdownAreFreedDirectly)
{
    WeString survivor("still alive at the program's exit");
    // After shutdown the free list is empty, and blocks released later are freed at once instead
    // of kept, so the count stays 0 until startup pools again.
    WeStringPoolShutdown();
    EXPECT_EQ(WeStringPoolFreeBlocks(1), 0);
    survivor = "";
    EXPECT_EQ(WeStringPoolFreeBlocks(1), 0);
    {
        const WeString late("made after shutdown");
    }
    EXPECT_EQ(WeStringPoolFreeBlocks(1), 0);
    WeStringPoolStartup();
    {
        const WeString pooled("pooled again, being long enough");
    }
    EXPECT_EQ(WeStringPoolFreeBlocks(1), 1);
}
