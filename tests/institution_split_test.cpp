// An export dealt into one file per institution, by the converter's streaming pass and by the
// window's line lists: every converted line lands once, in its institution's piece, after the
// header; and either every piece is saved or none.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "conversion/csv/lines.h"
#include "conversion/errors.h"
#include "conversion/file_conversion.h"
#include "conversion/files/file_io.h"
#include "conversion/line_files.h"
#include "conversion/pieces/institution_split.h"
#include "conversion/roads/export_conversion.h"
#include "conversion/text/path_text.h"
#include "tests/file_test_support.h"

namespace tallyport {
namespace {

// The header as Money Forward writes it, in CP932: "計算対象","日付",…,"振替","ID".
const std::string kHeader =
    "\"\x8c\x76\x8e\x5a\x91\xce\x8f\xdb\",\"\x93\xfa\x95\x74\",\"\x93\xe0\x97\x65\","
    "\"\x8b\xe0\x8a\x7a\x81\x69\x89\x7e\x81\x6a\",\"\x95\xdb\x97\x4c\x8b\xe0\x97\x5a\x8b\x40\x8a"
    "\xd6\",\"\x91\xe5\x8d\x80\x96\xda\",\"\x92\x86\x8d\x80\x96\xda\",\"\x83\x81\x83\x82\","
    "\"\x90\x55\x91\xd6\",\"ID\"";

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

// Builds one export line around an institution field, which is inserted as it stands, with its own
// quotes if it has any, and becomes the fifth field. Every third amount is zero or negative: index
// 3 gives -300 and index 4 gives 40, so both income and outgo occur. The index in "x3" and "id3"
// makes the lines distinct, so a lost, repeated or misplaced line shows up.
std::string Row(int index, const std::string& institution) {
    const int amount = index % 3 == 0 ? -(index * 100) : index * 10;
    return "\"1\",\"2024/05/01\",\"x" + std::to_string(index) + "\",\"" + std::to_string(amount) +
           "\"," + institution + ",\"a\",\"b\",\"\",\"0\",\"id" + std::to_string(index) + "\"";
}

// Steps of 7 through ten institutions visit them in the order 0, 7, 4, 1, 8, 5, 2, 9, 6, 3 and
// then start again, because 7 and 10 share no factor. Neighbouring lines thus belong to different
// pieces, and each institution gets 20 of the 200 lines.
std::string TenInstitutionExport() {
    std::string text = kHeader + "\r\n";
    for (int index = 0; index < 200; ++index) {
        text += Row(index, kInstitutions[(index * 7) % kInstitutions.size()].first) + "\r\n";
    }
    return text;
}

// Copies the lines into strings of their own, so the result does not depend on the local LineList,
// which ends with this function.
std::vector<std::string> LinesOf(const std::string& text) {
    const LineList lines = LineList::FromText(text);
    std::vector<std::string> result;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        result.emplace_back(lines[index]);
    }
    return result;
}

// Shared by the tests of both ways of splitting. PieceText and CheckPieces assume that the chosen
// output was "家計簿.csv" in the test's folder.
class InstitutionSplitTest : public testing::FileTest {
  protected:
    std::string PieceText(const std::string& name) const {
        return Read(Path("家計簿_" + name + ".csv"));
    }

    // Every piece holds the converted header and exactly its institution's converted lines, in
    // the export's order; together they hold every line once.
    void CheckPieces(const std::string& export_text) {
        // The expectation comes from converting the export as a whole, without any split. Line
        // numbers tie the two together: converted.lines[index] is the converted form of
        // input[index], and index 0 is the header.
        const ConversionResult converted = ConvertExport(LineList::FromText(export_text));
        std::map<std::string, std::vector<std::string>> expected;
        const std::vector<std::string> input = LinesOf(export_text);
        for (std::size_t index = 1; index < input.size(); ++index) {
            // The field is copied out because the result of SplitFields is a temporary that is
            // gone after this statement.
            const std::string field(SplitFields(input[index])[4]);
            for (const auto& [bytes, name] : kInstitutions) {
                // Raw bytes are compared, quotes included, so the keys in kInstitutions must be
                // written just as Row puts them into the line.
                if (bytes == field) {
                    expected[name].push_back(converted.lines[index]);
                }
            }
        }
        // Without this, an institution that matched no line would be missing from the map and its
        // piece would go unchecked.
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
        // Together with the comparison of each piece, the total shows that no data line was lost
        // or dealt twice: 200 for the usual export.
        EXPECT_EQ(lines, input.size() - 1);
        // The one extra entry is export.csv. Neither a leftover temporary file nor an unsplit
        // "家計簿.csv" may remain in the folder.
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
        // The same step of 7 as in TenInstitutionExport gives the order of first appearance: piece
        // 1 is institution 7, "CON_". "Bank, A" comes up as piece 2 and "bank, a" as piece 5,
        // which is why the latter carries the " (2)".
        EXPECT_EQ(split.pieces[piece],
                  Path("家計簿_" + kInstitutions[(piece * 7) % 10].second + ".csv"));
    }
    CheckPieces(TenInstitutionExport());
}

// Takes the steps one by one: load, convert, plan the pieces, then save them. The converter
// afterwards writes to the same paths, so the first set of bytes must be read into by_window
// before that call, or the files would be compared with themselves.
TEST_F(InstitutionSplitTest, TheWindowsRoadSavesTheSameBytes) {
    Write(Path("export.csv"), TenInstitutionExport());
    const ConversionResult converted = ConvertExport(LoadLines(Path("export.csv")));
    const InstitutionPlan plan = PlanInstitutionPieces(converted, Path("家計簿.csv"));
    ASSERT_FALSE(plan.too_many);
    SaveInstitutionPieces(plan, converted);
    CheckPieces(TenInstitutionExport());
    std::vector<std::string> by_window;
    for (const std::filesystem::path& piece : plan.paths) {
        by_window.push_back(Read(piece));
    }
    ConvertExportFileByInstitution(Path("export.csv"), Path("家計簿.csv"));
    for (std::size_t piece = 0; piece < plan.paths.size(); ++piece) {
        EXPECT_EQ(Read(plan.paths[piece]), by_window[piece]) << PathText(plan.paths[piece]);
    }
}

// A UTF-8 export (as a spreadsheet saves it) gains its byte-order mark in every piece, and its
// institutions are read as UTF-8.
TEST_F(InstitutionSplitTest, AUtf8ExportsPiecesEachStartWithTheMark) {
    // The input has no byte-order mark. The amount stands in the fourth field and the institution
    // in the fifth; one institution is quoted and one line has extra fields, yet both must be
    // dealt correctly. An amount of -5 appends an empty Income and an Outgo of "5", while 8
    // appends "8" and an empty Outgo.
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
    // Counted from 1 with the header included: the header, 200 rows and then the added line make
    // 202. It is 0 for a refusal, where no error is thrown.
    std::uint64_t line_number;
};

void PrintTo(const AllOrNothingCase& c, std::ostream* out) { *out << c.name; }

// The parameter comes in through WithParamInterface because InstitutionSplitTest already brings
// GoogleTest's Test base; TestWithParam would add a second one.
class AllOrNothing : public InstitutionSplitTest,
                     public ::testing::WithParamInterface<AllOrNothingCase> {};

// The faulty line is the last one, so the 200 before it have already been found good when the
// split has to stop. The comparisons stand after the try block and thus cover both endings: a
// refusal leaves failure empty and line_number at 0, as its row expects.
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

// The three lines fail for different reasons: an amount that is no integer, a line that has five
// fields but is not accepted as an export's, and a line of four fields, where index 4, the
// institution, does not exist.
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

// A folder bearing a piece's name keeps that file from being created. 表示 is the last of the ten to
// appear and 楽天カード the first, so pieces put in place one after another would already have replaced
// last month's file when the failure came.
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

// The loop includes its upper bound and so makes one institution more than kMostInstitutions. Both
// ways of splitting must refuse: the converter by its outcome, leaving just the input in the
// folder, and the window's plan by too_many, which a caller has to check before saving.
TEST_F(InstitutionSplitTest, MoreInstitutionsThanFilesAreRefused) {
    std::string text = kHeader + "\r\n";
    for (std::size_t index = 0; index <= kMostInstitutions; ++index) {
        text += Row(1, "\"bank " + std::to_string(index) + "\"") + "\r\n";
    }
    Write(Path("export.csv"), text);
    EXPECT_EQ(ConvertExportFileByInstitution(Path("export.csv"), Path("家計簿.csv")).outcome,
              FileConversion::kTooManyInstitutions);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"export.csv"});
    const ConversionResult converted = ConvertExport(LineList::FromText(text));
    EXPECT_TRUE(PlanInstitutionPieces(converted, Path("家計簿.csv")).too_many);
}

}  // namespace
}  // namespace tallyport
