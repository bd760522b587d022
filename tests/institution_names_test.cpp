/*
 * Checks how the institution field of an export line becomes the name of a piece file. Tables of
 * cases drive the steps one at a time: InstitutionName turns a field's bytes, in CP932 or UTF-8,
 * into a usable name; PieceNames gives equal fields one index and numbers names that differ only
 * by case; PiecePath sets the name between the chosen file's stem and its extension. Two further
 * tests feed PieceNames random fields and overlong names and judge the results by rules instead of
 * fixed text. A PieceNames object remembers the fields it was given, so the order of calls decides
 * indexes and numbers.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "conversion/base/errors.h"
#include "conversion/base/path_text.h"
#include "conversion/files/file_io.h"
#include "conversion/pieces/institution_names.h"
#include "conversion/text/utf8_check.h"

namespace tallyport {
namespace {

std::string Repeat(std::string_view text, std::size_t times) {
    std::string repeated;
    for (std::size_t count = 0; count < times; ++count) {
        repeated.append(text);
    }
    return repeated;
}

// Names are written in UTF-8 here and the CP932 bytes of fields spelled out; no hex digit
// follows a hex escape, where it would be read as part of the escape.
const std::string kMizuhoCp932 = "\x82\xdd\x82\xb8\x82\xd9\x8b\xe2\x8d\x73";
// The first character is 83 5C, so its second byte equals an ASCII backslash. Code that looked for
// reserved characters byte by byte would break this name.
const std::string kSonyCp932 = "\x83\x5c\x83\x6a\x81\x5b\x8b\xe2\x8d\x73";
const std::string kOmotesandoCp932 = "\x95\x5c\x8e\x51\x93\xb9";
const std::string kACp932 = "\x82\xa0";  // あ
const std::string kICp932 = "\x82\xa2";  // い
// Held as a std::string so that the collision cases can append " (2)" and " (3)" to it with +.
const std::string kNone = std::string(kNoInstitutionName);

// One row of the name table. utf8_export says how the bytes of field are to be read, while
// expected is UTF-8 in either case. name becomes part of the test's name, so it must be unique in
// the table and made of letters, digits or underscores, as GoogleTest demands.
struct NameCase {
    const char* name;
    std::string field;
    bool utf8_export;
    std::string expected;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

class Names : public ::testing::TestWithParam<NameCase> {};

TEST_P(Names, MakesTheFileName) {
    const NameCase& c = GetParam();
    EXPECT_EQ(InstitutionName(c.field, c.utf8_export), c.expected);
}

// Several rows fix the order of the steps. "CON", 97 spaces and "X" make 101 characters: the cut
// to 100 drops the X, trimming then leaves "CON", and only after that is the device word marked,
// giving "CON_". Bad bytes differ by kind: 85 40 is a well-formed pair without a character and
// gives one mark, while the cut UTF-8 character E3 82 gives one mark per byte. The control
// character row passes its length, 13, because the text holds a zero byte that would otherwise end
// it.
INSTANTIATE_TEST_SUITE_P(
    Fields, Names,
    ::testing::Values(
        NameCase{"QuotedCp932", "\"" + kMizuhoCp932 + "\"", false, "みずほ銀行"},
        NameCase{"BareCp932", kMizuhoCp932, false, "みずほ銀行"},
        NameCase{"TrailByteOfSoIsNoBackslash", "\"" + kSonyCp932 + "\"", false, "ソニー銀行"},
        NameCase{"TrailByteOfHyoIsNoBackslash", kOmotesandoCp932, false, "表参道"},
        NameCase{"LoneBackslashByte", "A\x5cZ", false, "A_Z"},
        NameCase{"FullwidthBackslashStays", "\x81\x5f", false, "＼"},
        NameCase{"HalfWidthKatakana", "\"\xb6\xb0\xc4\xde\"", false, "ｶｰﾄﾞ"},
        NameCase{"ByteThatStartsNoCharacter", "A\x80Z", false, "A_Z"},
        NameCase{"HighSingleBytes", "\xa0\xfd\xfe\xff", false, "____"},
        NameCase{"CodeWithNoCharacterIsOneMark", "A\x85\x40Z", false, "A_Z"},
        NameCase{"LeadByteBeforeNoTrailByte", "\x81!", false, "_!"},
        NameCase{"LeadByteAtTheEnd", "AB\x81", false, "AB_"},
        NameCase{"UserDefinedCharacter", "\xf0\x40", false, "\uE000"},
        NameCase{"Utf8Export", "\"楽天カード\"", true, "楽天カード"},
        NameCase{"Utf8ExportBackslash", "a\\b", true, "a_b"},
        NameCase{"Utf8InvalidByte", "A\xffZ", true, "A_Z"},
        NameCase{"Utf8CutCharacter", "A\xe3\x82", true, "A__"},
        NameCase{"Utf8Surrogate", "\xed\xa0\x80", true, "___"},
        NameCase{"DoubledQuote", "\"A\"\"B\"", false, "A_B"},
        NameCase{"UnclosedQuote", "\"AB", false, "_AB"}, NameCase{"LoneQuote", "\"", false, "_"},
        NameCase{"QuoteInBareField", "A\"B", false, "A_B"},
        NameCase{"ReservedCharacters", R"(a\b/c:d*e?f"g<h>i|j)", false, "a_b_c_d_e_f_g_h_i_j"},
        NameCase{"ControlCharacters", std::string("\"a\0g\x01h\x1fi\x7fj\tk\"", 13), false,
                 "a_g_h_i_j_k"},
        NameCase{"EndsTrimmed", "  .Bank. .  ", false, "Bank"},
        NameCase{"InsideKept", " A . B ", false, "A . B"},
        NameCase{"IdeographicSpaceKept", "\x81\x40X", false, "\u3000X"},
        NameCase{"Empty", "", false, kNone}, NameCase{"EmptyQuoted", "\"\"", false, kNone},
        NameCase{"OnlySpacesAndDots", " . . ", false, kNone},
        NameCase{"QuotedSpacesAndDots", "\" ..\"", true, kNone},
        NameCase{"Device", "CON", false, "CON_"},
        NameCase{"DeviceWithExtension", "nul.txt", false, "nul_.txt"},
        NameCase{"DeviceMixedCase", "Com1", false, "Com1_"},
        NameCase{"DeviceWithTwoExtensions", "lPt9.tar.gz", false, "lPt9_.tar.gz"},
        NameCase{"DeviceAfterTrimming", "\" aux. \"", false, "aux_"},
        NameCase{"DeviceBeforeSpaces", "prn .txt", false, "prn_ .txt"},
        NameCase{"DeviceInUtf8", "\"Aux.csv\"", true, "Aux_.csv"},
        NameCase{"DeviceWithSuperscriptDigit", "lpt³.csv", true, "lpt³_.csv"},
        NameCase{"DeviceWithZero", "COM0", false, "COM0_"},
        NameCase{"LongerWordIsNoDevice", "CONSOLE", false, "CONSOLE"},
        NameCase{"TwoDigitsIsNoDevice", "COM10", false, "COM10"},
        NameCase{"FullwidthIsNoDevice", "\x82\x6d\x82\x74\x82\x6b", false, "ＮＵＬ"},
        NameCase{"DeviceLeftByTheCut", "CON" + std::string(97, ' ') + "X", false, "CON_"},
        NameCase{"LongCp932CutByCharacters", Repeat(kACp932, 150), false, Repeat("あ", 100)},
        NameCase{"LongUtf8CutByCharacters", std::string(99, 'A') + "漢字", true,
                 std::string(99, 'A') + "漢"},
        NameCase{"SpaceAtTheCutTrimmed", Repeat(kACp932, 99) + " " + kICp932 + kICp932, false,
                 Repeat("あ", 99)}),
    [](const auto& info) { return std::string(info.param.name); });

// One row of the collision table: pieces[i] is the index that fields[i] must get, and that index
// points into names. A field seen before repeats its earlier index and adds no name.
struct CollisionCase {
    const char* name;
    std::vector<std::string> fields;
    bool utf8_export;
    std::vector<std::size_t> pieces;
    std::vector<std::string> names;
};

void PrintTo(const CollisionCase& c, std::ostream* out) { *out << c.name; }

class Collisions : public ::testing::TestWithParam<CollisionCase> {};

// The fields go through a single PieceNames in the order listed, since its answers depend on what
// came before. The names are read once at the end, which also shows that later fields did not
// rename earlier pieces.
TEST_P(Collisions, NamesArePiecesInOrderOfFirstAppearance) {
    const CollisionCase& c = GetParam();
    PieceNames names(c.utf8_export);
    std::vector<std::size_t> pieces;
    for (const std::string& field : c.fields) {
        pieces.push_back(names.PieceFor(field));
    }
    EXPECT_EQ(pieces, c.pieces);
    EXPECT_EQ(names.names(), c.names);
}

// Identity comes from the field's content, and names are compared afterwards. A field with or
// without its enclosing quotes is one institution, but "A" followed by 80 and by FD are two that
// both come out as "A_", so the second becomes "A_ (2)". A number already in use is passed over:
// after "a" and "A (2)", the field "A" gets "A (3)". The number counts towards the limit too: 120
// letters are cut to 96, and the four characters of " (2)" bring the name back to 100.
INSTANTIATE_TEST_SUITE_P(
    Institutions, Collisions,
    ::testing::Values(
        CollisionCase{"SameFieldSamePiece", {"A", "B", "A", "B"}, false, {0, 1, 0, 1}, {"A", "B"}},
        CollisionCase{"Case",
                      {"Bank", "BANK", "bank", "Other", "Bank"},
                      false,
                      {0, 1, 2, 3, 0},
                      {"Bank", "BANK (2)", "bank (3)", "Other"}},
        CollisionCase{"FullwidthLetters",
                      {"\x82\x60\x82\x61\x82\x62", "\x82\x81\x82\x82\x82\x83"},
                      false,
                      {0, 1},
                      {"ＡＢＣ", "ａｂｃ (2)"}},
        CollisionCase{"GreekCyrillicAndRomanNumerals",
                      {"\x83\xb6", "\x83\xd6", "\x84\x44", "\x84\x74", "\x87\x54", "\xfa\x40"},
                      false,
                      {0, 1, 2, 3, 4, 5},
                      {"Ω", "ω (2)", "Д", "д (2)", "Ⅰ", "ⅰ (2)"}},
        CollisionCase{"Utf8Latin", {"Café", "CAFÉ"}, true, {0, 1}, {"Café", "CAFÉ (2)"}},
        CollisionCase{"QuotedAndBareAreOneInstitution",
                      {"\"Bank\"", "Bank", "\"Bank\""},
                      false,
                      {0, 0, 0},
                      {"Bank"}},
        CollisionCase{"NumberedNameAlreadyTaken",
                      {"a", "A (2)", "A"},
                      false,
                      {0, 1, 2},
                      {"a", "A (2)", "A (3)"}},
        CollisionCase{"DifferentBytesSameName",
                      {"A\x80", "A\xfd", "con", "CON_"},
                      false,
                      {0, 1, 2, 3},
                      {"A_", "A_ (2)", "con_", "CON_ (2)"}},
        CollisionCase{"NoInstitution",
                      {"\"\"", "", " ", "\".\""},
                      false,
                      {0, 0, 1, 2},
                      {kNone, kNone + " (2)", kNone + " (3)"}},
        // Fields are told apart by every byte, not only by their length and ends.
        CollisionCase{"SameLengthAndEndsApartInTheMiddle",
                      {"ABCDEFGH1JKLMNOPQ", "ABCDEFGH2JKLMNOPQ", "\"Bank of Tokyo, Main Branch\"",
                       "\"Bank of Kyoto, Main Branch\"", "ABCDEFGH1JKLMNOPQ",
                       "\"Bank of Kyoto, Main Branch\""},
                      false,
                      {0, 1, 2, 3, 0, 3},
                      {"ABCDEFGH1JKLMNOPQ", "ABCDEFGH2JKLMNOPQ", "Bank of Tokyo, Main Branch",
                       "Bank of Kyoto, Main Branch"}},
        CollisionCase{"LongNamesStayWithinTheLimit",
                      {std::string(120, 'a'), std::string(120, 'A')},
                      false,
                      {0, 1},
                      {std::string(100, 'a'), std::string(96, 'A') + " (2)"}}),
    [](const auto& info) { return std::string(info.param.name); });

// One row of the path table, with all three texts in UTF-8. institution is a finished name, as
// PieceNames would give it, not a raw field.
struct PathCase {
    const char* name;
    std::string chosen;
    std::string institution;
    std::string expected;
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

class PiecePaths : public ::testing::TestWithParam<PathCase> {};

// Both sides are built with PathFromUtf8 and compared through PathText, so the same conversions
// apply to the result and to the expectation on any system.
TEST_P(PiecePaths, SitsBesideTheChosenName) {
    const PathCase& c = GetParam();
    EXPECT_EQ(PathText(PiecePath(PathFromUtf8(c.chosen), c.institution)),
              PathText(PathFromUtf8(c.expected)));
}

// The name goes before the last dot of the file name: "a.tar.gz" becomes "a.tar_Bank.gz". A dot in
// a folder's name does not count, so "dir.d/export" has no extension and gets ".csv", as does
// "export." with nothing after its dot.
INSTANTIATE_TEST_SUITE_P(
    Chosen, PiecePaths,
    ::testing::Values(PathCase{"InFolder", "out/export.csv", "みずほ銀行",
                               "out/export_みずほ銀行.csv"},
                      PathCase{"NoExtension", "export", "Bank", "export_Bank.csv"},
                      PathCase{"DotInFolderOnly", "dir.d/export", "Bank", "dir.d/export_Bank.csv"},
                      PathCase{"TrailingDot", "export.", "Bank", "export_Bank.csv"},
                      PathCase{"LastExtensionOnly", "a.tar.gz", "Bank", "a.tar_Bank.gz"},
                      PathCase{"JapaneseNames", "収入・支出詳細.TXT", "ソニー銀行",
                               "収入・支出詳細_ソニー銀行.TXT"},
                      PathCase{"Absolute", "/data/x.csv", "Bank (2)", "/data/x_Bank (2).csv"}),
    [](const auto& info) { return std::string(info.param.name); });

// Fields made of pieces the rules treat specially: quotes, spaces, dots, reserved and control
// characters, device words, letters of both cases, CP932 characters (0x5C trail bytes among
// them) and bytes that start no character, in CP932 and in UTF-8.
std::string RandomField(std::mt19937& random) {
    static const std::vector<std::string> kPieces = {
        "\"",       "\"\"",     " ",        ".",        "\\",          "/",    ":",    "*",
        "?",        "<",        ">",        "|",        "\x01",        "\x7f", "CON",  "nul",
        "Com1",     "lpt9",     "aux",      "PRN",      "a",           "A",    "x",    "X",
        "\x81\x5f", "\x80",     "\x81",     "\xa0",     "\xb6",        "\xff", "\xe3", "\x83\x5c",
        "\x95\x5c", "\x85\x40", "\x82\x60", "\x82\x81", "\xe3\x81\x82"};
    // Few pieces often, so that names meet; many to reach the cut.
    std::uniform_int_distribution<std::size_t> few(0, 3);
    // Pieces are one to four bytes long, so a field of this kind can reach 320 bytes.
    std::uniform_int_distribution<std::size_t> many(20, 80);
    // The distribution includes both of its bounds, so the upper one must be the last index;
    // size() itself would read past the end.
    std::uniform_int_distribution<std::size_t> pick(0, kPieces.size() - 1);
    // Half of the fields on average are short. A count of zero is possible and gives an empty
    // field, which must still lead to a name.
    const std::size_t count = random() % 2 == 0 ? few(random) : many(random);
    std::string field;
    for (std::size_t piece = 0; piece < count; ++piece) {
        field += kPieces[pick(random)];
    }
    return field;
}

// Yields one element per character by skipping UTF-8 continuation bytes (10xxxxxx). ASCII keeps
// its value and any other character becomes U+FFFD, which is enough for counting and for finding
// reserved characters, all of them ASCII. The bytes 61 E3 81 82 give two elements, 'a' and U+FFFD.
// The count is right only for well-formed input, so ExpectSafe tests that first.
std::u32string CodePointsOf(const std::string& utf8) {
    std::u32string points;
    for (std::size_t at = 0; at < utf8.size(); ++at) {
        const auto byte = static_cast<unsigned char>(utf8[at]);
        if ((byte & 0xC0) != 0x80) {
            points.push_back(byte < 0x80 ? byte : U'\uFFFD');
        }
    }
    return points;
}

// A device word as Windows reads it: before the first dot, without trailing spaces.
bool StartsWithDeviceWord(std::u32string name) {
    // Without a dot, find returns npos and substr keeps the whole name.
    name = name.substr(0, name.find(U'.'));
    // "prn .txt" is "prn " at this point and must still be recognised as PRN.
    while (!name.empty() && name.back() == U' ') {
        name.pop_back();
    }
    std::string word;
    // Characters beyond ASCII become '?', which occurs in no device word. This keeps the argument
    // of toupper within its permitted range and stops a wide value from being narrowed into a
    // letter.
    for (const char32_t point : name) {
        word.push_back(
            static_cast<char>(point < 0x80 ? std::toupper(static_cast<int>(point)) : '?'));
    }
    // The length test comes first, so word[3] is read only when it exists. It also excludes
    // "COM10", which has five characters, while "COM0" counts as a device.
    const bool numbered = word.size() == 4 &&
                          (word.starts_with("COM") || word.starts_with("LPT")) &&
                          std::isdigit(static_cast<unsigned char>(word[3]));
    return numbered || word == "CON" || word == "PRN" || word == "AUX" || word == "NUL";
}

// The rules a piece name must meet whatever its field was. The ASSERT lines leave this function at
// once, because what follows relies on them: CodePointsOf needs well-formed text, and front() and
// back() need at least one character. They do not end the calling test, which goes on to the next
// name.
void ExpectSafe(const std::string& name) {
    ASSERT_TRUE(IsWellFormedUtf8(name)) << name;
    const std::u32string points = CodePointsOf(name);
    ASSERT_FALSE(points.empty());
    EXPECT_LE(points.size(), kMostPieceNameCodePoints) << name;
    for (const char32_t point : points) {
        EXPECT_TRUE(point >= 0x20 && point != 0x7F &&
                    std::u32string_view(U"\\/:*?\"<>|").find(point) == std::u32string_view::npos)
            << name;
    }
    for (const char32_t end : {points.front(), points.back()}) {
        EXPECT_TRUE(end != U' ' && end != U'.') << name;
    }
    EXPECT_FALSE(StartsWithDeviceWord(points)) << name;
}

// Each encoding gets its own PieceNames, as the encoding is fixed at construction, but the
// generator runs on, so the second round draws new fields. Repeated fields share a piece, so two
// entries of names() that fold alike mean that two institutions would meet in one file.
TEST(PieceNamesOfRandomFields, AreSafeAndUniqueWithoutRegardToCase) {
    // A fixed seed repeats the same fields on every run with one standard library. The
    // distributions may draw differently in another library, so the test must not expect
    // particular names.
    std::mt19937 random(20240615);
    for (const bool utf8_export : {false, true}) {
        PieceNames names(utf8_export);
        for (int line = 0; line < 3000; ++line) {
            names.PieceFor(RandomField(random));
        }
        std::set<std::string> folded;
        for (const std::string& name : names.names()) {
            ExpectSafe(name);
            EXPECT_TRUE(folded.insert(FoldedName(name)).second) << name;
        }
    }
}

// Institutions with long names (a card's full product name, say): each piece's whole file name
// keeps to the system's 255 (bytes on Linux, where a Japanese character takes three), the names
// cut whole characters at a time stay apart, and a short name is left as it is.
TEST(PieceNamesForLongInstitutions, FitTheSystemsLimitAndStayApart) {
    const auto repeated = [](std::string_view text, int times) {
        std::string all;
        for (int count = 0; count < times; ++count) {
            all += text;
        }
        return all;
    };
    // 95 characters of three bytes are 285 bytes, over the limit of 255 before any prefix or
    // extension is added.
    const std::string long_name = repeated("\xe6\x9d\xb1", 95);  // 東, 95 times
    struct Case {
        std::string chosen;
        std::vector<std::string> fields;
    };
    // In the first case "家計簿_" and ".csv" take 14 bytes in UTF-8, which leaves 241, or 80 whole
    // characters. The first two fields differ only at the 96th, so they are equal once cut and
    // need a number to stay apart. In the second case the long stem takes 155 bytes and leaves 100
    // for the name.
    const Case cases[] = {
        {"/tmp/家計簿.csv", {long_name + "A", long_name + "B", "楽天銀行"}},
        {"/tmp/" + repeated("x", 150) + ".csv", {long_name, long_name + "1", long_name + "2"}},
        // The same name but for case, which Windows would take for one file.
        {"/tmp/k.csv", {long_name + "abc", long_name + "ABC"}},
    };
    for (const Case& c : cases) {
        const std::filesystem::path chosen = PathFromUtf8(c.chosen);
        // The room is worked out from the chosen path, so the same path has to be given to
        // PiecePath below; another stem or extension would make the limit wrong.
        PieceNames names(true, PieceNameRoom(chosen));
        std::set<std::string> folded;
        for (const std::string& field : c.fields) {
            names.PieceFor(field);
        }
        // The fields of a case all differ, so there must be one name per field, in the same order.
        // The loop below depends on this when it uses one index for both lists.
        ASSERT_EQ(names.names().size(), c.fields.size()) << c.chosen;
        for (std::size_t piece = 0; piece < c.fields.size(); ++piece) {
            const std::filesystem::path path = PiecePath(chosen, names.names()[piece]);
            // native() counts in the system's own units: bytes on Linux and UTF-16 units on
            // Windows. Only the file name is measured, without its folder.
            EXPECT_LE(path.filename().native().size(), 255u) << PathText(path);
            EXPECT_TRUE(folded.insert(FoldedName(names.names()[piece])).second)
                << "two pieces named " << names.names()[piece];
            if (c.fields[piece] == "楽天銀行") {
                EXPECT_EQ(names.names()[piece], "楽天銀行");
            }
        }
    }
}

}  // namespace
}  // namespace tallyport
