// OFX files saved from exports: the same bytes by every road and on every save, the file's shape
// as Money reads it, and bad input refused or failed as the CSV conversion does, with nothing
// written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "conversion/base/errors.h"
#include "conversion/compose/file_conversion.h"
#include "conversion/compose/line_files.h"
#include "conversion/compose/ofx_files.h"
#include "conversion/pieces/institution_dealer.h"
#include "conversion/roads/export_conversion.h"
#include "conversion/text/utf8_check.h"
#include "tests/export_builder.h"
#include "tests/file_test_support.h"

namespace tallyport {
namespace {

using testing::ExportForm;
using testing::ExportRow;
using testing::ExportText;

// Newest first, and varied on purpose for the checks below: a comma and quotes in the メモ, an
// amount of 0, markup characters in the 内容, and a last row without institution or category. The
// refusal cases count on there being exactly four rows, so a row added here moves the line number
// they expect.
const std::vector<ExportRow> kRows = {
    {"2024/05/03", "セブン－イレブン 新宿店", "-1500", "三井住友カード", "食費", "食料品", "",
     "id0"},
    {"2024/05/02", "給与 株式会社ソフト", "280000", "みずほ銀行", "収入", "給与", "5月分, 手取り",
     "id1"},
    {"2024/05/01", "カード引き落とし", "0", "みずほ銀行", "未分類", "未分類", "", "id2"},
    {"2024/04/30", "A&B <株>", "-300", "", "", "", "\"メモ\"", "id3"},
};

// Every conversion reads export.csv and most write out.ofx in the test's own folder, so a later
// call replaces what an earlier one left there.
class OfxFilesTest : public testing::FileTest {
  protected:
    // Saves the text as export.csv, converts it and returns the bytes of out.ofx. The outcome is
    // checked with EXPECT because ASSERT cannot be used in a function that returns a value.
    // export.csv stays in place afterwards, and tests go on to convert it by other roads.
    std::string Ofx(const std::string& export_text) {
        Write(Path("export.csv"), export_text);
        EXPECT_EQ(ConvertExportFileToOfx(Path("export.csv"), Path("out.ofx")),
                  FileConversion::kConverted);
        return Read(Path("out.ofx"));
    }
};

TEST_F(OfxFilesTest, EveryRoadAndEverySaveWritesTheSameBytes) {
    for (const ExportForm form :
         {ExportForm::kMoneyForward, ExportForm::kMoneyForwardNine, ExportForm::kExcelCp932,
          ExportForm::kSheetsUtf8, ExportForm::kExcelUtf8Bom}) {
        const std::string saved = Ofx(ExportText(kRows, form));
        // The second save goes over the out.ofx of the first, so this also covers replacing a file
        // that is already there.
        EXPECT_EQ(Ofx(ExportText(kRows, form)), saved) << "saved twice";

        // Converts the export.csv that the last Ofx call left, this time into a stream instead of
        // a named file.
        const std::string sent = SentText([this](std::FILE* stream) {
            EXPECT_EQ(ConvertExportFileToOfxStream(Path("export.csv"), stream),
                      FileConversion::kConverted);
        });
        EXPECT_EQ(sent, saved) << "sent to a stream";

        // Here loading, converting and saving are separate steps on a result held in memory, and
        // the bytes must still match those of the single call.
        const ConversionResult converted = ConvertExport(LoadLines(Path("export.csv")));
        EXPECT_EQ(SaveOfx(converted, Path("window.ofx")), FileConversion::kConverted);
        EXPECT_EQ(Read(Path("window.ofx")), saved) << "the window's road";
    }
}

// Lines that hold no data (rows cleared in a spreadsheet, empty quoted cells, an editor's blank
// line at the end) are no transactions: every road writes the file of the export without them.
TEST_F(OfxFilesTest, LinesHoldingNoDataAreNoTransactions) {
    for (const ExportForm form : {ExportForm::kMoneyForward, ExportForm::kExcelCp932}) {
        const std::string plain = ExportText(kRows, form);
        const std::string saved = Ofx(plain);
        std::string gappy = plain;
        // The inner find gives the end of the header and the outer one the end of the first data
        // row, so this is the offset where the second data row begins.
        const std::size_t second_row = gappy.find('\n', gappy.find('\n') + 1) + 1;
        // One line of bare commas and one of quoted empty cells go between two real rows, and a
        // blank line goes at the end. The two inserted lines do not have the same number of cells,
        // so it is the lack of data that counts and not the width.
        gappy.insert(second_row, ",,,,,,,,,\r\n\"\",\"\",\"\"\r\n");
        gappy += "\r\n";
        EXPECT_EQ(Ofx(gappy), saved);
        // export.csv is still the version with the gaps, since the last Ofx call wrote it.
        const ConversionResult converted = ConvertExport(LoadLines(Path("export.csv")));
        EXPECT_EQ(SaveOfx(converted, Path("window.ofx")), FileConversion::kConverted);
        EXPECT_EQ(Read(Path("window.ofx")), saved) << "the window's road";
    }
}

// Collects the FITID values in file order. The tag is seven characters long, and as the element
// has no closing tag its value runs to the next '<': "<FITID>id2<NAME>" gives "id2".
std::vector<std::string> Fitids(const std::string& ofx) {
    std::vector<std::string> fitids;
    for (std::size_t at = ofx.find("<FITID>"); at != std::string::npos;
         at = ofx.find("<FITID>", at + 1)) {
        fitids.push_back(ofx.substr(at + 7, ofx.find('<', at + 7) - at - 7));
    }
    return fitids;
}

// An ID given long before, its text already set aside in a temporary file, is found there when
// it comes again; what is only like it serves as its own.
TEST_F(OfxFilesTest, AnIdRepeatedLongAfterItsFirstUseGetsAFitidMade) {
    // All rows name one institution, so they form one statement and the FITIDs come out in the
    // order of the rows. That is what lets the checks below pair fitids[row] with rows[row].
    std::vector<ExportRow> rows;
    for (int row = 0; row < 3000; ++row) {
        rows.push_back({"2024/05/03", "セブン－イレブン 新宿店", "-1500", "三井住友カード", "食費",
                        "食料品", "", "id" + std::to_string(row)});
    }
    // These follow the 3000 rows at indexes 3000 to 3005. id0, id2999 and id1 have been used
    // before, and id0 comes a third time at the end; id0x and id only resemble used IDs and are
    // new.
    const std::vector<std::string> later = {"id0", "id0x", "id2999", "id", "id1", "id0"};
    for (const std::string& id : later) {
        rows.push_back({"2024/05/02", "ランチ", "-800", "三井住友カード", "食費", "外食", "", id});
    }
    const std::vector<std::string> fitids =
        Fitids(Ofx(ExportText(rows, ExportForm::kMoneyForward)));
    ASSERT_EQ(fitids.size(), rows.size());
    for (std::size_t row = 0; row < 3000; ++row) {
        EXPECT_EQ(fitids[row], rows[row].id);
    }
    // One flag for each entry of later: true where the ID is expected to serve as the FITID
    // itself, false where another must be made.
    const std::vector<bool> own = {false, true, false, true, false, false};
    for (std::size_t at = 0; at < later.size(); ++at) {
        EXPECT_EQ(fitids[3000 + at] == later[at], own[at]) << later[at] << " " << fitids[3000 + at];
        // Counted over the whole file, so a made FITID may not match any ID before or after it,
        // nor the one made for the other repeat of id0.
        EXPECT_EQ(std::count(fitids.begin(), fitids.end(), fitids[3000 + at]), 1);
    }
}

TEST_F(OfxFilesTest, TheFileIsOfx102InUtf8WithCrLfAndEscapedText) {
    for (const ExportForm form :
         {ExportForm::kMoneyForward, ExportForm::kSheetsUtf8, ExportForm::kExcelUtf8Bom}) {
        const std::string ofx = Ofx(ExportText(kRows, form));
        EXPECT_TRUE(
            ofx.starts_with("OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\n"
                            "SECURITY:NONE\r\nENCODING:UTF-8\r\nCHARSET:CSUNICODE\r\n"
                            "COMPRESSION:NONE\r\nOLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n"
                            "\r\n<OFX>\r\n"));
        EXPECT_TRUE(ofx.ends_with("</OFX>\r\n"));
        EXPECT_TRUE(IsWellFormedUtf8(ofx));
        // Looks at each LF by itself, so a single bare one anywhere in the file is caught, not
        // just in the header compared above. ASSERT stops at the first.
        for (std::size_t at = 0; at < ofx.size(); ++at) {
            if (ofx[at] == '\n') {
                ASSERT_TRUE(at > 0 && ofx[at - 1] == '\r') << "a line ends without CR";
            }
        }
        // The row has no category, so the MEMO is the メモ alone with no space before it. The
        // quotation marks stay as they are; only &, < and > are escaped.
        EXPECT_NE(ofx.find("<NAME>A&amp;B &lt;株&gt;<MEMO>\"メモ\"</STMTTRN>"), std::string::npos);
        EXPECT_NE(ofx.find("<NAME>セブン－イレブン 新宿店<MEMO>食費 食料品</STMTTRN>"),
                  std::string::npos);
        // The server date is expected to be the latest date in kRows, 2024/05/03, at noon. A
        // reading of the clock here would make two saves of one export differ.
        EXPECT_NE(ofx.find("<DTSERVER>20240503120000\r\n"), std::string::npos);
        // An amount of 0 is neither a deposit nor a debit, so its type is OTHER, and the row is
        // written rather than dropped.
        EXPECT_NE(ofx.find("<TRNTYPE>OTHER<DTPOSTED>20240501120000<TRNAMT>0<FITID>id2<NAME>"),
                  std::string::npos);
    }
}

std::string Repeated(std::string_view text, std::size_t times) {
    std::string repeated;
    for (std::size_t count = 0; count < times; ++count) {
        repeated.append(text);
    }
    return repeated;
}

// Builds the expected text apart from the code under test. Each replacement begins with '&' or is
// longer than one character, so the search goes on one place after it: in "A&B" the '&' at 1
// becomes "&amp;" and the search resumes at 2, which keeps the new '&' from being escaped again.
std::string Escaped(std::string text) {
    for (std::size_t at = 0; (at = text.find_first_of("&<>", at)) != std::string::npos; ++at) {
        text.replace(at, 1, text[at] == '&' ? "&amp;" : text[at] == '<' ? "&lt;" : "&gt;");
    }
    return text;
}

// A MEMO too long is cut as one text, the whole 内容 that NAME cut first, and escaped only then,
// so that no escape is cut in two.
TEST_F(OfxFilesTest, ALongMemoIsCutByCharactersThenEscaped) {
    const std::string description = "A&B " + Repeated("東京電力", 10);  // 44 characters
    const std::vector<ExportRow> rows = {{"2024/05/03", description, "-1500", "楽天カード", "食費",
                                          "", Repeated("a&b ", 80), "id0"}};
    for (const ExportForm form : {ExportForm::kMoneyForward, ExportForm::kSheetsUtf8}) {
        const std::string ofx = Ofx(ExportText(rows, form));
        const std::string name = "A&B " + Repeated("東京電力", 7);  // 32 characters
        // 44 + 1 + 2 + 1 characters, then 207 of the メモ.
        const std::string memo = description + " 食費 " + Repeated("a&b ", 51) + "a&b";
        // The MEMO comes to 48 + 207 = 255 characters, counted before escaping. Each '&' then
        // grows to five characters, so the escaped text is longer than 255; a cut made after
        // escaping would end much sooner.
        EXPECT_NE(ofx.find("<NAME>" + Escaped(name) + "<MEMO>" + Escaped(memo) + "</STMTTRN>"),
                  std::string::npos)
            << ofx;
    }
}

// Whatever stops the save, the file there keeps its bytes and nothing is added beside it.
struct RefusalCase {
    const char* name;
    std::string last_line;  // UTF-8, written in CP932
    std::string failure;    // the message, or empty for a refusal
    // Zero where no error is thrown, the value the test starts from.
    std::uint64_t line_number;
    // Compared only when the conversion returns. If it throws, the message and line number are
    // checked instead and this value plays no part.
    FileConversion outcome;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

// The fixture already brings in the gtest base class, so only the parameter interface is added;
// TestWithParam would bring in a second copy of that base.
class OfxRefusals : public OfxFilesTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(OfxRefusals, LeaveEveryFileAsItWas) {
    const RefusalCase& c = GetParam();
    Write(Path("export.csv"),
          ExportText(kRows, ExportForm::kMoneyForward) + testing::ToCp932(c.last_line) + "\r\n");
    Write(Path("out.ofx"), "last month's statements\r\n");
    // Taken after both files are written, so the later comparison shows a temporary file left
    // behind as well as a file lost.
    const std::vector<std::string> before = FolderEntries();
    std::string failure;
    std::uint64_t line_number = 0;
    try {
        // When a failure is expected but none is thrown, failure stays empty and the comparison
        // after the catch reports it.
        EXPECT_EQ(ConvertExportFileToOfx(Path("export.csv"), Path("out.ofx")), c.outcome);
    } catch (const ConversionError& error) {
        failure = error.message();
        line_number = error.line_number();
    }
    EXPECT_EQ(failure, c.failure);
    EXPECT_EQ(line_number, c.line_number);
    EXPECT_EQ(FolderEntries(), before);
    EXPECT_EQ(Read(Path("out.ofx")), "last month's statements\r\n");
}

// The bad line is number 6: the header, the four rows of kRows, then the line itself. BadAmount
// uses full-width digits, and its message keeps them as the CP932 bytes of the export.
// NoInstitution has four fields, so index 4, the fifth, is out of bounds. The last case has that
// fifth field and is refused without any message, which makes it the one case whose outcome is
// compared.
INSTANTIATE_TEST_SUITE_P(
    Cases, OfxRefusals,
    ::testing::Values(
        RefusalCase{"NoCalendarDay",
                    "\"1\",\"2024/13/45\",\"x\",\"-5\",\"a\",\"b\",\"c\",\"\",\"0\",\"id9\"",
                    "\"2024/13/45\" is not a valid date", 6, FileConversion::kNotAnExport},
        RefusalCase{"EmptyDate", "\"1\",\"\",\"x\",\"-5\",\"a\",\"b\",\"c\",\"\",\"0\",\"id9\"",
                    "\"\" is not a valid date", 6, FileConversion::kNotAnExport},
        RefusalCase{"BadAmount",
                    "\"1\",\"2024/05/01\",\"x\",\"１２３\",\"a\",\"b\",\"c\",\"\",\"0\",\"id9\"",
                    "\"\x82\x50\x82\x51\x82\x52\" is an invalid integer", 6,
                    FileConversion::kNotAnExport},
        RefusalCase{"NoInstitution", "\"1\",\"2024/05/01\",\"x\",\"-5\"",
                    "List index (4) out of bounds", 6, FileConversion::kNotAnExport},
        RefusalCase{"LastLineNotAnExport", "\"1\",\"2024/05/01\",\"x\",\"-5\",\"a\"", "", 0,
                    FileConversion::kNotAnExport}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OfxFilesTest, AnExportWithoutTransactionsWritesNothing) {
    Write(Path("export.csv"), ExportText({}, ExportForm::kMoneyForward));
    // A header alone has the field count of an export of nine plus the ID column.
    EXPECT_EQ(ConvertExportFileToOfx(Path("export.csv"), Path("out.ofx")),
              FileConversion::kNoTransactions);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"export.csv"});
}

TEST_F(OfxFilesTest, MoreInstitutionsThanSpoolsAreRefused) {
    std::vector<ExportRow> rows;
    // The loop includes the limit itself, so it makes one institution more than kMostInstitutions.
    // Dropping the last row below leaves exactly the limit, which must convert.
    for (std::size_t index = 0; index <= kMostInstitutions; ++index) {
        rows.push_back({"2024/05/01", "x", "-5", "bank " + std::to_string(index), "", "", "", ""});
    }
    Write(Path("export.csv"), ExportText(rows, ExportForm::kMoneyForward));
    EXPECT_EQ(ConvertExportFileToOfx(Path("export.csv"), Path("out.ofx")),
              FileConversion::kTooManyInstitutions);
    // The refusal must not leave out.ofx or any temporary file behind.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"export.csv"});
    rows.pop_back();
    Write(Path("export.csv"), ExportText(rows, ExportForm::kMoneyForward));
    EXPECT_EQ(ConvertExportFileToOfx(Path("export.csv"), Path("out.ofx")),
              FileConversion::kConverted);
}

// With the category as the payee, NAME holds 大項目/中項目 and MEMO the 内容 and メモ, cut and
// escaped as ever, and every FITID stays what it was, so the same transactions stay the same.
TEST_F(OfxFilesTest, TheCategoryMayBeThePayee) {
    const std::string long_minor(40, 'x');
    std::vector<ExportRow> rows = kRows;
    // The category is 3 + 40 = 43 characters with its slash, too long for a NAME, unlike those in
    // kRows.
    rows.push_back({"2024/04/29", "A&B", "-1", "銀行", "食費", long_minor, "", "id4"});
    Write(Path("export.csv"), ExportText(rows, ExportForm::kMoneyForward));
    ASSERT_EQ(ConvertExportFileToOfx(Path("export.csv"), Path("plain.ofx")),
              FileConversion::kConverted);
    ASSERT_EQ(ConvertExportFileToOfx(Path("export.csv"), Path("category.ofx"), {}, nullptr,
                                     ofx::Payee::kCategory),
              FileConversion::kConverted);
    const std::string plain = Read(Path("plain.ofx"));
    const std::string category = Read(Path("category.ofx"));
    // Keeps the tag in front of each ID, which does no harm as both files are cut the same way.
    // The search for the end starts one past the tag's own '<', so it stops at the '<' of the next
    // tag.
    const auto fitids = [](const std::string& ofx) {
        std::vector<std::string> ids;
        for (std::size_t at = ofx.find("<FITID>"); at != ofx.npos;
             at = ofx.find("<FITID>", at + 1)) {
            ids.push_back(ofx.substr(at, ofx.find('<', at + 1) - at));
        }
        return ids;
    };
    EXPECT_EQ(fitids(category), fitids(plain));
    EXPECT_NE(category.find("<NAME>食費/食料品<MEMO>セブン－イレブン 新宿店</STMTTRN>"),
              std::string::npos)
        << category;
    EXPECT_NE(category.find("<NAME>収入/給与<MEMO>給与 株式会社ソフト 5月分, 手取り</STMTTRN>"),
              std::string::npos)
        << category;
    // Cut to 32 units, the whole category leads the MEMO.
    EXPECT_NE(category.find("<NAME>食費/" + std::string(29, 'x') + "<MEMO>食費/" + long_minor +
                            " A&amp;B</STMTTRN>"),
              std::string::npos)
        << category;
}

struct AlikeNamesCase {
    const char* name;
    // The two institution fields' bytes, CP932 as Money Forward writes them.
    std::string first;
    // Must differ from first in its bytes, while both give the same name once decoded or trimmed.
    std::string second;
};

// Institutions whose names decode to one text are still two statements, each with a row of its
// own in the listed table, which reads back and files them apart.
TEST_F(OfxFilesTest, InstitutionsNamedAlikeEachHaveARowThatReadsBack) {
    const AlikeNamesCase cases[] = {
        {"EmptyAndTheNameOfNone", "", testing::ToCp932("金融機関なし")},
        {"TabAndSpaceTrimmed", testing::ToCp932("楽天銀行\t"), testing::ToCp932("楽天銀行 ")},
        {"TwoCodesOfRomanOne", "\x87\x54", "\xFA\x4A"},
    };
    for (const AlikeNamesCase& c : cases) {
        // The markers hold the places of the names because ExportText encodes its rows itself; the
        // raw bytes go in afterwards, so that 87 54 and FA 4A, two CP932 codes for one character,
        // reach the file as they are.
        std::string text = ExportText({{"2024/05/01", "a", "-100", "@1@", "", "", "", "1"},
                                       {"2024/05/02", "b", "-200", "@2@", "", "", "", "2"}},
                                      ExportForm::kMoneyForward);
        text.replace(text.find("@1@"), 3, c.first);
        text.replace(text.find("@2@"), 3, c.second);
        Write(Path("export.csv"), text);
        const AccountListing listing = ListAccounts(Path("export.csv"), {});
        // Asserted, since the next check reads both entries by index.
        ASSERT_EQ(listing.accounts.size(), 2u) << c.name;
        EXPECT_NE(listing.accounts[0].name, listing.accounts[1].name) << c.name;
        // Goes through the table's text and back, as a table saved by a user would, so names that
        // were told apart only in memory would not pass.
        const books::AccountTable listed =
            books::AccountTable::Read(books::TableOfAccounts(listing.accounts).Text());
        EXPECT_EQ(listed.rows().size(), 2u) << c.name;
        EXPECT_EQ(ConvertExportFileToOfx(Path("export.csv"), Path("out.ofx"), listed),
                  FileConversion::kConverted)
            << c.name;
        const std::string ofx = Read(Path("out.ofx"));
        std::size_t statements = 0;
        // Moves on one character after each match so as not to find it again. The tag is that of
        // bank statements; a card's tag is CCSTMTRS and would not be counted.
        for (std::size_t at = 0; (at = ofx.find("<STMTRS>", at)) != ofx.npos; ++at) {
            ++statements;
        }
        EXPECT_EQ(statements, 2u) << c.name;
    }
}

TEST_F(OfxFilesTest, ATargetThatCannotBeCreatedFailsAfterTheConversion) {
    Write(Path("export.csv"), ExportText(kRows, ExportForm::kMoneyForward));
    // A folder of that name stands where the file should go. The export itself is good, so the
    // failure can only come from saving.
    std::filesystem::create_directory(Path("out.ofx"));
    EXPECT_EQ(FailureOf([this] { ConvertExportFileToOfx(Path("export.csv"), Path("out.ofx")); }),
              "Unable to create file \"" + PathTextOf("out.ofx") + "\"");
}

}  // namespace
}  // namespace tallyport
