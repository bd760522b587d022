// Why reading or saving fails on Windows, as the system says it, and the line of advice a user
// reads below the message: a file another program holds open as Excel does, read-only files and
// the other refusals POSIX systems report alike, on the window's road and the command line's. A
// read or a save that fails leaves every file as it was and nothing beside them.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "conversion/base/errors.h"
#include "conversion/base/path_text.h"
#include "conversion/compose/failure_advice.h"
#include "conversion/compose/file_conversion.h"
#include "conversion/compose/line_files.h"
#include "conversion/compose/ofx_files.h"
#include "conversion/compose/piece_files.h"
#include "conversion/roads/export_conversion.h"
#include "tests/export_builder.h"
#include "tests/file_test_support.h"
#include "tests/holding_process.h"

namespace tallyport {
namespace {

namespace fs = std::filesystem;

const std::vector<testing::ExportRow> kRows = {
    {"2024/05/03", "コンビニ", "-1500", "三井住友カード", "食費", "食料品", "", "id0"},
    {"2024/05/02", "給与", "280000", "みずほ銀行", "収入", "給与", "", "id1"},
};

constexpr const char* kInput = "家計簿.csv";

// A way of converting the export and saving it: the window's (the lines loaded, converted,
// then saved) or the command line's (one streaming pass), into one of the three kinds of file.
struct Road {
    const char* name;
    // Converts the export at input and saves it in folder.
    std::function<void(const fs::path& input, const fs::path& folder)> run;
    // The file a refused save names: the one it saves, or the first of a set's pieces.
    const char* target;
    // The other files it saves, which a refused save leaves as they were too.
    std::vector<const char*> others;
};

ConversionResult WindowConversion(const fs::path& input) { return ConvertExport(LoadLines(input)); }

const std::vector<Road> kRoads = {
    {"Plain",
     [](const fs::path& input, const fs::path& folder) {
         ConvertExportFile(input, folder / PathFromUtf8("変換済み.csv"));
     },
     "変換済み.csv",
     {}},
    {"PlainFromTheWindow",
     [](const fs::path& input, const fs::path& folder) {
         SaveLines(folder / PathFromUtf8("変換済み.csv"), WindowConversion(input).lines);
     },
     "変換済み.csv",
     {}},
    {"Pieces",
     [](const fs::path& input, const fs::path& folder) {
         ConvertExportFileByInstitution(input, folder / PathFromUtf8("変換済み.csv"));
     },
     "変換済み_三井住友カード.csv",
     {"変換済み_みずほ銀行.csv"}},
    {"PiecesFromTheWindow",
     [](const fs::path& input, const fs::path& folder) {
         PieceFiles pieces(folder / PathFromUtf8("変換済み.csv"));
         DealConvertedExport(WindowConversion(input), pieces);
         pieces.Commit();
     },
     "変換済み_三井住友カード.csv",
     {"変換済み_みずほ銀行.csv"}},
    {"Ofx",
     [](const fs::path& input, const fs::path& folder) {
         ConvertExportFileToOfx(input, folder / PathFromUtf8("明細.ofx"));
     },
     "明細.ofx",
     {}},
    {"OfxFromTheWindow",
     [](const fs::path& input, const fs::path& folder) {
         SaveOfx(WindowConversion(input), folder / PathFromUtf8("明細.ofx"));
     },
     "明細.ofx",
     {}},
};

void PrintTo(const Road& road, std::ostream* out) { *out << road.name; }

// What a failed read or save threw, and the advice below it.
struct Failed {
    std::string message;
    FileReason reason = FileReason::kUnknown;
    std::string advice;
};

template <typename Action>
Failed FileFailureOf(Action action) {
    try {
        action();
    } catch (const FileError& error) {
        return {error.message(), error.reason(), FailureAdvice(error)};
    }
    return {"no failure", FileReason::kUnknown, ""};
}

// Every file and folder under a folder, by its path there: a file's bytes, or a mark for a
// folder.
using FolderState = std::map<std::string, std::string>;

class FileReasonTest : public testing::FileTest {
  protected:
    // The export, and an old file at every name a road saves under.
    void SetUp() override {
        FileTest::SetUp();
        Write(Path(kInput), testing::ExportText(kRows, testing::ExportForm::kMoneyForward));
        for (const Road& road : kRoads) {
            Write(Path(road.target), "old " + std::string(road.target) + "\r\n");
            for (const char* other : road.others) {
                Write(Path(other), "old " + std::string(other) + "\r\n");
            }
        }
    }
    // Files marked read-only cannot be removed.
    void TearDown() override {
        if (!folder_.empty()) {
            ::SetFileAttributesW(folder_.c_str(), FILE_ATTRIBUTE_NORMAL);
            for (const auto& entry : fs::recursive_directory_iterator(folder_)) {
                ::SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
            }
        }
        FileTest::TearDown();
    }

    FolderState State() const {
        FolderState state;
        for (const auto& entry : fs::recursive_directory_iterator(folder_)) {
            const std::string name = PathText(fs::relative(entry.path(), folder_));
            state[name] = entry.is_directory() ? "(folder)" : Read(entry.path());
        }
        return state;
    }

    // The advice names the file, says who holds it, and what to do; reading it and saving it
    // differ only in what to do again.
    void ExpectHeldOpen(const Failed& failed, const fs::path& held, bool reading) const {
        EXPECT_EQ(failed.reason, FileReason::kHeldOpen);
        EXPECT_NE(failed.advice.find("「" + PathText(held) + "」"), std::string::npos)
            << failed.advice;
        EXPECT_NE(failed.advice.find("ほかのプログラムが開いています"), std::string::npos)
            << failed.advice;
        EXPECT_NE(failed.advice.find("Excel などで開いている場合は閉じてから"), std::string::npos)
            << failed.advice;
        const std::string again = reading ? "もう一度選んで" : "もう一度保存して";
        EXPECT_NE(failed.advice.find(again), std::string::npos) << failed.advice;
    }
};

// --- Another program holds a file as Excel does -----------------------------------------------

// Excel opens the file it shows for reading and writing and shares only reading: the export
// cannot be read then (a file that may change while it is read is not converted), and no file
// it holds can be replaced. The read or save fails naming the file, and nothing changes.
struct HeldCase {
    const char* name;
    Road road;
    const char* held;
    bool reading;
};

void PrintTo(const HeldCase& c, std::ostream* out) { *out << c.name; }

std::vector<HeldCase> HeldCases() {
    std::vector<HeldCase> cases = {
        {"InputConverted", kRoads[0], kInput, true},
        {"InputLoadedByTheWindow", kRoads[1], kInput, true},
        {"InputConvertedToOfx", kRoads[4], kInput, true},
    };
    for (const Road& road : kRoads) {
        cases.push_back({road.name, road, road.target, false});
    }
    return cases;
}

class HeldByAnotherProgram : public FileReasonTest,
                             public ::testing::WithParamInterface<HeldCase> {};

TEST_P(HeldByAnotherProgram, FailsNamingItAndChangesNothing) {
    const HeldCase& c = GetParam();
    const FolderState before = State();
    testing::HoldingProcess other(Path(c.held));
    ASSERT_TRUE(other.holding()) << "the other process holds " << c.held;

    const Failed failed = FileFailureOf([&] { c.road.run(Path(kInput), folder_); });

    other.Release();
    EXPECT_EQ(failed.message, (c.reading ? "Unable to open file \"" : "Unable to create file \"") +
                                  PathTextOf(c.held) + "\"");
    ExpectHeldOpen(failed, Path(c.held), c.reading);
    EXPECT_EQ(State(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, HeldByAnotherProgram, ::testing::ValuesIn(HeldCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// --- What stands in the way of a save, as the system says ----------------------------------

struct Obstacle {
    const char* name;
    // Puts it in the way of the target, a file of that name in folder; returns the folder the
    // road is to save into.
    std::function<fs::path(const fs::path& folder, const fs::path& target)> put;
    FileReason reason;
    // What the advice says, in part.
    const char* advice_says;
};

void PrintTo(const Obstacle& obstacle, std::ostream* out) { *out << obstacle.name; }

void MarkReadOnly(const fs::path& path) {
    ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY)) << PathText(path);
}

const Obstacle kObstacles[] = {
    {"ReadOnlyFile",
     [](const fs::path& folder, const fs::path& target) {
         MarkReadOnly(folder / target);
         return folder;
     },
     FileReason::kReadOnly, "保存先のファイルかドライブが読み取り専用です。"},
    // Explorer's read-only mark on a folder applies to the files in it, and Windows ignores the
    // folder's own mark: its files refuse the save.
    {"FolderMadeReadOnlyInExplorer",
     [](const fs::path& folder, const fs::path&) {
         for (const auto& entry : fs::directory_iterator(folder)) {
             MarkReadOnly(entry.path());
         }
         MarkReadOnly(folder);
         return folder;
     },
     FileReason::kReadOnly, "保存先のファイルかドライブが読み取り専用です。"},
    {"ReadOnlyFolderAtTheName",
     [](const fs::path& folder, const fs::path& target) {
         fs::remove(folder / target);
         fs::create_directory(folder / target);
         MarkReadOnly(folder / target);
         return folder;
     },
     FileReason::kNotAFile, "フォルダーや装置"},
    {"MissingFolder",
     [](const fs::path& folder, const fs::path&) { return folder / PathFromUtf8("無い"); },
     FileReason::kNoSuchFolder, "無い」がありません"},
    {"FolderThatIsAFile",
     [](const fs::path& folder, const fs::path&) { return folder / PathFromUtf8(kInput); },
     FileReason::kNoSuchFolder, "家計簿.csv」がありません"},
};

class SaveRefused : public FileReasonTest,
                    public ::testing::WithParamInterface<std::tuple<Road, Obstacle>> {};

TEST_P(SaveRefused, ForTheSystemsReasonAndChangesNothing) {
    const auto& [road, obstacle] = GetParam();
    const fs::path saved_in = obstacle.put(folder_, PathFromUtf8(road.target));
    const FolderState obstructed = State();

    const Failed failed = FileFailureOf([&] { road.run(Path(kInput), saved_in); });

    EXPECT_EQ(failed.message,
              "Unable to create file \"" + PathText(saved_in / PathFromUtf8(road.target)) + "\"");
    EXPECT_EQ(failed.reason, obstacle.reason);
    EXPECT_NE(failed.advice.find(obstacle.advice_says), std::string::npos) << failed.advice;
    EXPECT_EQ(State(), obstructed);
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveRefused,
                         ::testing::Combine(::testing::ValuesIn(kRoads),
                                            ::testing::ValuesIn(kObstacles)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace tallyport
