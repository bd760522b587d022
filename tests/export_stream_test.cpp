// The streaming conversion held to the line-by-line one (LoadLines' breaking, ConvertExport and
// SaveLines' text) on inputs chosen for their edges, each fed in blocks of every size so that
// every byte in turn ends a block, and the scanners held to a plain search.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "conversion/base/errors.h"
#include "conversion/csv/byte_scanner.h"
#include "conversion/csv/lines.h"
#include "conversion/roads/export_conversion.h"
#include "conversion/roads/export_stream.h"
#include "conversion/rules/export_rules.h"
#include "tests/conversion_outcome.h"
#include "tests/handed_lines.h"

namespace tallyport {
namespace testing {

void PrintTo(const Outcome& outcome, std::ostream* out) {
    *out << ::testing::PrintToString(outcome.failure.empty() ? outcome.text : outcome.failure)
         << " with " << outcome.lastFieldCount << " fields, failing at line "
         << outcome.failing_line << ", advised " << ::testing::PrintToString(outcome.advice);
}

}  // namespace testing

namespace {

using testing::ByLines;
using testing::ByStream;
using testing::Outcome;

struct StreamCase {
    const char* name;
    std::string bytes;
};

void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.name; }

class StreamingConversion : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamingConversion, GivesWhatTheLinesGiveInBlocksOfEverySize) {
    const std::string& bytes = GetParam().bytes;
    const Outcome expected = ByLines(bytes);
    for (std::size_t block_size = 1; block_size <= bytes.size() + 1; ++block_size) {
        EXPECT_EQ(ByStream<FastScanner>(bytes, block_size), expected) << "blocks of " << block_size;
        EXPECT_EQ(ByStream<PlainScanner>(bytes, block_size), expected)
            << "plain scanner, blocks of " << block_size;
    }
}

const std::string kNineColumns = "\"a\",\"b\",\"c\",\"d\",\"e\",\"f\",\"g\",\"h\",\"i\"";

INSTANTIATE_TEST_SUITE_P(
    Cases, StreamingConversion,
    ::testing::Values(
        StreamCase{"Empty", ""}, StreamCase{"SingleCrLf", "\r\n"},
        StreamCase{"HeaderOnly", kNineColumns + "\r\n"},
        StreamCase{"CrLfLines", "h\r\n\"1\",\"2\",\"3\",\"-1500\",5,6,7,8,9\r\n"},
        StreamCase{"LoneLfAndLoneCr", "h\n1,2,3,\"7\",5,6,7,8,9\r1,2,3,\"-7\",5,6,7,8,9"},
        StreamCase{"LfCrMakesAnEmptyLine", "h\n\r1,2,3,\"1\""},
        StreamCase{"CrCrAtTheEnd", "h\r1,2,3,\"1\"\r\r"},
        StreamCase{"NoFinalBreak", "h\r\n1,2,3,\"0\",5,6,7,8,9,10"},
        StreamCase{"EmptyHeader", "\r\n1,2,3,\"1\",5,6,7,8,9"},
        StreamCase{"QuotedCommasAndBreaks", "h\r\n\"1,x\",\"2\r\",\"3\",\"-2\",\"5\n\",6,7,8,9"},
        StreamCase{"DoubledQuotes", "h\r\n\"\"\"1\"\"\",\"a\"\"\",\"\",\"12\",\"\"\"\",6,7,8,9"},
        StreamCase{"TextAfterClosingQuote", "h\r\n\"1\"x,\"2\"\"y,3\",\"3,\"4\",5,6,7,8,9"},
        StreamCase{"QuoteInsideAnUnquotedField", "h\r\nab\"c,d\"e,f,\"8\",5,6,7,8,9\r\n"},
        StreamCase{"NulSeparators", std::string("h\0x\r\n1\0\"2\0\"\0003,\"4\"\0005,6,7,8", 25)},
        StreamCase{"NulInTheAmount", std::string("h\r\n1,2,3,\"4\0\",5", 15)},
        StreamCase{"SixtyFourBitExtremes",
                   "h\r\n1,2,3,\"-9223372036854775808\"\r\n1,2,3,\"9223372036854775807\""},
        StreamCase{"AmountWithBlanksAndSign", "h\r\n1,2,3,\" \t+12\"\r\n1,2,3,\"\t-0\""},
        StreamCase{"BadAmount", "h\r\n1,2,3,\"1\"\r\n1,2,3,\"1,500\"\r\n1,2"},
        StreamCase{"AmountBeyondRange", "h\r\n1,2,3,\"9223372036854775808\""},
        StreamCase{"ShortLine", "h\r\n1,2,\"3\"\r\n"},
        StreamCase{"EmptyLineAmongTransactions", "h\r\n1,2,3,\"1\"\r\n\r\n1,2,3,\"1\"\r\n"},
        StreamCase{"LastLineOfOneField", "h\r\n1,2,3,\"1\"\r\n\"x\""},
        StreamCase{"LongFields", "h\r\n" + std::string(40, 'x') + ",\"" + std::string(37, ',') +
                                     "\",3,\"" + std::string(33, ' ') + "5\"," +
                                     std::string(50, '"')},
        // Saved again by a spreadsheet: amounts without quotes, in CP932 and in UTF-8.
        StreamCase{"BareAmounts",
                   "\x93\xfa\x95t,\x8b\xe0\x8az\r\n1,2024/1/5,x,-1500,5\r\n1,2,3,0\r\n"
                   "1,2,\"a, b\",280000,5\r\n1,2,3, 7\r\n"},
        StreamCase{"BareBadAmount", "h\r\n1,2,3,7\r\n1,2,3,x\r\n"},
        StreamCase{"OneQuoteBeforeTheAmount", "h\r\n1,2,3,\"-1500\r\n"},
        StreamCase{"Utf8Header", "\xe6\x97\xa5\xe4\xbb\x98,x\r\n1,2,3,-1\r\n"},
        StreamCase{"Utf8HeaderWithItsOwnMark", "\xef\xbb\xbf\xe6\x97\xa5,x\r\n1,2,3,-1\r\n"},
        StreamCase{"Utf8HeaderWithoutABreak", "\xe6\x97\xa5\xe4\xbb\x98"},
        StreamCase{"Utf8HeaderWithANul", std::string("\xe6\x97\xa5\0x", 5)},
        StreamCase{"CharacterCutAtTheHeadersEnd", "\xe6\x97\r\n1,2,3,1"},
        StreamCase{"Utf8ThenCp932InTheHeader", "\xe6\x97\xa5,\x93\xfa\x95t\r\n1,2,3,1"},
        StreamCase{"MarkAloneInTheHeader", "\xef\xbb\xbf\r\n1,2,3,1"},
        StreamCase{"Utf8OnlyAfterTheHeader", "h\r\n\xe6\x97\xa5,2,3,1"},
        // A memo holding a line break (Excel's Alt+Enter), quoted, and one after an open quote
        // that a doubled quote keeps open; then a line whose quote closes before its break.
        StreamCase{"CellHoldingALineBreak", "h\r\n1,2,3,\"4\",5,6,7,\"one\r\ntwo\",9\r\n"},
        StreamCase{"OpenQuoteWithADoubledQuote", "h\r\n1,2,3,4,5,\"a\"\"\nb\"\r\n"},
        StreamCase{"ClosedQuoteBeforeAShortLine", "h\r\n1,2,3,4,\"x\"\r\n1,2\r\n"},
        StreamCase{"OpenQuoteInTheHeader", "h,\"x\r\n1,2\r\n"},
        StreamCase{"OpenQuoteOnTheLastWholeLineOfABlock",
                   "h\r\n1,2,3,4,\"" + std::string(70, 'q') + "\n" + std::string(70, 'r') + "\""},
        // Lines that hold no data, left out: an editor's blank line at the end, rows cleared in a
        // spreadsheet, empty quoted cells; and lines that only nearly hold none.
        StreamCase{"EmptyLineAtTheEnd", kNineColumns + "\r\n1,2,3,\"-1\",5,6,7,8,9\r\n\r\n"},
        StreamCase{"ClearedRows",
                   kNineColumns + "\r\n,,,,,,,,\r\n1,2,3,4,5,6,7,8,9\r\n,,,,,,,,\r\n"},
        StreamCase{"EmptyQuotedCells",
                   kNineColumns +
                       "\r\n\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n1,2,3,4,5,6,7,8,9\r\n"
                       "\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\""},
        StreamCase{"EmptyFieldsBeforeData", "h\r\n,,\"\",\"5\",,\"\",,,\r\n\"\",,\"\",7,,,,x\r\n"},
        StreamCase{"NearlyEmptyCells", "h\r\n1,2,3,4\r\n,\"\"\"\r\n,,\"\"x,\r\n"},
        StreamCase{"LoneQuoteAfterEmptyFields", "h\r\n1,2,3,4\r\n,,\""},
        StreamCase{"QuoteOpenedAfterEmptyFields", "h\r\n1,2,3,4\r\n,,\",\r\n,\",5\r\n"},
        StreamCase{"NulsBetweenEmptyFields", std::string("h\r\n1,2,3,4\r\n\0\"\"\0\r\n\0\0", 20)},
        StreamCase{"OnlyEmptyLinesAfterTheHeader", kNineColumns + "\r\n\r\n,,\r\n\n\r,"},
        StreamCase{"EmptyLineInsideACell", "h\r\n1,2,3,4,5,\"one\r\n\r\ntwo\"\r\n"},
        StreamCase{"EmptyLineBeforeAShortLine", "h\r\n1,2,3,4,\"x\"\r\n\r\n1,2\r\n"},
        // Files this program wrote already, and ones saved again by a spreadsheet.
        StreamCase{"ConvertedAlready", kNineColumns + ",\"Income\",\"Outgo\"\r\n1,2,3,4,5,6,7,8,9,"
                                                      "\"4\",\"\"\r\n"},
        StreamCase{"ConvertedAndSavedAgain", "h,Income,Outgo\r\n1,2,3,4,5,6,7,8,9,4,\r\n"},
        StreamCase{"ConvertedHeaderWithANul", std::string("h\0\"Income\",\"Outgo\"", 18)},
        StreamCase{"AColumnAdded", kNineColumns + ",x,y\r\n1,2,3,4,5,6,7,8,9,10,11\r\n"},
        // What the first bytes show is no CSV text: nothing is read, not even lines that would
        // fail.
        StreamCase{"ZipArchive", std::string("PK\x03\x04\n\n1\n\x00", 9)},
        StreamCase{"OldWorkbook", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\r\nx\r\n"},
        StreamCase{"Utf16WithItsMark", std::string("\xFF\xFEh\0\r\0\n\0"
                                                   "1\0,\0",
                                                   12)},
        StreamCase{"Utf16BigEndianWithoutAMark", std::string("\0h\0i\0\r\0\n\0"
                                                             "1",
                                                             9)},
        StreamCase{"ShorterThanASignature", "PK"}, StreamCase{"MarkOfUtf16Alone", "\xFF\xFE"}),
    [](const auto& info) { return std::string(info.param.name); });

// What both roads tell the user, checked once on the line-list road (the table above holds the
// stream to it).
TEST(StreamingConversionTest, AdviceSaysWhatIsWrong) {
    const std::pair<std::string, std::string> cases[] = {
        {"h\r\n1,2,3,\"4\",5,6,7,\"one\r\ntwo\",9\r\n", "Alt+Enter"},
        {"h\r\n1,2,3,4,\"x\"\r\n1,2\r\n", "項目が 2 個しか"},
        {"h\r\n1,2,3,4,5,\"one\r\n\r\ntwo\"\r\n", "Alt+Enter"},
        {"h\r\n1,2,3,\"１２\"\r\n", "全角数字"},
        {kNineColumns + ",\"Income\",\"Outgo\"\r\n1,2,3,4,5,6,7,8,9,\"4\",\"\"\r\n", "変換済み"},
        {"h,Income,Outgo\r\n1,2,3,4,5,6,7,8,9,4,\r\n", "変換済み"},
        {kNineColumns + ",x,y\r\n1,2,3,4,5,6,7,8,9,10,11\r\n", "項目が 11 個"},
        {"PK\x03\x04\n\n1\n", ".xlsx"},
        {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\r\nx\r\n", ".xls"},
        {"\xFF\xFEh\0", "UTF-16"},
        {"", "空"},
    };
    for (const auto& [bytes, said] : cases) {
        const std::string advice = ByLines(bytes).advice;
        EXPECT_NE(advice.find(said), std::string::npos)
            << ::testing::PrintToString(bytes) << " advised " << advice;
    }
}

TEST(StreamingConversionTest, WritesTheWorkedExample) {
    const std::string bytes = "h\r\n1,2,3,\"-1500\"\r\n1,2,3,\"2800\"\r\n";
    EXPECT_EQ(ByStream<FastScanner>(bytes, 4).text,
              "h,\"Income\",\"Outgo\"\r\n1,2,3,\"-1500\",\"\",\"1500\"\r\n"
              "1,2,3,\"2800\",\"2800\",\"\"\r\n");
}

// Lines and fields far longer than the blocks and than the chunks the text is handed on in.
TEST(StreamingConversionTest, LinesLongerThanTheBlocksConvert) {
    const std::string memo(600000, 'm');
    const std::string bytes = kNineColumns + memo + "\r\n1,2,3,\"" + std::string(300000, ' ') +
                              "-5\",\"" + memo + "\",6,7,8,9\r\n";
    for (const std::size_t block_size : {4096, 65536, 1 << 18, 1 << 20}) {
        EXPECT_EQ(ByStream<FastScanner>(bytes, block_size), ByLines(bytes))
            << "blocks of " << block_size;
    }
}

// Lines of very many empty fields, left out, and lines of as many that end in data (kept, or
// failing on the empty amount), across blocks of every kind of size: what is held of a line while
// it shows no data is only how many empty fields of each kind came.
TEST(StreamingConversionTest, LinesOfManyEmptyFieldsConvertAlike) {
    std::string quoted;
    for (int field = 0; field < 200000; ++field) {
        quoted += "\"\",";
    }
    const std::string commas(1000000, ',');
    const std::string kept = kNineColumns + "\r\n" + commas + "\r\n" + quoted + "\r\n1,2,3,\"-5\"" +
                             commas + quoted + "\r\n" + quoted + commas;
    const std::string failing = kNineColumns + "\r\n" + commas + "\r\n" + quoted + commas + "x\r\n";
    ASSERT_EQ(ByLines(kept).failure, "");
    ASSERT_EQ(ByLines(failing).failing_line, 3u);
    for (const std::string& bytes : {kept, failing}) {
        for (const std::size_t block_size : {4093, 65536, 1 << 18}) {
            EXPECT_EQ(ByStream<FastScanner>(bytes, block_size), ByLines(bytes))
                << "blocks of " << block_size;
            EXPECT_EQ(ByStream<PlainScanner>(bytes, block_size), ByLines(bytes))
                << "plain scanner, blocks of " << block_size;
        }
    }
}

// Handed on line by line, for one file per institution: the lines join to the same text, and
// each comes with its number, its field count, its fifth field, its own text and its cells
// exactly as the window's road hands on the same file's lines, whatever the blocks.
TEST(StreamingConversionTest, LinesHandedOnComeAsTheLineListsHandThemOn) {
    const std::vector<std::string> inputs = {
        "h\r\n1,2,3,\"-1500\",\"Bank, A\",6\r\n1,2,3,7,Card\n1,2,3,\"0\",\"\"\r\n1,2,3,4\r\n",
        "\xe6\x97\xa5\r\n\"1,x\",2,3,4,\"a\"\"b\"\r1,2,3,4," + std::string(300, 'z') + ",6",
        std::string("h\0x\r\n1\0002,3,\"4\"\0\"5\",6\r\n", 22),
        "h\r\n\r\n,,,,\r\n1,2,3,4,A\r\n\"\",\"\",\"\"\r\n,,\"\",5,\"B\"\r\n,,,",
        "h1,h2,h3,h4,h5\r\n1,2,3,-1500,Bank\r\n,,,,\r\n\r\n\"\",\"\"\r\n,,\"\",\"5\",,\"\",,,\r\n,"
        "\"\",\r\n\"\",,\"\"",
    };
    for (const std::string& bytes : inputs) {
        const Outcome whole = ByLines(bytes);
        ASSERT_EQ(whole.failure, "");
        std::vector<testing::HandedLine> by_lines;
        HandOnLines(ConvertExport(LineList::FromText(bytes)), testing::KeepLines(by_lines));
        for (std::size_t block_size = 1; block_size <= bytes.size() + 1; ++block_size) {
            std::vector<testing::HandedLine> by_stream;
            ExportStream stream(testing::KeepLines(by_stream));
            for (std::size_t start = 0; start < bytes.size(); start += block_size) {
                stream.Convert(std::string_view(bytes).substr(start, block_size));
            }
            stream.Finish();
            std::string joined;
            for (const testing::HandedLine& line : by_stream) {
                joined += line.head + line.tail;
            }
            EXPECT_EQ(joined, whole.text) << "blocks of " << block_size;
            ASSERT_EQ(by_stream.size(), by_lines.size()) << "blocks of " << block_size;
            for (std::size_t index = 0; index < by_lines.size(); ++index) {
                EXPECT_TRUE(by_stream[index] == by_lines[index])
                    << "line " << index + 1 << ", blocks of " << block_size << ": "
                    << by_stream[index].head << " / " << by_lines[index].head;
            }
        }
    }
}

// A header beyond what is looked at to settle the byte-order mark is not held back whole.
TEST(StreamingConversionTest, HeadersLongerThanTheLookLimitConvertAlike) {
    const std::size_t limit = HeaderByteOrderMark::kLookLimit;
    std::string utf8;
    while (utf8.size() < limit + 10) {
        utf8 += "\xe6\x97\xa5";  // 日, cut by the limit in some of the cases below
    }
    for (const std::string& header :
         {std::string(limit + 5, 'a') + "\xe6\x97\xa5", utf8.substr(0, limit - 1) + "\x93\xfa",
          utf8, utf8 + "\x93\xfa"}) {
        const std::string bytes = header + "\r\n1,2,3,\"-1\"\r\n";
        for (const std::size_t block_size : {1000, 65536, 1 << 18}) {
            EXPECT_EQ(ByStream<FastScanner>(bytes, block_size), ByLines(bytes))
                << "blocks of " << block_size;
            EXPECT_EQ(ByStream<PlainScanner>(bytes, block_size), ByLines(bytes))
                << "plain scanner, blocks of " << block_size;
        }
    }
}

// After a write fails nothing more is written, but the conversion goes on to its own outcome.
TEST(StreamingConversionTest, AFailedWriteStopsTheWritingButNotTheConversion) {
    std::string transactions;
    while (transactions.size() < (1u << 20)) {
        transactions += "1,2,3,\"-1500\",5,6,7,8,9\r\n";
    }
    for (const std::string& tail : {std::string(), std::string("1,2,3,\"x\"\r\n")}) {
        int writes = 0;
        ExportStream stream([&writes](std::string_view) {
            ++writes;
            return false;
        });
        const std::string bytes = "h\r\n" + transactions + tail;
        try {
            stream.Convert(bytes);
            EXPECT_EQ(stream.Finish(), ExpectedFieldCount);
            EXPECT_TRUE(tail.empty()) << "the bad amount went unnoticed";
        } catch (const ConversionError& error) {
            EXPECT_EQ(error.message(), "\"x\" is an invalid integer");
        }
        EXPECT_EQ(writes, 1);
    }
}

bool operator==(const LineShape& a, const LineShape& b) {
    if (a.line_start != b.line_start || a.line_break != b.line_break ||
        a.separators != b.separators) {
        return false;
    }
    for (std::size_t index = 0; index < LineShape::kNotedFields; ++index) {
        const std::string_view field_a = a.Field(index);
        const std::string_view field_b = b.Field(index);
        if (field_a.data() != field_b.data() || field_a.size() != field_b.size()) {
            return false;
        }
    }
    return true;
}

// Lines whose quotes settle them from the masks, and lines that need their fields walked: the
// SSE2 scanner describes each as the plain walk does, from every line start, for lines that
// cross its windows at every offset.
TEST(ByteScannerTest, ScannersDescribeLinesAlike) {
    const std::vector<std::string> lines = {
        kNineColumns,
        "",
        "\"a,b\",\"c\"\"d\",\"\"\"\",\"-12\",\"\"\"x,\",y",
        "\"a\"b,\"c,d\",3,\"4\"\"\"",
        "ab\"c,d\"e,f,\"8\",g",
        std::string("1,2\0003,\"4\",5", 12),
        std::string("\"1\0\",2,3,\"4\",5", 14),
        "\"unclosed,quote,to,the,end",
        "\"a\"\",b,c,d\",e",
        "1,2,3",
        "\"\",\"\",\"\",\"\"",
        kNineColumns + ",\"ID\",\"x,y\",z,,,",
        ",,,,,,,,,,,,",
    };
    int mismatches = 0;
    for (const std::string& line : lines) {
        for (std::size_t lead = 0; lead < 70; ++lead) {
            for (const std::string_view line_break : {"\r\n", "\n", "\r"}) {
                const std::string text =
                    std::string(lead, ',') + "\n" + line + std::string(line_break) + line + "\r\n";
                const char* const begin = text.data();
                const char* const end = begin + text.size();
                FastScanner fast(begin, end);
                const PlainScanner plain(begin, end);
                for (const char* line_start :
                     {begin + lead + 1, begin + lead + 1 + line.size() + line_break.size()}) {
                    LineShape by_masks;
                    LineShape by_fields;
                    const bool described = fast.DescribeLine(line_start, by_masks);
                    if (described != plain.DescribeLine(line_start, by_fields) ||
                        (described && !(by_masks == by_fields))) {
                        ADD_FAILURE() << ::testing::PrintToString(line) << " after " << lead;
                        ++mismatches;
                    }
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// Every position of every byte either search stops at, in texts around one and two of the SSE2
// scanner's windows, searched from every position forwards (as the conversion does) and back.
TEST(ByteScannerTest, ScannersFindWhatAPlainSearchFinds) {
    const std::string_view quote_or_break = "\"\r\n";
    const std::string_view separator_or_break{",\0\r\n", 4};
    std::vector<std::size_t> lengths;
    for (const auto& [first, last] : {std::pair{0, 20}, std::pair{60, 68}, std::pair{124, 132}}) {
        for (int length = first; length <= last; ++length) {
            lengths.push_back(static_cast<std::size_t>(length));
        }
    }
    int mismatches = 0;
    for (const std::size_t length : lengths) {
        for (std::size_t at = 0; at <= length; ++at) {
            for (const char byte : {'"', ',', '\0', '\r', '\n'}) {
                std::string text(length, 'x');
                if (at < length) {
                    text[at] = byte;
                }
                const char* const begin = text.data();
                const char* const end = begin + text.size();
                FastScanner fast(begin, end);
                const PlainScanner plain(begin, end);
                const auto check = [&](const char* from) {
                    const char* quote =
                        std::find_first_of(from, end, quote_or_break.begin(), quote_or_break.end());
                    const char* separator = std::find_first_of(
                        from, end, separator_or_break.begin(), separator_or_break.end());
                    if (fast.FindQuoteOrBreak(from) != quote ||
                        plain.FindQuoteOrBreak(from) != quote ||
                        fast.FindSeparatorOrBreak(from) != separator ||
                        plain.FindSeparatorOrBreak(from) != separator) {
                        ADD_FAILURE() << "byte " << int{byte} << " at " << at << " of " << length
                                      << ", searched from " << (from - begin);
                        ++mismatches;
                    }
                };
                for (const char* from = begin; from <= end && mismatches < 10; ++from) {
                    check(from);
                }
                for (const char* from = end; from != begin && mismatches < 10;) {
                    check(--from);
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace tallyport
