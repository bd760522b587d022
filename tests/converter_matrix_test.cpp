// Bad inputs and faults while saving, run through tallyport-convert. Each case checks the
// message and exit status, and that nothing was lost: every file that was there keeps its bytes
// (and links their targets), and no temporary file is left behind. The tests run as root in CI,
// so the faults are ones root cannot bypass: a missing folder, a path under a file, a file-size
// limit.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "conversion/base/errors.h"
#include "conversion/compose/line_files.h"
#include "conversion/compose/user_texts.h"
#include "conversion/files/file_io.h"
#include "tests/converter_run.h"
#include "tests/test_support.h"
#include "tests/unnamed_files.h"

namespace tallyport {
namespace {

namespace fs = std::filesystem;
using testing::ConverterOptions;
using testing::ConverterRun;
using testing::HasUnnamedFiles;
using testing::ReadWholeFile;
using testing::RunConverter;

// A ten-column export as Money Forward writes it: CP932 text, every field quoted, CR LF.
const std::string& kHeader = testing::kMoneyForwardHeader10;

std::string Row(const std::string& amount, const std::string& id) {
    return "\"1\",\"2024/05/01\",\"\x83\x52\x83\x93\x83\x72\x83\x6a\",\"" + amount +
           "\",\"\x8a\x79\x93\x56\x83\x4a\x81\x5b\x83\x68\",\"\x90\x48\x94\xef\",\"\","
           "\"\x83\x81\x83\x82, \x83\x81\x83\x82\",\"0\",\"" +
           id + "\"";
}

const std::string kExport =
    kHeader + "\r\n" + Row("-1500", "a1") + "\r\n" + Row("2800", "b2") + "\r\n";
const std::string kConverted = kHeader + ",\"Income\",\"Outgo\"\r\n" + Row("-1500", "a1") +
                               ",\"\",\"1500\"\r\n" + Row("2800", "b2") + ",\"2800\",\"\"\r\n";

std::string Reported(std::string_view message) {
    return "tallyport-convert: " + std::string(message) + "\n";
}

// A line that does not convert is reported with where it is: line_number counts from 1.
std::string Reported(std::string_view message, std::uint64_t line_number, const fs::path& input) {
    if (line_number == 0) {
        return Reported(message);
    }
    return Reported(message) +
           Reported("line " + std::to_string(line_number) + " of " + input.string());
}

// Standard error of a failure or refusal: the reported lines, then one line of advice saying
// each of advice_says.
void ExpectReportedWithAdvice(const std::string& err, const std::string& reported,
                              const std::vector<std::string>& advice_says = {}) {
    ASSERT_TRUE(err.starts_with(reported)) << err;
    const std::string advice = err.substr(reported.size());
    const std::string prefix = "tallyport-convert: ";
    ASSERT_TRUE(advice.starts_with(prefix) && advice.size() > prefix.size() + 1 &&
                advice.find('\n') == advice.size() - 1)
        << "not one line of advice: " << advice;
    for (const std::string& said : advice_says) {
        EXPECT_NE(advice.find(said), std::string::npos) << said << " not in " << advice;
    }
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Everything under a folder: each entry's kind with its bytes, link target or permissions.
using FolderState = std::map<std::string, std::string>;

FolderState StateOf(const fs::path& folder) {
    FolderState state;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).string();
        const fs::file_status status = entry.symlink_status();
        const auto permissions = static_cast<unsigned>(status.permissions());
        if (fs::is_symlink(status)) {
            state[name] = "link to " + fs::read_symlink(entry.path()).string();
        } else if (fs::is_regular_file(status)) {
            state[name] = "file " + std::to_string(permissions) + ": " + ReadWholeFile(entry);
        } else if (fs::is_directory(status)) {
            state[name] = "folder " + std::to_string(permissions);
        } else {
            state[name] = "other " + std::to_string(static_cast<int>(status.type()));
        }
    }
    return state;
}

class ConverterMatrixTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = MakeTemporaryFolder();
        capture_ = MakeTemporaryFolder();
    }
    void TearDown() override {
        fs::remove_all(folder_);
        fs::remove_all(capture_);
    }

    static fs::path MakeTemporaryFolder() {
        std::string pattern = (fs::temp_directory_path() / "tallyport-matrix.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a temporary folder");
        }
        return pattern;
    }

    fs::path Path(const std::string& name) const { return folder_ / name; }
    ConverterRun Convert(const fs::path& input, const fs::path& output,
                         const ConverterOptions& options = {}) const {
        return RunConverter({input.string(), output.string()}, capture_, options);
    }

    fs::path folder_;
    fs::path capture_;
};

// --- Inputs that are not exports, or not files at all -------------------------------------

struct InputCase {
    const char* name;
    // Makes the input in the folder and returns its path.
    std::function<fs::path(const fs::path& folder)> make;
    int status;
    std::string message;
    std::uint64_t line_number = 0;  // of a line that does not convert
    // What the advice below the message must say.
    std::vector<std::string> advice_says = {};
};

void PrintTo(const InputCase& c, std::ostream* out) { *out << c.name; }

fs::path MakeFile(const fs::path& folder, const std::string& bytes) {
    WriteFile(folder / "in.csv", bytes);
    return folder / "in.csv";
}

std::string EveryByteValueTwice() {
    std::string bytes;
    for (int round = 0; round < 2; ++round) {
        for (int value = 0; value < 256; ++value) {
            bytes.push_back(static_cast<char>(value));
        }
    }
    return bytes;
}

std::string Utf16LittleEndianWithBom(const std::string& ascii_and_breaks) {
    std::string bytes = "\xff\xfe";
    for (const char byte : ascii_and_breaks) {
        bytes.push_back(byte);
        bytes.push_back('\0');
    }
    return bytes;
}

class BadInput : public ConverterMatrixTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(BadInput, IsAnsweredAndTouchesNothing) {
    WriteFile(Path("out.csv"), "the previous month's conversion\r\n");
    const fs::path input = GetParam().make(folder_);
    const FolderState before = StateOf(folder_);

    const ConverterRun run = Convert(input, Path("out.csv"));

    ASSERT_FALSE(run.hung) << "the converter blocked";
    EXPECT_EQ(run.status, GetParam().status);
    ExpectReportedWithAdvice(run.err, Reported(GetParam().message, GetParam().line_number, input),
                             GetParam().advice_says);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(StateOf(folder_), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInput,
    ::testing::Values(
        InputCase{"EmptyFile",
                  [](const fs::path& f) { return MakeFile(f, ""); },
                  1,
                  std::string(kNotConvertibleText),
                  0,
                  {"空"}},
        // Line 0 ends at 0x0A; line 1 is the two bytes 0x0B 0x0C, which is one field.
        InputCase{"BinaryGarbage",
                  [](const fs::path& f) { return MakeFile(f, EveryByteValueTwice()); },
                  2,
                  "List index (3) out of bounds",
                  2,
                  {"項目が 1 個"}},
        // Excel's "Unicode text": refused from its byte-order mark before any line is read.
        InputCase{"Utf16Export",
                  [](const fs::path& f) {
                      return MakeFile(f, Utf16LittleEndianWithBom("\"ID\",\"x\"\r\n\"1\",\"2\","
                                                                  "\"3\",\"-5\"\r\n"));
                  },
                  1,
                  std::string(kNotConvertibleText),
                  0,
                  {"UTF-16", "CSV"}},
        InputCase{"ExcelWorkbook",
                  [](const fs::path& f) {
                      return MakeFile(f, std::string("PK\x03\x04\x14\0\x06\0", 8) +
                                             "[Content_Types].xml\n\n\n");
                  },
                  1,
                  std::string(kNotConvertibleText),
                  0,
                  {".xlsx", "CSV"}},
        InputCase{"OldExcelWorkbook",
                  [](const fs::path& f) {
                      return MakeFile(f, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\r\n\r\nx");
                  },
                  1,
                  std::string(kNotConvertibleText),
                  0,
                  {".xls"}},
        InputCase{"AddedColumn",
                  [](const fs::path& f) {
                      return MakeFile(
                          f, kHeader + ",\"added\"\r\n" + Row("-1500", "a1") + ",\"x\"\r\n");
                  },
                  1,
                  std::string(kNotConvertibleText),
                  0,
                  {"項目が 11 個", "列が足されて"}},
        InputCase{"RemovedColumn",
                  [](const fs::path& f) {
                      return MakeFile(f,
                                      "\"a\",\"b\",\"c\",\"d\",\"e\",\"f\",\"g\",\"h\"\r\n"
                                      "\"1\",\"2\",\"3\",\"-5\",\"5\",\"6\",\"7\",\"8\"\r\n");
                  },
                  1,
                  std::string(kNotConvertibleText),
                  0,
                  {"項目が 8 個", "列が消されて"}},
        // Rows cleared in a spreadsheet after the last transaction are left out: the line
        // before them is what the check reads.
        InputCase{"RemovedColumnThenClearedRows",
                  [](const fs::path& f) {
                      return MakeFile(f,
                                      "a,b,c,d,e,f,g,h\r\n1,2024/5/1,3,-5,5,6,7,8\r\n"
                                      ",,,,,,,\r\n,,,,,,,,,\r\n");
                  },
                  1,
                  std::string(kNotConvertibleText),
                  0,
                  {"項目が 8 個", "列が消されて"}},
        InputCase{"ConvertedAlready",
                  [](const fs::path& f) { return MakeFile(f, kConverted); },
                  1,
                  std::string(kNotConvertibleText),
                  0,
                  {"変換済み"}},
        // Excel's Alt+Enter: a memo holding a line break breaks the line; its second part is
        // too short.
        InputCase{"CellHoldingALineBreak",
                  [](const fs::path& f) {
                      return MakeFile(f, kHeader + "\r\n" + Row("-1500", "a1") + "\r\n" +
                                             "\"1\",\"2024/05/02\",\"x\",\"-5\",\"y\",\"z\","
                                             "\"\",\"first line\r\nsecond line\",\"0\",\"c3\"\r\n");
                  },
                  2,
                  "List index (3) out of bounds",
                  4,
                  {"Alt+Enter", "1 行"}},
        InputCase{"LineTooShort",
                  [](const fs::path& f) {
                      return MakeFile(f, kHeader + "\r\n\"1\",\"2024/05/02\",\"x\"\r\n");
                  },
                  2,
                  "List index (3) out of bounds",
                  2,
                  {"項目が 3 個", "10 列"}},
        InputCase{"AmountWithThousandsSeparator",
                  [](const fs::path& f) {
                      return MakeFile(f, kHeader + "\r\n" + Row("-1,500", "a1") + "\r\n");
                  },
                  2,
                  "\"-1,500\" is an invalid integer",
                  2,
                  {"1,500", "書式"}},
        InputCase{"NamedPipe",
                  [](const fs::path& f) {
                      ::mkfifo((f / "pipe.csv").c_str(), 0600);
                      return f / "pipe.csv";
                  },
                  1,
                  std::string(kFileNotFoundText),
                  0,
                  {"pipe.csv」はファイルではありません"}},
        InputCase{"Folder",
                  [](const fs::path& f) {
                      fs::create_directory(f / "export.csv");
                      return f / "export.csv";
                  },
                  1,
                  std::string(kFileNotFoundText),
                  0,
                  {"export.csv」はフォルダー"}},
        InputCase{"ParentIsAFile",
                  [](const fs::path& f) { return MakeFile(f, kExport) / "in.csv"; },
                  1,
                  std::string(kFileNotFoundText),
                  0,
                  {"in.csv/in.csv」はありません"}},
        InputCase{"NothingThere",
                  [](const fs::path& f) { return f / "missing.csv"; },
                  1,
                  std::string(kFileNotFoundText),
                  0,
                  {"missing.csv」はありません"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A file removed between the converter's existence test and its reading cannot be staged
// reliably from outside the process, so this takes the same two steps through the core:
// the file passes the test, goes, and reading it fails with the open message (which the
// converter reports as a failure, exit status 2).
TEST_F(ConverterMatrixTest, FileVanishingBeforeItIsReadFailsWithTheOpenMessage) {
    const fs::path input = MakeFile(folder_, kExport);
    ASSERT_TRUE(IsRegularFile(input));
    fs::remove(input);
    try {
        LoadLines(input);
        FAIL() << "a removed file was read";
    } catch (const FileError& error) {
        EXPECT_EQ(error.message(), "Unable to open file \"" + input.string() + "\"");
    }
}

// One line of 100 MB: a header whose memo column is huge. It converts like any other, in blocks,
// in memory that does not grow with the line.
TEST_F(ConverterMatrixTest, HundredMegabyteLineConverts) {
    constexpr std::size_t kMemoSize = 100u << 20;
    const std::string start = "\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"";
    const std::string end = "\",\"9\"";
    std::string memo_block;
    while (memo_block.size() < (1u << 20)) {
        memo_block += "\x83\x81\x83\x82, ";  // "メモ, " in CP932
    }
    {
        std::ofstream file(Path("big.csv"), std::ios::binary);
        file << start;
        for (std::size_t written = 0; written < kMemoSize; written += memo_block.size()) {
            file << memo_block;
        }
        file << end;
    }
    const std::uintmax_t line_size = fs::file_size(Path("big.csv"));

    const ConverterRun run = Convert(Path("big.csv"), Path("out.csv"));

    ASSERT_FALSE(run.hung);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_LT(run.peak_rss_kib, 64 << 10) << "the converter held the line in memory";
    const std::string suffix = ",\"Income\",\"Outgo\"\r\n";
    ASSERT_EQ(fs::file_size(Path("out.csv")), line_size + suffix.size());
    std::ifstream in(Path("big.csv"), std::ios::binary);
    std::ifstream out(Path("out.csv"), std::ios::binary);
    std::vector<char> in_block(1 << 20);
    std::vector<char> out_block(1 << 20);
    for (std::uintmax_t offset = 0; offset < line_size; offset += in_block.size()) {
        const auto count = static_cast<std::streamsize>(
            std::min<std::uintmax_t>(in_block.size(), line_size - offset));
        in.read(in_block.data(), count);
        out.read(out_block.data(), count);
        ASSERT_TRUE(std::equal(in_block.begin(), in_block.begin() + count, out_block.begin()))
            << "output differs from the input in the block at " << offset;
    }
    std::string tail(suffix.size(), '\0');
    out.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    EXPECT_EQ(tail, suffix);
}

// --- Outputs that cannot be written ---------------------------------------------------------

struct OutputCase {
    const char* name;
    // Prepares the folder and returns the output path to ask for.
    std::function<fs::path(const fs::path& folder)> make;
    // What the advice below the message must say: the system's reason.
    std::string advice_says;
    // Whether the converter runs as an ordinary user rather than as the tests' own user.
    bool as_ordinary_user = false;
};

void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.name; }

class UncreatableOutput : public ConverterMatrixTest,
                          public ::testing::WithParamInterface<OutputCase> {};

TEST_P(UncreatableOutput, FailsNamingThePathAndTouchesNothing) {
    WriteFile(Path("in.csv"), kExport);
    const fs::path output = GetParam().make(folder_);
    const FolderState before = StateOf(folder_);
    ConverterOptions options;
    options.as_ordinary_user = GetParam().as_ordinary_user;

    const ConverterRun run = Convert(Path("in.csv"), output, options);

    EXPECT_EQ(run.status, 2);
    ExpectReportedWithAdvice(run.err, Reported("Unable to create file \"" + output.string() + "\""),
                             {GetParam().advice_says});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(StateOf(folder_), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UncreatableOutput,
    ::testing::Values(OutputCase{"FolderDoesNotExist",
                                 [](const fs::path& f) { return f / "no-such-folder" / "out.csv"; },
                                 "no-such-folder」がありません"},
                      OutputCase{"PathIsAFolder",
                                 [](const fs::path& f) {
                                     fs::create_directory(f / "out.csv");
                                     WriteFile(f / "out.csv" / "kept.csv", "kept");
                                     return f / "out.csv";
                                 },
                                 "フォルダーや装置"},
                      OutputCase{"PathUnderARegularFile",
                                 [](const fs::path& f) {
                                     WriteFile(f / "plain.csv", "plain");
                                     return f / "plain.csv" / "out.csv";
                                 },
                                 "plain.csv」がありません"},
                      OutputCase{"LinkToAFolder",
                                 [](const fs::path& f) {
                                     fs::create_directory(f / "real");
                                     fs::create_directory_symlink("real", f / "out.csv");
                                     return f / "out.csv";
                                 },
                                 "フォルダーや装置"},
                      // Stands for devices too, which tests cannot make.
                      OutputCase{"NamedPipe",
                                 [](const fs::path& f) {
                                     ::mkfifo((f / "out.csv").c_str(), 0600);
                                     return f / "out.csv";
                                 },
                                 "フォルダーや装置"},
                      OutputCase{"LinkToANamedPipe",
                                 [](const fs::path& f) {
                                     ::mkfifo((f / "pipe").c_str(), 0600);
                                     fs::create_symlink("pipe", f / "out.csv");
                                     return f / "out.csv";
                                 },
                                 "フォルダーや装置"},
                      // More than the 255 bytes a name may have: 90 Japanese characters.
                      OutputCase{"NameTooLong",
                                 [](const fs::path& f) {
                                     std::string name;
                                     for (int count = 0; count < 90; ++count) {
                                         name += "\xE5\xAE\xB6";  // 家
                                     }
                                     return f / (name + ".csv");
                                 },
                                 "長すぎ"},
                      // The folder would let the user replace it.
                      OutputCase{"FileTheUserMayNotWrite",
                                 [](const fs::path& f) {
                                     fs::permissions(f, fs::perms::all);
                                     WriteFile(f / "out.csv", "old\r\n");
                                     fs::permissions(f / "out.csv", fs::perms(0444));
                                     return f / "out.csv";
                                 },
                                 "読み取り専用", true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- A write that fails half-way --------------------------------------------------------------

std::string LargeExport() {
    std::string text = kHeader + "\r\n";
    for (int index = 0; index < 3000; ++index) {
        text += Row(std::to_string(index - 1500), "id" + std::to_string(index)) + "\r\n";
    }
    return text;
}

class WriteFailingHalfWay : public ConverterMatrixTest,
                            public ::testing::WithParamInterface<bool> {};

// The file-size limit stops the write at 64 KiB of a 300 KB output; the file being replaced
// (a previous output, or the input itself) must come through whole.
TEST_P(WriteFailingHalfWay, KeepsTheFileBeingReplaced) {
    const bool output_is_input = GetParam();
    WriteFile(Path("in.csv"), LargeExport());
    WriteFile(Path("out.csv"), "the previous month's conversion\r\n");
    const fs::path output = output_is_input ? Path("in.csv") : Path("out.csv");
    const FolderState before = StateOf(folder_);

    ConverterOptions limits;
    limits.file_size_limit = 64 << 10;
    const ConverterRun run = Convert(Path("in.csv"), output, limits);

    EXPECT_EQ(run.status, 2);
    // Past the file-size limit the system answers as a FAT32 drive does past 4 GB.
    ExpectReportedWithAdvice(run.err, Reported("Stream write error"), {"4 GB"});
    EXPECT_EQ(StateOf(folder_), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteFailingHalfWay, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "OverTheInput" : "OverAnotherFile");
});

// The converter writes while it converts, yet a file that fails or is refused is answered as
// if nothing had been written: a line's failure before a refusal, and both before the output's
// own failure to be created or written.
struct PrecedenceCase {
    const char* name;
    std::string last_line;
    bool output_folder_missing;
    int status;
    std::string message;
    std::uint64_t line_number = 0;  // of a line that does not convert
};

void PrintTo(const PrecedenceCase& c, std::ostream* out) { *out << c.name; }

class FailureOrder : public ConverterMatrixTest,
                     public ::testing::WithParamInterface<PrecedenceCase> {};

TEST_P(FailureOrder, TheFilesOwnOutcomeComesFirst) {
    WriteFile(Path("in.csv"), LargeExport() + GetParam().last_line);
    WriteFile(Path("out.csv"), "the previous month's conversion\r\n");
    const fs::path output =
        GetParam().output_folder_missing ? Path("no-such-folder/out.csv") : Path("out.csv");
    const FolderState before = StateOf(folder_);
    ConverterOptions limits;
    limits.file_size_limit = 64 << 10;

    const ConverterRun run = Convert(Path("in.csv"), output, limits);

    EXPECT_EQ(run.status, GetParam().status);
    ExpectReportedWithAdvice(run.err,
                             Reported(GetParam().message, GetParam().line_number, Path("in.csv")));
    EXPECT_EQ(StateOf(folder_), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailureOrder,
    ::testing::Values(PrecedenceCase{"BadAmountBeforeTheWriteError", Row("1.5", "x") + "\r\n",
                                     false, 2, "\"1.5\" is an invalid integer", 3002},
                      PrecedenceCase{"BadAmountBeforeTheCreateError", Row("1.5", "x") + "\r\n",
                                     true, 2, "\"1.5\" is an invalid integer", 3002},
                      PrecedenceCase{"ShortLineBeforeTheWriteError", "\"1\",\"2\"\r\n", false, 2,
                                     "List index (3) out of bounds", 3002},
                      PrecedenceCase{"RefusalBeforeTheWriteError", "\"1\",\"2\",\"3\",\"4\"\r\n",
                                     false, 1, std::string(kNotConvertibleText)},
                      PrecedenceCase{"RefusalBeforeTheCreateError", "\"1\",\"2\",\"3\",\"4\"\r\n",
                                     true, 1, std::string(kNotConvertibleText)}),
    [](const auto& info) { return std::string(info.param.name); });

// Standard output gets the converted text only once the whole file has converted: the large
// part before the last line would otherwise be out already.
TEST_F(ConverterMatrixTest, StandardOutputGetsNothingFromAFileThatFailsAtItsEnd) {
    for (const PrecedenceCase& c : {PrecedenceCase{"BadAmount", Row("1.5", "x"), false, 2,
                                                   "\"1.5\" is an invalid integer", 3002},
                                    PrecedenceCase{"NotAnExport", "\"1\",\"2\",\"3\",\"4\"", false,
                                                   1, std::string(kNotConvertibleText)}}) {
        WriteFile(Path("in.csv"), LargeExport() + c.last_line);
        const ConverterRun run = RunConverter({Path("in.csv").string(), "-"}, capture_);
        EXPECT_EQ(run.status, c.status) << c.name;
        ExpectReportedWithAdvice(run.err, Reported(c.message, c.line_number, Path("in.csv")));
        EXPECT_EQ(run.out.size(), 0u) << c.name;
    }
}

// Writing to standard output ("-") that has no room left.
TEST_F(ConverterMatrixTest, FullStandardOutputFails) {
    WriteFile(Path("in.csv"), kExport);
    const FolderState before = StateOf(folder_);
    ConverterOptions options;
    options.standard_output = "/dev/full";
    const ConverterRun run = RunConverter({Path("in.csv").string(), "-"}, capture_, options);
    EXPECT_EQ(run.status, 2);
    ExpectReportedWithAdvice(run.err, Reported("Stream write error"));
    EXPECT_EQ(StateOf(folder_), before);
}

// --- Closed standard streams -----------------------------------------------------------------

struct ClosedStreamCase {
    const char* name;
    // The standard descriptor closed when the converter starts.
    int closed;
    // Whether the output is "-" rather than out.csv.
    bool to_standard_output;
    int status;
    // What standard error shows, when it is open.
    std::string message;
};

void PrintTo(const ClosedStreamCase& c, std::ostream* out) { *out << c.name; }

class ClosedStandardStream : public ConverterMatrixTest,
                             public ::testing::WithParamInterface<ClosedStreamCase> {};

// A closed standard output cannot take the text: the conversion fails instead of reporting
// success for text that went nowhere. A closed stream the converter does not use changes nothing,
// and no file the converter opens takes a closed stream's number in its place.
TEST_P(ClosedStandardStream, FailsOnlyWhenTheTextHasNowhereToGo) {
    const ClosedStreamCase& c = GetParam();
    WriteFile(Path("in.csv"), kExport);
    WriteFile(Path("out.csv"), "the previous month's conversion\r\n");
    FolderState expected = StateOf(folder_);
    if (c.status == 0 && !c.to_standard_output) {
        const auto mode = static_cast<unsigned>(fs::status(Path("out.csv")).permissions());
        expected["out.csv"] = "file " + std::to_string(mode) + ": " + kConverted;
    }
    ConverterOptions options;
    options.closed_descriptors = {c.closed};

    const ConverterRun run = RunConverter(
        {Path("in.csv").string(), c.to_standard_output ? "-" : Path("out.csv").string()}, capture_,
        options);

    EXPECT_EQ(run.status, c.status);
    if (c.closed == 2 || c.message.empty()) {
        EXPECT_EQ(run.err, "");
    } else {
        ExpectReportedWithAdvice(run.err, c.message);
    }
    const bool output_expected = c.status == 0 && c.to_standard_output && c.closed != 1;
    EXPECT_EQ(run.out, output_expected ? kConverted : "");
    EXPECT_EQ(StateOf(folder_), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClosedStandardStream,
    ::testing::Values(ClosedStreamCase{"OutputClosedWritingToIt", 1, true, 2,
                                       Reported("Stream write error")},
                      ClosedStreamCase{"OutputClosedSavingAFile", 1, false, 0, ""},
                      ClosedStreamCase{"InputClosedWritingOut", 0, true, 0, ""},
                      ClosedStreamCase{"InputClosedSavingAFile", 0, false, 0, ""},
                      ClosedStreamCase{"ErrorClosedWritingOut", 2, true, 0, ""},
                      ClosedStreamCase{"ErrorClosedSavingAFile", 2, false, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConverterMatrixTest, HelpAndVersionFailOnAClosedStandardOutput) {
    ConverterOptions options;
    options.closed_descriptors = {1};
    for (const char* option : {"--help", "--version"}) {
        const ConverterRun run = RunConverter({option}, capture_, options);
        EXPECT_EQ(run.status, 2) << option;
        EXPECT_EQ(run.err, Reported("Stream write error")) << option;
    }
}

// --- Outputs that succeed: the input itself, and links -----------------------------------------

TEST_F(ConverterMatrixTest, OutputMayBeTheInputItself) {
    WriteFile(Path("in.csv"), kExport);
    fs::permissions(Path("in.csv"), fs::perms(0640));
    const ConverterRun run = Convert(Path("in.csv"), Path("in.csv"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(StateOf(folder_),
              (FolderState{{"in.csv", "file " + std::to_string(0640) + ": " + kConverted}}));
}

struct LinkCase {
    const char* name;
    // Makes links in the folder to "real/target.csv" and returns the output path to ask for.
    std::function<fs::path(const fs::path& folder)> make;
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

class OutputThroughLink : public ConverterMatrixTest,
                          public ::testing::WithParamInterface<LinkCase> {};

TEST_P(OutputThroughLink, ReplacesTheFileItNamesAndKeepsTheLinks) {
    WriteFile(Path("in.csv"), kExport);
    fs::create_directory(Path("real"));
    fs::create_directory(Path("links"));
    WriteFile(Path("real/target.csv"), "old target\r\n");
    fs::permissions(Path("real/target.csv"), fs::perms(0640));
    const fs::path output = GetParam().make(folder_);
    FolderState expected = StateOf(folder_);
    expected["real/target.csv"] = "file " + std::to_string(0640) + ": " + kConverted;

    const ConverterRun run = Convert(Path("in.csv"), output);

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(StateOf(folder_), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputThroughLink,
    ::testing::Values(LinkCase{"RelativeLinkInAnotherFolder",
                               [](const fs::path& f) {
                                   fs::create_symlink("../real/target.csv",
                                                      f / "links" / "out.csv");
                                   return f / "links" / "out.csv";
                               }},
                      LinkCase{"AbsoluteLink",
                               [](const fs::path& f) {
                                   fs::create_symlink(f / "real" / "target.csv",
                                                      f / "links" / "out.csv");
                                   return f / "links" / "out.csv";
                               }},
                      LinkCase{"ChainOfLinks",
                               [](const fs::path& f) {
                                   fs::create_symlink("../real/target.csv",
                                                      f / "links" / "second.csv");
                                   fs::create_symlink("second.csv", f / "links" / "out.csv");
                                   return f / "links" / "out.csv";
                               }}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The temporary file of a save -------------------------------------------------------------

// Links planted under the names a save might use for its temporary file, all pointing at a
// file elsewhere: none of them may redirect the write.
TEST_F(ConverterMatrixTest, PlantedLinksDoNotRedirectTheSave) {
    WriteFile(Path("in.csv"), kExport);
    WriteFile(Path("out.csv"), "old\r\n");
    fs::create_directory(Path("elsewhere"));
    WriteFile(Path("elsewhere/victim"), "not to be written\n");
    for (const char* name :
         {"out.csv.tmp", ".out.csv.tmp", "out.csv~", "out.csv.new", "out.csv.part", ".out.csv.swp",
          ".#out.csv", "#out.csv#", ".out.csv", ".out.csv.XXXXXX", ".out.csv.000000",
          ".out.csv.aaaaaa", ".out.csv.AAAAAA", "out.csv.XXXXXX", ".in.csv.XXXXXX"}) {
        fs::create_symlink(Path("elsewhere/victim"), Path(name));
    }
    fs::permissions(Path("out.csv"), fs::perms(0640));
    FolderState expected = StateOf(folder_);
    expected["out.csv"] = "file " + std::to_string(0640) + ": " + kConverted;

    const ConverterRun run = Convert(Path("in.csv"), Path("out.csv"));

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(StateOf(folder_), expected);
}

// A converter killed by the file-size limit half-way (SIGXFSZ not ignored) cannot clean up.
// Where the system has unnamed files, nothing of its save is left; elsewhere its temporary file
// stays where the save made it: a regular file beside the target, under a name that differs from
// run to run. The target itself still holds its old bytes.
TEST_F(ConverterMatrixTest, TemporaryFileIsPrivateToEachSave) {
    WriteFile(Path("in.csv"), LargeExport());
    fs::create_directory(Path("target-folder"));
    WriteFile(Path("target-folder/out.csv"), "old\r\n");
    ConverterOptions limits;
    limits.file_size_limit = 64 << 10;
    limits.killed_at_limit = true;
    const std::size_t leftovers_expected = HasUnnamedFiles(Path("target-folder")) ? 0 : 1;

    std::vector<std::string> temporary_names;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const ConverterRun run = Convert(Path("in.csv"), Path("target-folder/out.csv"), limits);
        EXPECT_EQ(run.status, 128 + SIGXFSZ);
        EXPECT_EQ(ReadWholeFile(Path("target-folder/out.csv")), "old\r\n");
        std::vector<fs::path> leftovers;
        for (const fs::directory_entry& entry : fs::directory_iterator(Path("target-folder"))) {
            if (entry.path().filename() != "out.csv") {
                leftovers.push_back(entry.path());
            }
        }
        ASSERT_EQ(leftovers.size(), leftovers_expected)
            << "no temporary file, or one in the target's own folder";
        for (const fs::path& leftover : leftovers) {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(leftover)));
            temporary_names.push_back(leftover.filename().string());
            fs::remove(leftover);
        }
    }
    if (!temporary_names.empty()) {
        EXPECT_NE(temporary_names[0], temporary_names[1]);
    }
    std::vector<std::string> names;
    for (const auto& entry : StateOf(folder_)) {
        names.push_back(entry.first);
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"in.csv", "target-folder", "target-folder/out.csv"}));
}

// --- A converter killed mid-way -------------------------------------------------------------

// An export of some tens of megabytes, big enough to be caught at any point of its conversion.
std::string BigExport() {
    std::string rows;
    for (int index = 0; index < 1000; ++index) {
        rows += Row(std::to_string(index * 37 - 18000), "id" + std::to_string(index)) + "\r\n";
    }
    std::string text = kHeader + "\r\n";
    text.reserve(text.size() + 300 * rows.size());
    for (int copy = 0; copy < 300; ++copy) {
        text += rows;
    }
    return text;
}

class KilledConversion : public ConverterMatrixTest,
                         public ::testing::WithParamInterface<double> {};

// Killed (SIGKILL) once it has written the given share of the output, the converter leaves the
// target with its old bytes and no other file in the folder: neither a temporary file nor a part
// of the output. At the share 1 everything is written and the save waits for the disk.
TEST_P(KilledConversion, LeavesTheTargetAndNoStrayFile) {
    const fs::path input = capture_ / "in.csv";
    WriteFile(input, BigExport());
    const ConverterRun whole = Convert(input, capture_ / "whole.csv");
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::uintmax_t output_size = fs::file_size(capture_ / "whole.csv");
    fs::remove(capture_ / "whole.csv");
    WriteFile(Path("out.csv"), "the previous month's conversion\r\n");
    const FolderState before = StateOf(folder_);

    ConverterOptions options;
    options.kill_after_written =
        std::max<std::uint64_t>(1, static_cast<std::uint64_t>(GetParam() * output_size));
    const ConverterRun run = Convert(input, Path("out.csv"), options);

    EXPECT_EQ(run.status, 128 + SIGKILL) << "the conversion ended before it was killed";
    EXPECT_EQ(StateOf(folder_), before);
}

INSTANTIATE_TEST_SUITE_P(Shares, KilledConversion, ::testing::Values(0.0, 0.25, 0.5, 0.9, 1.0),
                         [](const auto& info) {
                             return "At" + std::to_string(static_cast<int>(info.param * 100)) +
                                    "Percent";
                         });

}  // namespace
}  // namespace tallyport
