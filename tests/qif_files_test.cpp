// QIF files saved from exports: the same bytes by every road, each transfer once, texts that
// cannot break a record, and the record of saved transactions that keeps a later save from
// bringing a transaction into the book twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "conversion/base/errors.h"
#include "conversion/compose/line_files.h"
#include "conversion/compose/qif_files.h"
#include "conversion/qif/saved_transactions.h"
#include "conversion/roads/export_conversion.h"
#include "conversion/text/utf8_check.h"
#include "tests/export_builder.h"
#include "tests/file_test_support.h"
#include "tests/qif_reader.h"

namespace tallyport {
namespace {

using testing::ExportForm;
using testing::ExportRow;
using testing::ExportText;
using testing::QifBook;
using testing::ReadQif;

// Builds small exports, converts them to QIF and reads the result back with ReadQif, so that most
// expectations speak of records, accounts and categories rather than of raw bytes. The usual path
// is the fixture's Qif: it writes export.csv, converts it to out.qif, keeps the save's result in
// last_ and returns the book. Tests that need other arguments, another road or altered bytes call
// the conversion themselves. Where a record of saved transactions is named, it stays on disk
// between the saves of one test, so the order of those saves is part of what is tested.
ExportRow Row(std::string date, std::string amount, std::string institution, std::string id,
              std::string transfer = "0") {
    // A braced list is evaluated from left to right, so the 内容 is built from id before id is moved
    // into its own field further on. The same expressions as arguments of an ordinary call would
    // have no such order.
    return {std::move(date), "取引 " + id, std::move(amount), std::move(institution), "食費",
            "外食",          "",           std::move(id),     std::move(transfer)};
}

class QifFilesTest : public testing::FileTest {
  protected:
    // The export's QIF file, read back; with a record when one is named.
    QifBook Qif(const std::vector<ExportRow>& rows, ExportForm form = ExportForm::kMoneyForward,
                const char* record = nullptr) {
        // Each call replaces export.csv but leaves the record alone, so a second call with the
        // same record name acts as a later save into the same book.
        Write(Path("export.csv"), ExportText(rows, form));
        std::optional<SavedRecord> saved;
        if (record != nullptr) {
            // The false asks to go on from what the record holds; true would start again and write
            // known transactions too, as StartingAgainWritesEverything does.
            saved = SavedRecord{Path(record), false};
        }
        // Without this, a save that writes nothing would leave the previous call's file to be read
        // back as if it were new.
        std::filesystem::remove(Path("out.qif"));
        last_ = ConvertExportFileToQif(Path("export.csv"), Path("out.qif"), {}, saved);
        const std::string text = Read(Path("out.qif"));
        EXPECT_TRUE(IsWellFormedUtf8(text));
        QifBook book = ReadQif(text);
        // Compared with an empty list rather than tested for emptiness, so that a failure prints
        // the offending lines. These are EXPECTs because gtest's ASSERT macros return without a
        // value and cannot stand in a function that returns a book.
        EXPECT_EQ(book.faults, std::vector<std::string>());
        return book;
    }
    // The result of the latest Qif call, for the counts and the outcome the book cannot show. A
    // direct call of ConvertExportFileToQif does not change it.
    QifSave last_;
};

// One line for each record, "account payee category", sorted by bytes so that the order of records
// in the file does not matter. Expected lists must stand in the same order: "Suica" comes before
// "財布", and that before "銀行".
std::vector<std::string> Categories(const QifBook& book) {
    std::vector<std::string> categories;
    for (const auto& record : book.records) {
        categories.push_back(record.account + " " + record.payee + " " + record.category);
    }
    std::sort(categories.begin(), categories.end());
    return categories;
}

TEST_F(QifFilesTest, EveryRoadWritesTheSameBytes) {
    // id1 and id2 are the two sides of one transfer (same day, -3000 and 3000, both marked), so
    // the roads are compared on a paired record as well as on plain ones.
    const std::vector<ExportRow> rows = {
        Row("2024/05/03", "-1500", "三井住友カード", "id0"),
        Row("2024/05/02", "-3000", "みずほ銀行", "id1", "1"),
        Row("2024/05/02", "3000", "モバイルSuica", "id2", "1"),
        Row("2024/05/01", "280000", "みずほ銀行", "id3"),
    };
    // Within each form the roads are held to each other; the files of two different forms are not
    // compared.
    for (const ExportForm form : {ExportForm::kMoneyForward, ExportForm::kMoneyForwardNine,
                                  ExportForm::kExcelCp932, ExportForm::kSheetsUtf8}) {
        Write(Path("export.csv"), ExportText(rows, form));
        ASSERT_EQ(ConvertExportFileToQif(Path("export.csv"), Path("out.qif")).outcome,
                  FileConversion::kConverted);
        const std::string saved = Read(Path("out.qif"));

        const std::string sent = SentText([this](std::FILE* stream) {
            EXPECT_EQ(ConvertExportFileToQifStream(Path("export.csv"), stream).outcome,
                      FileConversion::kConverted);
        });
        EXPECT_EQ(sent, saved) << "sent to a stream";

        // The third road starts from lines already loaded and converts them to statements first;
        // SaveQif then writes from that result instead of from the export file.
        const ConversionResult converted = ConvertExport(LoadLines(Path("export.csv")));
        EXPECT_EQ(SaveQif(converted, Path("window.qif")).outcome, FileConversion::kConverted);
        EXPECT_EQ(Read(Path("window.qif")), saved) << "the window's road";
    }
}

TEST_F(QifFilesTest, AccountsComeAsTheStatementsDoEachWithItsCategories) {
    const QifBook book = Qif({
        {"2024/05/03", "ランチ", "-1200", "楽天カード", "食費", "外食", "会議", "a"},
        {"2024/05/02", "給与", "280000", "みずほ銀行", "収入", "給与", "", "b"},
        {"2024/05/01", "現金", "-500", "", "未分類", "", "", "c"},
    });
    using Accounts = std::vector<std::pair<std::string, std::string>>;
    // The card's row comes first in the export, yet its account is declared last, after the two
    // banks. A row with an empty institution gets an account of its own, 金融機関なし, of type Bank.
    EXPECT_EQ(
        book.accounts,
        (Accounts{{"みずほ銀行", "Bank"}, {"金融機関なし", "Bank"}, {"楽天カード", "CCard"}}));
    ASSERT_EQ(book.records.size(), 3u);
    EXPECT_EQ(book.declared_late, std::vector<std::string>());
    // Records follow the order of the accounts, so index 2 is the card's row, the first in the
    // export. Its date 2024/05/03 is written with the month first.
    EXPECT_EQ(book.records[2].date, "05/03/2024");
    EXPECT_EQ(book.records[2].amount, -1200);
    EXPECT_EQ(book.records[2].memo, "会議");
    EXPECT_EQ(book.records[2].category, "食費:外食");
    // With no 中項目 the category is the 大項目 alone, without a trailing colon.
    EXPECT_EQ(book.records[1].category, "未分類");
    // A category with a 中項目 is listed together with its parent: 収入:給与 brings 収入 as well. The flag
    // is true for income, here the categories of the 280000 row.
    EXPECT_EQ(book.categories, (std::map<std::string, bool>{{"収入", true},
                                                            {"収入:給与", true},
                                                            {"未分類", false},
                                                            {"食費", false},
                                                            {"食費:外食", false}}));
}

// For GnuCash, the categories may go under its book's expense and income accounts; a 振替 row
// without its other side stays outside them, to be mapped once.
TEST_F(QifFilesTest, CategoriesMayGoUnderTheBooksParents) {
    Write(Path("export.csv"),
          ExportText({{"2024/05/03", "ランチ", "-1200", "カード", "食費", "外食", "", "a"},
                      {"2024/05/02", "給与", "280000", "銀行", "収入", "給与", "", "b"},
                      Row("2024/05/01", "-500", "銀行", "c", "1")},
                     ExportForm::kMoneyForward));
    // Called directly because Qif does not take parents. The first parent is for expenses and the
    // second for income: the -1200 row's 食費:外食 becomes 費用:食費:外食, and the 280000 row's 収入:給与
    // becomes 収益:収入:給与.
    ASSERT_EQ(ConvertExportFileToQif(Path("export.csv"), Path("out.qif"), {}, std::nullopt, nullptr,
                                     qif::CategoryParents{"費用", "収益"})
                  .outcome,
              FileConversion::kConverted);
    const QifBook book = ReadQif(Read(Path("out.qif")));
    EXPECT_EQ(Categories(book),
              (std::vector<std::string>{"カード ランチ 費用:食費:外食", "銀行 取引 c 振替",
                                        "銀行 給与 収益:収入:給与"}));
    // The parents 費用 and 収益 are not listed as categories of their own, and neither is 振替.
    EXPECT_EQ(book.categories, (std::map<std::string, bool>{{"収益:収入", true},
                                                            {"収益:収入:給与", true},
                                                            {"費用:食費", false},
                                                            {"費用:食費:外食", false}}));
}

// The name becomes part of the gtest test name, so it must be unique in the suite and made of
// letters and digits.
struct PairingCase {
    const char* name;
    std::vector<ExportRow> rows;
    // Each record as "account payee category", sorted.
    std::vector<std::string> records;
};

// WithParamInterface adds the parameter to a class that already has a fixture as its base, so the
// cases can use Qif.
class QifPairing : public QifFilesTest, public ::testing::WithParamInterface<PairingCase> {};

TEST_P(QifPairing, WritesEachTransferOnceAndEveryOtherRowAsItIs) {
    const QifBook book = Qif(GetParam().rows);
    EXPECT_EQ(Categories(book), GetParam().records);
}

// Two rows pair when both are marked as transfers, share the day, have opposite amounts and belong
// to different institutions; each NotX case breaks one of these. The record written is that of the
// row that came first in the export, with the other institution in brackets. In
// TheEarliestWaitingRow case, a and b both wait with 3000; c with -3000 takes a, giving "Suica 取引
// a [銀行]", and b is left as 振替.
INSTANTIATE_TEST_SUITE_P(
    Transfers, QifPairing,
    ::testing::Values(PairingCase{"OneTransfer",
                                  {Row("2024/05/02", "-3000", "銀行", "a", "1"),
                                   Row("2024/05/02", "3000", "Suica", "b", "1")},
                                  {"銀行 取引 a [Suica]"}},
                      PairingCase{"TheEarliestWaitingRowPairsAndTheOtherWaits",
                                  {Row("2024/05/02", "3000", "Suica", "a", "1"),
                                   Row("2024/05/02", "3000", "財布", "b", "1"),
                                   Row("2024/05/02", "-3000", "銀行", "c", "1")},
                                  {"Suica 取引 a [銀行]", "財布 取引 b 振替"}},
                      PairingCase{"NotWithinOneInstitution",
                                  {Row("2024/05/02", "-3000", "銀行", "a", "1"),
                                   Row("2024/05/02", "3000", "銀行", "b", "1")},
                                  {"銀行 取引 a 振替", "銀行 取引 b 振替"}},
                      PairingCase{"NotAcrossDays",
                                  {Row("2024/05/02", "-3000", "銀行", "a", "1"),
                                   Row("2024/05/01", "3000", "Suica", "b", "1")},
                                  {"Suica 取引 b 振替", "銀行 取引 a 振替"}},
                      PairingCase{"NotForOtherAmounts",
                                  {Row("2024/05/02", "-3000", "銀行", "a", "1"),
                                   Row("2024/05/02", "2000", "Suica", "b", "1")},
                                  {"Suica 取引 b 振替", "銀行 取引 a 振替"}},
                      PairingCase{"OneSideMissing",
                                  {Row("2024/05/02", "-3000", "銀行", "a", "1")},
                                  {"銀行 取引 a 振替"}},
                      PairingCase{"BothMustBeMarked",
                                  {Row("2024/05/02", "-3000", "銀行", "a", "1"),
                                   Row("2024/05/02", "3000", "Suica", "b", "0")},
                                  {"Suica 取引 b 食費:外食", "銀行 取引 a 振替"}},
                      PairingCase{"EachRowPairsOnce",
                                  {Row("2024/05/02", "-3000", "銀行", "a", "1"),
                                   Row("2024/05/02", "3000", "Suica", "b", "1"),
                                   Row("2024/05/02", "-3000", "財布", "c", "1"),
                                   Row("2024/05/02", "3000", "Suica", "d", "1")},
                                  {"財布 取引 c [Suica]", "銀行 取引 a [Suica]"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Rows wait for their other side while many more pair: each comes out whole, however often the
// waiting records were moved together meanwhile.
TEST_F(QifFilesTest, RowsWaitingLongComeOutWhole) {
    // This row waits through the whole loop: its other side is the last row added, and no amount
    // in between is 7.
    std::vector<ExportRow> rows = {Row("2024/05/01", "-7", "銀行", "early", "1")};
    std::vector<std::string> records = {"銀行 取引 early [Suica]"};
    for (int pair = 0; pair < 3000; ++pair) {
        // Amounts run from 1000 to 3999 without repeating, so each p row can pair only with its
        // own q row.
        const std::string amount = std::to_string(1000 + pair);
        const std::string id = std::to_string(pair);
        rows.push_back(Row("2024/05/02", "-" + amount, "銀行", "p" + id, "1"));
        rows.push_back(Row("2024/05/02", amount, "Suica", "q" + id, "1"));
        records.push_back("銀行 取引 p" + id + " [Suica]");
        // Thirty rows, one for every hundred pairs, that never find their other side: they are
        // dated a day after the q rows with the same amount. The whole comes to 3031 records: 3000
        // pairs, these 30 and the early one.
        if (pair % 100 == 0) {
            rows.push_back(Row("2024/05/03", "-" + amount, "財布", "w" + id, "1"));
            records.push_back("財布 取引 w" + id + " 振替");
        }
    }
    rows.push_back(Row("2024/05/01", "7", "Suica", "late", "1"));
    // Sorted as Categories sorts, since the rows were listed in the order they were made.
    std::sort(records.begin(), records.end());
    EXPECT_EQ(Categories(Qif(rows)), records);
}

struct HostileCase {
    const char* name;
    // What the export's 内容, 大項目 and 中項目 hold.
    std::string description;
    std::string major;
    std::string minor;
    // What the file says of them.
    std::string payee;
    std::string category;
};

// No text changes the file's structure: a record stays one record, a category one category.
TEST_F(QifFilesTest, TextsAndCategoriesStayWhatTheyAre) {
    // In a category the colon separates levels, the slash separates a class and brackets name an
    // account, so within a name these become their full-width forms: 食:費 with 外食 gives 食：費:外食,
    // where the one plain colon is the separator. A payee keeps them. A leading ! or ^ may stay,
    // because a field's line starts with its letter: the payee ^ is the line P^, which does not
    // end the record.
    const HostileCase cases[] = {
        {"Colon", "a:b", "食:費", "外食", "a:b", "食：費:外食"},
        {"Slash", "a/b", "食費", "外/食", "a/b", "食費:外／食"},
        {"Brackets", "[a]", "[食費]", "外食", "[a]", "［食費］:外食"},
        {"LeadingMarks", "!Type:Bank", "^", "!x", "!Type:Bank", "^:!x"},
        {"RecordEnd", "^", "食費", "", "^", "食費"},
        // A category too long to be remembered is made anew, to the same rule.
        {"LongCategory", "a", std::string(300, 'x') + "/", "外食", "a",
         std::string(300, 'x') + "／:外食"},
    };
    for (const HostileCase& c : cases) {
        const QifBook book =
            Qif({{"2024/05/01", c.description, "-1", "銀行", c.major, c.minor, "", "x"}},
                ExportForm::kSheetsUtf8);
        // Stops here if the count is wrong, as records[0] below would otherwise read from an empty
        // list.
        ASSERT_EQ(book.records.size(), 1u) << c.name;
        EXPECT_EQ(book.records[0].payee, c.payee) << c.name;
        EXPECT_EQ(book.records[0].category, c.category) << c.name;
    }
    // Bytes that are no text are read as U+FFFD, as in an OFX file.
    std::string text =
        ExportText({{"2024/05/01", "@", "-1", "銀行", "", "", "", "x"}}, ExportForm::kSheetsUtf8);
    // The byte is put in after the export is built, in place of a one-byte mark. 0xFF occurs in no
    // well-formed UTF-8, so it cannot be read as part of a character.
    text.replace(text.find('@'), 1, "\xFF");
    Write(Path("export.csv"), text);
    ConvertExportFileToQif(Path("export.csv"), Path("out.qif"));
    const QifBook book = ReadQif(Read(Path("out.qif")));
    ASSERT_EQ(book.records.size(), 1u);
    EXPECT_EQ(book.records[0].payee, "\uFFFD");
}

TEST_F(QifFilesTest, TheRecordKeepsEveryTransactionOutOfTheBookASecondTime) {
    const std::vector<ExportRow> january = {Row("2024/01/20", "-100", "カード", "j2"),
                                            Row("2024/01/10", "-200", "銀行", "j1")};
    // No record exists yet: the first save writes both rows and creates it.
    EXPECT_EQ(Qif(january, ExportForm::kMoneyForward, "record").records.size(), 2u);
    EXPECT_EQ(last_.new_transactions, 2u);

    // Saved again: nothing new, nothing written, the record as it was.
    const std::string record = Read(Path("record"));
    EXPECT_TRUE(Qif(january, ExportForm::kMoneyForward, "record").records.empty());
    EXPECT_EQ(last_.outcome, FileConversion::kNothingNew);
    EXPECT_EQ(last_.saved_before, 2u);
    // Qif removed the earlier out.qif before converting, so its absence shows that this save wrote
    // none.
    EXPECT_FALSE(std::filesystem::exists(Path("out.qif")));
    EXPECT_EQ(Read(Path("record")), record);

    // An overlapping export with a card row that arrived late, dated before the rows saved:
    // exactly the new rows.
    const std::vector<ExportRow> february = {
        Row("2024/02/03", "-300", "銀行", "f1"), Row("2024/01/20", "-100", "カード", "j2"),
        Row("2024/01/15", "-400", "カード", "late"), Row("2024/01/10", "-200", "銀行", "j1")};
    // j2 and j1 are known by their IDs, leaving f1 and late. The late row is dated 01/15, before
    // the saved 01/20, so a rule that went by the last saved date would lose it.
    const QifBook book = Qif(february, ExportForm::kMoneyForward, "record");
    EXPECT_EQ(Categories(book),
              (std::vector<std::string>{"カード 取引 late 食費:外食", "銀行 取引 f1 食費:外食"}));
    EXPECT_EQ(last_.new_transactions, 2u);
    EXPECT_EQ(last_.saved_before, 2u);

    // A save that fails changes neither the file there nor the record.
    const std::string kept = Read(Path("record"));
    std::filesystem::remove(Path("out.qif"));
    // A folder standing where the file should go makes the save fail. The file has to be removed
    // first, since a folder cannot be made over it.
    std::filesystem::create_directory(Path("out.qif"));
    const std::vector<ExportRow> march = {Row("2024/03/01", "-500", "銀行", "m1")};
    Write(Path("export.csv"), ExportText(march, ExportForm::kMoneyForward));
    EXPECT_NE(FailureOf([this] {
                  ConvertExportFileToQif(Path("export.csv"), Path("out.qif"), {},
                                         SavedRecord{Path("record"), false});
              }),
              "no failure");
    // Were m1 recorded although its file was never written, the next save would count it as known
    // and it would never reach the book.
    EXPECT_EQ(Read(Path("record")), kept);
}

// Without IDs (a nine-column export), a transaction is known by its institution, day, amount,
// 内容 and its rank among the same on that day: two identical rides are two transactions, and an
// edited category or memo is the same transaction.
TEST_F(QifFilesTest, WithoutIdsTwoIdenticalRowsAreTwoAndAnEditedOneIsTheSame) {
    // The two rows agree in every field, so only their rank, first and second of that day, tells
    // them apart.
    std::vector<ExportRow> rides = {
        {"2024/01/10", "Suica 乗車", "-208", "モバイルSuica", "交通費", "電車", "", ""},
        {"2024/01/10", "Suica 乗車", "-208", "モバイルSuica", "交通費", "電車", "", ""}};
    EXPECT_EQ(Qif(rides, ExportForm::kMoneyForwardNine, "record").records.size(), 2u);
    // Neither 大項目 nor メモ is part of the identity, so the edited ride keeps its rank as the second.
    rides[1].major = "旅行";
    rides[1].memo = "出張";
    rides.push_back(
        {"2024/01/10", "Suica 乗車", "-208", "モバイルSuica", "交通費", "電車", "", ""});
    const QifBook book = Qif(rides, ExportForm::kMoneyForwardNine, "record");
    // Three like rows against two known ones: the third rank alone is new.
    EXPECT_EQ(book.records.size(), 1u);
    EXPECT_EQ(last_.saved_before, 2u);
}

// Starting again (a new book) writes every transaction, and the record then holds this save's.
TEST_F(QifFilesTest, StartingAgainWritesEverything) {
    const std::vector<ExportRow> rows = {Row("2024/01/10", "-200", "銀行", "j1")};
    Qif(rows, ExportForm::kMoneyForward, "record");
    Write(Path("export.csv"), ExportText(rows, ExportForm::kMoneyForward));
    // The same call with false would end in kNothingNew, as the row is already in the record.
    const QifSave again = ConvertExportFileToQif(Path("export.csv"), Path("out.qif"), {},
                                                 SavedRecord{Path("record"), true});
    EXPECT_EQ(again.outcome, FileConversion::kConverted);
    EXPECT_EQ(again.new_transactions, 1u);
    EXPECT_EQ(ReadQif(Read(Path("out.qif"))).records.size(), 1u);
}

// A record of many identities, grown line by line as it is read and then by a save's lines at
// once, knows each of them, nothing else, and writes each once in the order first added.
TEST(SavedTransactionsTest, KnowsEveryIdentityAddedAndWritesEachOnce) {
    const auto identity = [](int number) { return "id" + std::to_string(number); };
    std::string record = std::string(qif::kRecordHeader) + "\r\n";
    for (int number = 0; number < 3000; ++number) {
        // Line ends alternate between CR LF and LF alone: the reader must take both, while the
        // record written at the end has CR LF throughout.
        record += identity(number) + (number % 2 == 0 ? "\r\n" : "\n");
    }
    qif::SavedTransactions saved = qif::SavedTransactions::Read(record);
    std::string lines;
    // 2000 to 2999 are already known from the record, so these 7000 lines add 6000 identities,
    // which makes 9000 in all.
    for (int number = 2000; number < 9000; ++number) {
        lines += identity(number) + "\r\n";
    }
    // Repeats of two kinds: 8999 stands twice within the same added text, and 5 came with the
    // record read. Neither may raise the count or move in the order.
    lines += identity(8999) + "\r\n" + identity(5) + "\r\n";
    saved.AddLines(lines);
    EXPECT_EQ(saved.size(), 9000u);
    for (int number = 0; number < 9000; ++number) {
        EXPECT_TRUE(saved.Contains(identity(number))) << number;
    }
    // Near misses: the next number, a bare prefix, a longer and a shorter form of known
    // identities, and one with the CR of its line end still attached.
    for (const std::string absent : {"id9000", "id", "id00", "d1", "id1\r"}) {
        EXPECT_FALSE(saved.Contains(absent)) << absent;
    }
    std::string written;
    // Write hands the record over in pieces, so they are joined before comparing; the callback
    // returns true to report that a piece was taken.
    ASSERT_TRUE(saved.Write([&written](std::string_view piece) {
        written.append(piece);
        return true;
    }));
    std::string expected = std::string(qif::kRecordHeader) + "\r\n";
    for (int number = 0; number < 9000; ++number) {
        expected += identity(number) + "\r\n";
    }
    EXPECT_EQ(written, expected);
}

TEST_F(QifFilesTest, AFileThatIsNoRecordIsRefusedBeforeAnythingIsWritten) {
    Write(Path("export.csv"),
          ExportText({Row("2024/01/10", "-200", "銀行", "j1")}, ExportForm::kMoneyForward));
    // A plausible CSV file without the record's header, as when a wrong file is chosen. Taking it
    // for an empty record would end in overwriting it.
    Write(Path("record"), "金融機関,種類\r\n");
    try {
        ConvertExportFileToQif(Path("export.csv"), Path("out.qif"), {},
                               SavedRecord{Path("record"), false});
        ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message(), kNotARecordMessage);
    }
    // Neither out.qif nor a temporary file may be left: the record is checked before the output is
    // begun.
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"export.csv", "record"}));
}

}  // namespace
}  // namespace tallyport
