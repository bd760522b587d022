// An export dealt into one file per institution, by the converter's streaming pass and by the
// window's line lists through the one dealer: every converted line lands once, in its
// institution's piece, after the header; both roads give the same outcome for the same file; and
// either every piece is saved or none.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "conversion/base/errors.h"
#include "conversion/base/path_text.h"
#include "conversion/compose/file_conversion.h"
#include "conversion/compose/line_files.h"
#include "conversion/compose/piece_files.h"
#include "conversion/csv/lines.h"
#include "conversion/files/file_io.h"
#include "conversion/pieces/institution_dealer.h"
#include "conversion/roads/export_conversion.h"
#include "tests/file_test_support.h"
#include "tests/test_support.h"

namespace tallyport {
namespace {

const std::string& kHeader = testing::kMoneyForwardHeader10;

// Ten institutions as their fields stand in the lines (CP932), and the names of their pieces.
const std::vector<std::pair<std::string, std::string>> kInstitutions = {
    {"\"\x8a\x79\x93\x56\x83\x4a\x81\x5b\x83\x68\"", "楽天カード"},
    {"\"\x82\xdd\x82\xb8\x82\xd9\x8b\xe2\x8d\x73\"", "みずほ銀行"},
    {"\"\x83\x5c\x83\x6e\x81\x5b\x83\x7b\x83\x93\x83\x4e\"", "ソハーボンク"},
    {"\"\x95\x5c\x8e\xa6\"", "表示"},
    {"\"Bank, A\"", "Bank, A"},
    {"\"bank, a\"", "bank, a (2)"},
    {"\"a/b:c\"", "a_b_c"},
    {"\"CON\"", "CON_"},
    {"\"\"", "金融機関なし"},
    {"Suica", "Suica"},
};

std::string Row(int index, const std::string& institution) {
    const int amount = index % 3 == 0 ? -(index * 100) : index * 10;
    return "\"1\",\"2024/05/01\",\"x" + std::to_string(index) + "\",\"" + std::to_string(amount) +
           "\"," + institution + ",\"a\",\"b\",\"\",\"0\",\"id" + std::to_string(index) + "\"";
}

std::string TenInstitutionExport() {
    std::string text = kHeader + "\r\n";
    for (int index = 0; index < 200; ++index) {
        text += Row(index, kInstitutions[(index * 7) % kInstitutions.size()].first) + "\r\n";
    }
    return text;
}

std::vector<std::string> LinesOf(const std::string& text) {
    const LineList lines = LineList::FromText(text);
    std::vector<std::string> result;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        result.emplace_back(lines[index]);
    }
    return result;
}

class InstitutionSplitTest : public testing::FileTest {
  protected:
    std::string PieceText(const std::string& name) const {
        return Read(Path("家計簿_" + name + ".csv"));
    }

    // Every piece holds the converted header and exactly its institution's converted lines, in
    // the export's order; together they hold every line once.
    void CheckPieces(const std::string& export_text) {
        const ConversionResult converted = ConvertExport(LineList::FromText(export_text));
        std::map<std::string, std::vector<std::string>> expected;
        const std::vector<std::string> input = LinesOf(export_text);
        for (std::size_t index = 1; index < input.size(); ++index) {
            const std::string field(SplitFields(input[index])[4]);
            for (const auto& [bytes, name] : kInstitutions) {
                if (bytes == field) {
                    expected[name].push_back(converted.lines[index]);
                }
            }
        }
        ASSERT_EQ(expected.size(), kInstitutions.size());
        std::size_t lines = 0;
        for (const auto& [name, piece_lines] : expected) {
            const std::vector<std::string> piece = LinesOf(PieceText(name));
            ASSERT_FALSE(piece.empty()) << name;
            EXPECT_EQ(piece.front(), converted.lines[0]) << name;
            EXPECT_EQ(std::vector<std::string>(piece.begin() + 1, piece.end()), piece_lines)
                << name;
            lines += piece.size() - 1;
        }
        EXPECT_EQ(lines, input.size() - 1);
        EXPECT_EQ(FolderEntries().size(), kInstitutions.size() + 1) << "pieces and the input";
    }
};

TEST_F(InstitutionSplitTest, TheConverterDealsEveryLineIntoItsInstitutionsPiece) {
    Write(Path("export.csv"), TenInstitutionExport());
    const InstitutionConversion split =
        ConvertExportFileByInstitution(Path("export.csv"), Path("家計簿.csv"));
    ASSERT_EQ(split.outcome, FileConversion::kConverted);
    ASSERT_EQ(split.pieces.size(), kInstitutions.size());
    // In order of first appearance.
    for (std::size_t piece = 0; piece < split.pieces.size(); ++piece) {
        EXPECT_EQ(split.pieces[piece],
                  Path("家計簿_" + kInstitutions[(piece * 7) % 10].second + ".csv"));
    }
    CheckPieces(TenInstitutionExport());
}

// What a road came to for one file: its outcome, or its failure and the line it names.
struct DealtResult {
    std::string outcome;
    std::uint64_t line_number = 0;
    std::vector<std::filesystem::path> pieces;

    bool operator==(const DealtResult&) const = default;
};

void PrintTo(const DealtResult& result, std::ostream* out) {
    *out << result.outcome << " (line " << result.line_number << ", " << result.pieces.size()
         << " pieces)";
}

std::string OutcomeName(FileConversion outcome) {
    switch (outcome) {
        case FileConversion::kConverted:
            return "converted";
        case FileConversion::kNotAnExport:
            return "not an export";
        case FileConversion::kTooManyInstitutions:
            return "too many institutions";
        case FileConversion::kNoTransactions:
            return "no transactions";
        case FileConversion::kNothingNew:
            return "nothing new";
    }
    return "?";
}

template <typename Road>
DealtResult Outcome(const Road& road) {
    try {
        return road();
    } catch (const ConversionError& failure) {
        return {failure.message(), failure.line_number(), {}};
    }
}

// The command line's road: the stream, dealt as it converts.
DealtResult StreamRoad(const std::filesystem::path& input, const std::filesystem::path& chosen) {
    return Outcome([&] {
        InstitutionConversion dealt = ConvertExportFileByInstitution(input, chosen);
        return DealtResult{OutcomeName(dealt.outcome), 0, std::move(dealt.pieces)};
    });
}

// The window's road, step by step as the window takes it: the file converted and checked before
// the save dialog, then dealt when the user picks one file per institution.
DealtResult WindowRoad(const std::filesystem::path& input, const std::filesystem::path& chosen) {
    return Outcome([&] {
        const ConversionResult converted = ConvertExport(LoadLines(input));
        if (!converted.IsExport()) {
            return DealtResult{OutcomeName(FileConversion::kNotAnExport), 0, {}};
        }
        PieceFiles dealer(chosen);
        DealConvertedExport(converted, dealer);
        if (dealer.too_many()) {
            return DealtResult{OutcomeName(FileConversion::kTooManyInstitutions), 0, {}};
        }
        if (dealer.paths().empty()) {
            return DealtResult{OutcomeName(FileConversion::kNoTransactions), 0, {}};
        }
        dealer.Commit();
        return DealtResult{OutcomeName(FileConversion::kConverted), 0, dealer.paths()};
    });
}

TEST_F(InstitutionSplitTest, TheWindowsRoadSavesTheSameBytes) {
    Write(Path("export.csv"), TenInstitutionExport());
    const DealtResult by_window = WindowRoad(Path("export.csv"), Path("家計簿.csv"));
    ASSERT_EQ(by_window.outcome, "converted");
    CheckPieces(TenInstitutionExport());
    std::vector<std::string> window_pieces;
    for (const std::filesystem::path& piece : by_window.pieces) {
        window_pieces.push_back(Read(piece));
        std::filesystem::remove(piece);
    }
    // The command line's road must write every piece again, by itself.
    const DealtResult by_stream = StreamRoad(Path("export.csv"), Path("家計簿.csv"));
    ASSERT_EQ(by_stream, by_window);
    for (std::size_t piece = 0; piece < by_stream.pieces.size(); ++piece) {
        EXPECT_EQ(Read(by_stream.pieces[piece]), window_pieces[piece])
            << PathText(by_stream.pieces[piece]);
    }
}

// Files that go wrong in more than one way: both roads name the same first fault. Precedence: the
// first line that fails (its amount, or too short to name its institution), then a file that is
// not an export, then too many institutions.
struct BothRoadsCase {
    const char* name;
    std::vector<std::string> lines;  // after the header
    std::string outcome;
    std::uint64_t line_number;
};

void PrintTo(const BothRoadsCase& c, std::ostream* out) { *out << c.name; }

class BothRoads : public InstitutionSplitTest,
                  public ::testing::WithParamInterface<BothRoadsCase> {};

std::vector<std::string> ManyInstitutions(std::size_t count) {
    std::vector<std::string> lines;
    for (std::size_t index = 0; index < count; ++index) {
        lines.push_back(Row(1, "\"bank " + std::to_string(index) + "\""));
    }
    return lines;
}

std::vector<std::string> Then(std::vector<std::string> lines, const std::string& line) {
    lines.push_back(line);
    return lines;
}

TEST_P(BothRoads, GiveTheSameOutcome) {
    std::string text = kHeader + "\r\n";
    for (const std::string& line : GetParam().lines) {
        text += line + "\r\n";
    }
    Write(Path("export.csv"), text);
    const DealtResult by_stream = StreamRoad(Path("export.csv"), Path("家計簿.csv"));
    EXPECT_EQ(by_stream.outcome, GetParam().outcome);
    EXPECT_EQ(by_stream.line_number, GetParam().line_number);
    for (const std::filesystem::path& piece : by_stream.pieces) {
        std::filesystem::remove(piece);
    }
    EXPECT_EQ(WindowRoad(Path("export.csv"), Path("家計簿.csv")), by_stream);
}

const std::string kFourFields = "\"1\",\"2024/05/01\",\"x\",\"-5\"";
const std::string kBadAmount =
    "\"1\",\"2024/05/01\",\"x\",\"1.5\",\"bank\",\"a\",\"b\",\"\",\"0\",\"id\"";

INSTANTIATE_TEST_SUITE_P(
    Cases, BothRoads,
    ::testing::Values(
        BothRoadsCase{"Dealt", {Row(1, "\"a\""), Row(2, "\"b\"")}, "converted", 0},
        BothRoadsCase{"FourFieldsInTheMiddle",
                      {Row(1, "\"a\""), kFourFields, Row(2, "\"b\"")},
                      "List index (4) out of bounds",
                      3},
        BothRoadsCase{
            "TooManyThenFourFields",
            Then(Then(ManyInstitutions(kMostInstitutions + 1), kFourFields), Row(1, "\"a\"")),
            "List index (4) out of bounds", kMostInstitutions + 3},
        BothRoadsCase{"TooManyThenNotAnExport",
                      Then(ManyInstitutions(kMostInstitutions + 1), "a,b,c,1,e"), "not an export",
                      0},
        BothRoadsCase{"TooMany", ManyInstitutions(kMostInstitutions + 1), "too many institutions",
                      0},
        BothRoadsCase{"ExactlyTheMost", ManyInstitutions(kMostInstitutions), "converted", 0},
        // Lines that hold no data are dealt to no institution, and still counted.
        BothRoadsCase{"LinesHoldingNoDataLeftOut",
                      {Row(1, "\"a\""), "", ",,,,,,,,,", Row(2, "\"b\""),
                       "\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\""},
                      "converted",
                      0},
        BothRoadsCase{"FourFieldsAfterLinesLeftOut",
                      {Row(1, "\"a\""), "", ",,,,", kFourFields, Row(2, "\"b\"")},
                      "List index (4) out of bounds",
                      5},
        BothRoadsCase{"OnlyLinesHoldingNoData", {"", ",,,,,,,,,"}, "no transactions", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The window converts and checks a file before it asks where and how to save it, so a file that
// fails that check is reported as the plain save sees it; the command line, told to deal, names
// the first line that stops the dealing. Neither writes anything.
TEST_F(InstitutionSplitTest, TheWindowReportsThePlainSavesFaultBeforeAsking) {
    const struct {
        std::string text;
        DealtResult by_stream;
        DealtResult by_window;
    } cases[] = {
        {kHeader + "\r\n" + kFourFields + "\r\n" + kBadAmount + "\r\n",
         {"List index (4) out of bounds", 2, {}},
         {"\"1.5\" is an invalid integer", 3, {}}},
        {kHeader + "\r\n" + Row(1, "\"a\"") + "\r\n" + kFourFields + "\r\n",
         {"List index (4) out of bounds", 3, {}},
         {"not an export", 0, {}}},
    };
    for (const auto& c : cases) {
        Write(Path("export.csv"), c.text);
        EXPECT_EQ(StreamRoad(Path("export.csv"), Path("家計簿.csv")), c.by_stream);
        EXPECT_EQ(WindowRoad(Path("export.csv"), Path("家計簿.csv")), c.by_window);
        EXPECT_EQ(FolderEntries(), std::vector<std::string>{"export.csv"});
    }
}

// A UTF-8 export (as a spreadsheet saves it) gains its byte-order mark in every piece, and its
// institutions are read as UTF-8.
TEST_F(InstitutionSplitTest, AUtf8ExportsPiecesEachStartWithTheMark) {
    Write(Path("export.csv"),
          "日付,金額,x,金額（円）,保有金融機関\r\n1,2,3,-5,楽天銀行\r\n1,2,3,7,\"ソニー銀行\"\r\n"
          "1,2,3,8,楽天銀行,a,b,c,d\r\n");
    const InstitutionConversion split =
        ConvertExportFileByInstitution(Path("export.csv"), Path("家計簿.csv"));
    ASSERT_EQ(split.outcome, FileConversion::kConverted);
    EXPECT_EQ(PieceText("楽天銀行"),
              "\xEF\xBB\xBF日付,金額,x,金額（円）,保有金融機関,\"Income\",\"Outgo\"\r\n"
              "1,2,3,-5,楽天銀行,\"\",\"5\"\r\n1,2,3,8,楽天銀行,a,b,c,d,\"8\",\"\"\r\n");
    EXPECT_EQ(PieceText("ソニー銀行"),
              "\xEF\xBB\xBF日付,金額,x,金額（円）,保有金融機関,\"Income\",\"Outgo\"\r\n"
              "1,2,3,7,\"ソニー銀行\",\"7\",\"\"\r\n");
}

// Whatever stops the split, every file that was there keeps its bytes and nothing is added.
struct AllOrNothingCase {
    const char* name;
    std::string last_line;
    std::string failure;  // the message, or empty for a refusal
    std::uint64_t line_number;
};

void PrintTo(const AllOrNothingCase& c, std::ostream* out) { *out << c.name; }

class AllOrNothing : public InstitutionSplitTest,
                     public ::testing::WithParamInterface<AllOrNothingCase> {};

TEST_P(AllOrNothing, LeavesEveryFileAsItWas) {
    const std::string text = TenInstitutionExport() + GetParam().last_line + "\r\n";
    Write(Path("export.csv"), text);
    Write(Path("家計簿_楽天カード.csv"), "last month's piece\r\n");
    const std::vector<std::string> before = FolderEntries();
    std::string failure;
    std::uint64_t line_number = 0;
    try {
        const InstitutionConversion split =
            ConvertExportFileByInstitution(Path("export.csv"), Path("家計簿.csv"));
        EXPECT_EQ(split.outcome, FileConversion::kNotAnExport);
    } catch (const ConversionError& error) {
        failure = error.message();
        line_number = error.line_number();
    }
    EXPECT_EQ(failure, GetParam().failure);
    EXPECT_EQ(line_number, GetParam().line_number);
    EXPECT_EQ(FolderEntries(), before);
    EXPECT_EQ(Read(Path("家計簿_楽天カード.csv")), "last month's piece\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AllOrNothing,
    ::testing::Values(
        AllOrNothingCase{"BadAmountOnTheLastLine",
                         "\"1\",\"2\",\"3\",\"1.5\",\"x\",\"a\",\"b\",\"\",\"0\",\"id\"",
                         "\"1.5\" is an invalid integer", 202},
        AllOrNothingCase{"LastLineNotAnExport", "\"1\",\"2\",\"3\",\"4\",\"5\"", "", 0},
        AllOrNothingCase{"LastLineNamesNoInstitution", "\"1\",\"2\",\"3\",\"4\"",
                         "List index (4) out of bounds", 202}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstitutionSplitTest, APieceThatCannotBeSavedKeepsEveryOtherFile) {
    Write(Path("export.csv"), TenInstitutionExport());
    Write(Path("家計簿_楽天カード.csv"), "last month's piece\r\n");
    std::filesystem::create_directory(Path("家計簿_表示.csv"));
    const std::vector<std::string> before = FolderEntries();
    EXPECT_EQ(FailureOf([this] {
                  ConvertExportFileByInstitution(Path("export.csv"), Path("家計簿.csv"));
              }),
              "Unable to create file \"" + PathTextOf("家計簿_表示.csv") + "\"");
    EXPECT_EQ(FolderEntries(), before);
    EXPECT_EQ(Read(Path("家計簿_楽天カード.csv")), "last month's piece\r\n");
}

TEST_F(InstitutionSplitTest, MoreInstitutionsThanFilesAreRefused) {
    std::string text = kHeader + "\r\n";
    for (const std::string& line : ManyInstitutions(kMostInstitutions + 1)) {
        text += line + "\r\n";
    }
    Write(Path("export.csv"), text);
    EXPECT_EQ(ConvertExportFileByInstitution(Path("export.csv"), Path("家計簿.csv")).outcome,
              FileConversion::kTooManyInstitutions);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"export.csv"});
}

}  // namespace
}  // namespace tallyport
