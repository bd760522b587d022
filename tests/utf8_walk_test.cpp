// The UTF-8 walker the institutions' names and the statements' text share: where a well-formed
// character ends, held to the check (IsWellFormedUtf8) byte by byte, what each code point is
// written as and read back as, and how stray bytes are replaced.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "conversion/text/utf8_check.h"
#include "conversion/text/utf8_walk.h"

namespace tallyport {
namespace {

// The shortest start of bytes (up to a character's four) that the check finds well-formed: the
// character there, or 0 when none starts there.
std::size_t ShortestWellFormedStart(std::string_view bytes) {
    for (std::size_t size = 1; size <= 4 && size <= bytes.size(); ++size) {
        if (IsWellFormedUtf8(bytes.substr(0, size))) {
            return size;
        }
    }
    return 0;
}

struct CharacterCase {
    const char* name;
    std::string bytes;
    // The size of the well-formed character at the start, 0 for none.
    std::size_t size;
};

void PrintTo(const CharacterCase& c, std::ostream* out) { *out << c.name; }

class Characters : public ::testing::TestWithParam<CharacterCase> {};

TEST_P(Characters, EndWhereTheCheckSaysAndStrayBytesStartNone) {
    const CharacterCase& c = GetParam();
    EXPECT_EQ(WellFormedCharacterSize(c.bytes, 0), c.size);
    EXPECT_EQ(ShortestWellFormedStart(c.bytes), c.size);
    // The same after other text: the walk measures from where it stands, not from the start.
    EXPECT_EQ(WellFormedCharacterSize("ab" + c.bytes, 2), c.size);
    // Nor past the end of what it is given, as a cell viewed in its line, though bytes that
    // would end a character follow there.
    const std::string line = c.bytes + "\x80\x80\x80";
    EXPECT_EQ(WellFormedCharacterSize(std::string_view(line).substr(0, c.bytes.size()), 0), c.size);
    if (c.size != 0) {
        EXPECT_EQ(CharacterSizeOfLead(static_cast<unsigned char>(c.bytes[0])), c.size);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, Characters,
    ::testing::Values(
        CharacterCase{"Ascii", "A\x80", 1}, CharacterCase{"Nul", std::string("\0\x80", 2), 1},
        CharacterCase{"TwoBytes", "\xC3\xA9", 2}, CharacterCase{"ThreeBytes", "\xE6\xA5\xBD", 3},
        CharacterCase{"FourBytes", "\xF0\x9F\x8D\xA3", 4},
        CharacterCase{"LastCodePoint", "\xF4\x8F\xBF\xBF", 4},
        CharacterCase{"AboveLastCodePoint", "\xF4\x90\x80\x80", 0},
        CharacterCase{"LeadAboveF4", "\xF5\x80\x80\x80", 0}, CharacterCase{"ByteFF", "\xFF", 0},
        CharacterCase{"StrayContinuation", "\x80\x80", 0},
        CharacterCase{"StrayLastContinuation", "\xBF", 0},
        CharacterCase{"OverlongTwoBytes", "\xC0\xAF", 0},
        CharacterCase{"OverlongTwoBytesC1", "\xC1\xBF", 0},
        CharacterCase{"FirstTwoBytes", "\xC2\x80", 2},
        CharacterCase{"OverlongThreeBytes", "\xE0\x9F\xBF", 0},
        CharacterCase{"FirstThreeBytes", "\xE0\xA0\x80", 3},
        CharacterCase{"OverlongFourBytes", "\xF0\x8F\xBF\xBF", 0},
        CharacterCase{"FirstFourBytes", "\xF0\x90\x80\x80", 4},
        CharacterCase{"Surrogate", "\xED\xA0\x80", 0},
        CharacterCase{"LastSurrogate", "\xED\xBF\xBF", 0},
        CharacterCase{"BeforeTheSurrogates", "\xED\x9F\xBF", 3},
        CharacterCase{"AfterTheSurrogates", "\xEE\x80\x80", 3},
        CharacterCase{"CutShort", "\xE6\xA5", 0}, CharacterCase{"LeadAlone", "\xC3", 0},
        CharacterCase{"FourBytesCutShort", "\xF0\x9F\x8D", 0},
        CharacterCase{"BrokenByAscii", "\xE6\x41\xBD", 0},
        CharacterCase{"BrokenAtTheLastByte", "\xF0\x9F\x8D\x41", 0},
        CharacterCase{"BrokenByALead", "\xE6\xE6\xA5\xBD", 0},
        CharacterCase{"Cp932Bytes", "\x82\xA0", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Every lead and second byte, before the ends a third and fourth byte give.
TEST(WellFormedCharacterSize, IsTheShortestStartTheCheckTakesForEveryTwoBytes) {
    const std::vector<std::string> tails = {"",         "A",        "\xC0",    "\x80",
                                            "\x80\x41", "\x80\x80", "\xBF\xBF"};
    for (int lead = 0; lead < 256; ++lead) {
        for (int second = 0; second < 256; ++second) {
            for (const std::string& tail : tails) {
                const std::string bytes =
                    std::string{static_cast<char>(lead), static_cast<char>(second)} + tail;
                ASSERT_EQ(WellFormedCharacterSize(bytes, 0), ShortestWellFormedStart(bytes))
                    << lead << " " << second << " +" << tail.size();
            }
        }
    }
}

TEST(CodePoints, EachIsWrittenAsOneWellFormedCharacterAndReadBack) {
    std::string all;
    std::size_t units = 0;
    std::string bytes;
    for (char32_t point = 0; point <= 0x10FFFF; ++point) {
        if (point >= 0xD800 && point <= 0xDFFF) {
            continue;
        }
        const auto number = static_cast<std::uint32_t>(point);
        bytes.clear();
        AppendCodePoint(point, bytes);
        ASSERT_TRUE(IsWellFormedUtf8(bytes)) << number;
        ASSERT_EQ(WellFormedCharacterSize(bytes, 0), bytes.size()) << number;
        ASSERT_EQ(CharacterSizeOfLead(static_cast<unsigned char>(bytes[0])), bytes.size())
            << number;
        ASSERT_EQ(static_cast<std::uint32_t>(CodePointOf(bytes)), number);
        all.append(bytes);
        units += point > 0xFFFF ? 2 : 1;
    }
    // As UTF-16 holds them: two units for each character above U+FFFF.
    EXPECT_EQ(Utf16Units(all), units);
}

std::string Replaced(std::string text, std::string_view replacement) {
    const std::string_view kMark = "\xEF\xBF\xBD";
    for (std::size_t at = text.find(kMark); at != std::string::npos;
         at = text.find(kMark, at + replacement.size())) {
        text.replace(at, kMark.size(), replacement);
    }
    return text;
}

TEST(AppendWellFormedUtf8, KeepsWholeCharactersAndReplacesEachBadByte) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"楽天銀行", "楽天銀行"},
        {"\xF0\x9F\x8D\xA3", "\xF0\x9F\x8D\xA3"},
        {"", ""},
        {"a\xE6\xA5z", "a\xEF\xBF\xBD\xEF\xBF\xBDz"},              // a character cut short
        {"ab\xE6\xA5", "ab\xEF\xBF\xBD\xEF\xBF\xBD"},              // at the end
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
        {"\x82\xa0", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // CP932 bytes in a UTF-8 export
        {"\x80楽天\xFF銀行", "\xEF\xBF\xBD楽天\xEF\xBF\xBD銀行"},  // whole runs between
    };
    for (const std::string_view replacement : {"\xEF\xBF\xBD", "_"}) {
        for (const auto& [bytes, text] : cases) {
            // Appended after what out holds.
            std::string out = "x";
            AppendWellFormedUtf8(bytes, replacement, out);
            ASSERT_TRUE(out.starts_with('x')) << bytes;
            EXPECT_EQ(out.substr(1), Replaced(text, replacement)) << bytes;
            EXPECT_TRUE(IsWellFormedUtf8(out));
        }
    }
}

}  // namespace
}  // namespace tallyport
