#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "conversion/base/errors.h"
#include "conversion/base/path_text.h"
#include "conversion/compose/line_files.h"
#include "conversion/files/file_io.h"
#include "conversion/files/fresh_names.h"
#include "tests/file_test_support.h"
#include "tests/test_support.h"

#ifdef _WIN32
#include "conversion/files/windows/staged_files.h"
#else
#include "conversion/files/posix/background_writer.h"
#include "conversion/files/posix/staged_files.h"
#endif

namespace tallyport {
namespace {

namespace fs = std::filesystem;
using testing::MakeLines;
using testing::ToStrings;
using FileTest = testing::FileTest;

#ifdef _WIN32
constexpr std::size_t kSystemWriteBufferSize = windows::kWriteBufferSize;
// Windows gathers nothing apart from its buffer.
constexpr std::size_t kSystemGatheringSize = windows::kWriteBufferSize;
#else
constexpr std::size_t kSystemWriteBufferSize = posix::kWriteBufferSize;
constexpr std::size_t kSystemGatheringSize = posix::BackgroundWriter::kGatheringSize;
#endif

TEST_F(FileTest, LoadsLinesOfAFile) {
    Write(Path("in.csv"), "a\r\nb\nc");
    EXPECT_EQ(ToStrings(LoadLines(Path("in.csv"))), (std::vector<std::string>{"a", "b", "c"}));
}

// Messages show names as UTF-8 on every system.
TEST_F(FileTest, LoadingWhatCannotBeOpenedFails) {
    EXPECT_EQ(FailureOf([&] { LoadLines(Path("存在しない 2024年.csv")); }),
              "Unable to open file \"" + PathTextOf("存在しない 2024年.csv") + "\"");
    EXPECT_EQ(FailureOf([&] { LoadLines(folder_); }),
              "Unable to open file \"" + PathText(folder_) + "\"");
}

TEST_F(FileTest, SavesEveryLineWithCrLf) {
    SaveLines(Path("out.csv"), MakeLines({"x", "", "\x93\xfa\x96\x7b"}));
    EXPECT_EQ(Read(Path("out.csv")), "x\r\n\r\n\x93\xfa\x96\x7b\r\n");
    SaveLines(Path("empty.csv"), LineList{});
    EXPECT_EQ(fs::file_size(Path("empty.csv")), 0u);
}

// Lines around and beyond the size in which text is handed to the disk.
TEST_F(FileTest, LongLinesAreSavedWhole) {
    for (const std::size_t length : {(1u << 18) - 2, (1u << 18) - 1, 1u << 18, 3u << 18}) {
        const std::string long_line(length, 'L');
        SaveLines(Path("out.csv"), MakeLines({"short", long_line, "", long_line}));
        EXPECT_EQ(Read(Path("out.csv")), "short\r\n" + long_line + "\r\n\r\n" + long_line + "\r\n")
            << "line length " << length;
    }
}

TEST_F(FileTest, SavesConvertedLinesWithTheirCells) {
    Write(Path("in.csv"), "a\r\nb");
    ExtendedLineList lines(LoadLines(Path("in.csv")));
    lines.Extend(",x");
    lines.Replace("c");
    SaveLines(Path("out.csv"), lines);
    EXPECT_EQ(Read(Path("out.csv")), "a,x\r\nc\r\n");
}

TEST_F(FileTest, SavingReplacesAFile) {
    Write(Path("out.csv"), "old content that is longer than the new one");
    SaveLines(Path("out.csv"), MakeLines({"new"}));
    EXPECT_EQ(Read(Path("out.csv")), "new\r\n");
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"out.csv"}));
}

TEST_F(FileTest, JapaneseAndSpacedNamesWork) {
    const fs::path path = Path("家計簿 2024年.csv");
    SaveLines(path, MakeLines({"a,b"}));
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"家計簿 2024年.csv"}));
    EXPECT_EQ(ToStrings(LoadLines(path)), (std::vector<std::string>{"a,b"}));
    SaveLines(path, MakeLines({"c"}));
    EXPECT_EQ(ToStrings(LoadLines(path)), (std::vector<std::string>{"c"}));
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"家計簿 2024年.csv"}));
}

TEST_F(FileTest, SavingWhereNoFileCanBeCreatedFailsAndTouchesNothing) {
    Write(Path("plain"), "keep");
    fs::create_directory(Path("folder"));
    for (const std::string name : {"no-such-folder/out.csv", "plain/out.csv", "folder"}) {
        const fs::path target = Path(name);
        EXPECT_EQ(FailureOf([&] { SaveLines(target, MakeLines({"x"})); }),
                  "Unable to create file \"" + PathText(target) + "\"");
    }
    EXPECT_EQ(Read(Path("plain")), "keep");
    EXPECT_TRUE(fs::is_empty(Path("folder")));
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"folder", "plain"}));
}

class SavingASet : public testing::SetSaveTest,
                   public ::testing::WithParamInterface<testing::SetCase> {};

// The set's failures come in one order whatever order its targets come in: a target whose file
// cannot be created, then one that cannot be replaced (here a folder has taken a free name while
// the texts were written). Either way no target is touched and nothing is left beside them.
TEST_P(SavingASet, FailsInOrderOfPrecedenceAndTouchesNothing) {
    SetUpPieces(GetParam().pieces);
    EXPECT_EQ(SavePieces(), MessageOf(GetParam().outcome));
    ExpectEveryTarget(GetParam().outcome.kind == testing::SetOutcome::kSaved);
}

using testing::Piece;
using testing::SetCase;
using testing::SetOutcome;
INSTANTIATE_TEST_SUITE_P(
    Cases, SavingASet,
    ::testing::Values(
        SetCase{"EveryTargetSaved", {Piece::kOld, Piece::kNew, Piece::kOld}, {SetOutcome::kSaved}},
        SetCase{"FirstTargetThatCannotBeCreated",
                {Piece::kOld, Piece::kInMissingFolder, Piece::kNew, Piece::kInMissingFolder},
                {SetOutcome::kNotCreated, 1}},
        SetCase{"CreatingBeforeReplacing",
                {Piece::kOld, Piece::kTurnsIntoFolder, Piece::kInMissingFolder},
                {SetOutcome::kNotCreated, 2}},
        SetCase{"FirstTargetThatCannotBeReplaced",
                {Piece::kOld, Piece::kNew, Piece::kTurnsIntoFolder, Piece::kTurnsIntoFolder},
                {SetOutcome::kNotCreated, 2}},
        SetCase{"SingleTargetThatCannotBeReplaced",
                {Piece::kTurnsIntoFolder},
                {SetOutcome::kNotCreated, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Lines dealt out to several files, each written as its text and then its cells: texts empty,
// short and around and beyond the sizes in which short texts are gathered and text is handed to
// the disk, one target's texts between another's, every byte of each where it belongs.
TEST_F(FileTest, TextsWrittenInTwoPiecesReachTheirTargetsWhole) {
    // The sizes each system hands text to the disk in, and on POSIX systems gathers short texts
    // in first.
    constexpr std::size_t kBuffer = kSystemWriteBufferSize;
    constexpr std::size_t kGathering = kSystemGatheringSize;
    // The sizes of a text and of what follows it.
    const std::vector<std::pair<std::size_t, std::size_t>> pieces = {{0, 0},
                                                                     {5, 0},
                                                                     {0, 7},
                                                                     {97, 21},
                                                                     {4095, 1},
                                                                     {kBuffer - 23, 22},
                                                                     {kBuffer - 1, 1},
                                                                     {kBuffer, 0},
                                                                     {1, kBuffer - 1},
                                                                     {kBuffer + 3, 5},
                                                                     {3 * kBuffer, kBuffer + 9},
                                                                     {3, 4},
                                                                     {2 * kBuffer - 7, 7},
                                                                     {60, 60},
                                                                     {0, kBuffer},
                                                                     {kGathering - 40, 40},
                                                                     {kGathering - 1, 1},
                                                                     {kGathering, 0},
                                                                     {1, kGathering},
                                                                     {7, 9}};
    constexpr std::size_t kTargets = 3;
    SaveSet set;
    std::vector<std::string> expected(kTargets);
    for (std::size_t target = 0; target < kTargets; ++target) {
        set.Add(Path("家計簿_" + std::to_string(target) + ".csv"));
    }
    std::size_t written = 0;
    const auto next_text = [&written](std::size_t size) {
        std::string text(size, '\0');
        for (char& byte : text) {
            byte = static_cast<char>('!' + written++ % 91);
        }
        return text;
    };
    for (std::size_t round = 0; round < 3; ++round) {
        for (std::size_t index = 0; index < pieces.size(); ++index) {
            const std::size_t target = (index + round) % kTargets;
            const std::string text = next_text(pieces[index].first);
            const std::string more = next_text(pieces[index].second);
            // Now and then the same two texts in two writes, which must keep their order.
            if (index % 4 == 3) {
                EXPECT_TRUE(set.Write(target, text) && set.Write(target, more)) << index;
            } else {
                EXPECT_TRUE(set.Write(target, text, more)) << index;
            }
            expected[target] += text + more;
        }
    }
    set.Commit();
    for (std::size_t target = 0; target < kTargets; ++target) {
        const std::string saved = Read(Path("家計簿_" + std::to_string(target) + ".csv"));
        EXPECT_EQ(saved.size(), expected[target].size()) << target;
        EXPECT_TRUE(saved == expected[target]) << target;
    }
}

TEST_F(FileTest, WritingInTwoPiecesToATargetWithoutAFileFails) {
    {
        SaveSet set;
        set.Add(Path("家計簿_0.csv"));
        set.Add(Path("無い/家計簿_1.csv"));
        EXPECT_TRUE(set.Write(0, "head", ",\"\",\"1\"\r\n"));
        EXPECT_FALSE(set.Write(1, "head", ",\"\",\"1\"\r\n"));
        EXPECT_EQ(FailureOf([&] { set.Commit(); }),
                  "Unable to create file \"" + PathText(Path("無い/家計簿_1.csv")) + "\"");
    }
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{});
}

// Text set aside is read back from anywhere: in its buffer, in its file, across the two, and
// cut short at what was written.
TEST(Spool, ReadsBackWhatWasWrittenFromAnywhere) {
    Spool spool;
    std::string written;
    for (int piece = 0; written.size() < 200'000; ++piece) {
        const std::string text = std::string(static_cast<std::size_t>(piece % 97 + 1),
                                             static_cast<char>('a' + piece % 26)) +
                                 std::to_string(piece) + "<";
        ASSERT_TRUE(spool.Write(text));
        written += text;
        ASSERT_EQ(spool.size(), written.size());
        if (piece % 50 == 0) {
            std::string read;
            ASSERT_TRUE(spool.ReadBack(written.size() - text.size(), text.size(), read));
            EXPECT_EQ(read, text);
        }
    }
    const std::size_t size = written.size();
    std::string read;
    for (const std::size_t at :
         {std::size_t{0}, std::size_t{1}, std::size_t{32767}, std::size_t{32768},
          std::size_t{99'999}, size - 70'000, size - 1}) {
        for (const std::size_t length : {std::size_t{1}, std::size_t{17}, std::size_t{40'000}}) {
            ASSERT_TRUE(spool.ReadBack(at, length, read));
            EXPECT_EQ(read, written.substr(at, length)) << at << " " << length;
        }
    }
    ASSERT_TRUE(spool.ReadBack(size, 5, read));
    EXPECT_EQ(read, "");
    // Reading back leaves what is written next in its place.
    ASSERT_TRUE(spool.Write("end"));
    written += "end";
    std::string handed;
    EXPECT_TRUE(spool.HandOn([&](std::string_view block) {
        handed.append(block);
        return true;
    }));
    EXPECT_EQ(handed, written);
}

// A name beside a target, and whether a save of that target left it: only such a name is
// removed by the next save of that target. The names are this release's own, which later releases
// must still recognise: ".NAME.tallyport-HASH-RANDOM.tmp", NAME the target's name cut to 200 bytes
// at whole characters, HASH that of the whole name (StableHash), RANDOM 16 hexadecimal digits.
struct NameBesideTarget {
    const char* what;
    std::string target;
    std::string name;
    bool left_by_a_save;
};

const std::string kLongA = std::string(200, 'a') + "_A.csv";
const std::string kHashOfOut = "6d681c39c36d26ba";
const std::string kHashOfOther = "5aa78f65358af5db";
const std::string kHashOfLongA = "2dff189a24a96ead";
const std::string kHashOfLongB = "97662b2f56765ec0";
const std::string kHashOfLongJapanese = "f7edfa706d9d3bff";

std::string Repeated(std::string_view text, std::size_t times) {
    std::string repeated;
    for (std::size_t time = 0; time < times; ++time) {
        repeated.append(text);
    }
    return repeated;
}

std::vector<NameBesideTarget> NamesBesideTargets() {
    const std::string ours = ".out.csv.tallyport-" + kHashOfOut + "-";
    const std::string long_japanese = Repeated("家", 80) + ".csv";
    return {
        {"a staged text or kept old file", "out.csv", ours + "0123456789abcdef.tmp", true},
        {"one of a long name, cut to 200 bytes", kLongA,
         "." + std::string(200, 'a') + ".tallyport-" + kHashOfLongA + "-0123456789abcdef.tmp",
         true},
        {"one of a long Japanese name, cut at a whole character", long_japanese,
         "." + Repeated("家", 66) + ".tallyport-" + kHashOfLongJapanese + "-0123456789abcdef.tmp",
         true},
        {"a user's dated copy", "out.csv", ".out.csv.202401151230", false},
        {"an earlier release's name on POSIX systems", "out.csv", ".out.csv.ABCDEFGHIJKL", false},
        {"an earlier release's name on Windows", "out.csv", ".out.csv.0123456789abcdef.tmp", false},
        {"an earlier release's name of a target with the same first 200 bytes", kLongA,
         "." + std::string(200, 'a') + ".ABCDEFGHIJKL", false},
        {"one of a target with the same first 200 bytes", kLongA,
         "." + std::string(200, 'a') + ".tallyport-" + kHashOfLongB + "-0123456789abcdef.tmp",
         false},
        {"one of a long Japanese name cut a character short", long_japanese,
         "." + Repeated("家", 65) + ".tallyport-" + kHashOfLongJapanese + "-0123456789abcdef.tmp",
         false},
        {"one of another target", "out.csv",
         ".other.csv.tallyport-" + kHashOfOther + "-0123456789abcdef.tmp", false},
        {"another target's hash", "out.csv",
         ".out.csv.tallyport-" + kHashOfOther + "-0123456789abcdef.tmp", false},
        {"a random part a digit short", "out.csv", ours + "0123456789abcde.tmp", false},
        {"a random part a digit long", "out.csv", ours + "0123456789abcdef0.tmp", false},
        {"capital digits", "out.csv", ours + "0123456789ABCDEF.tmp", false},
        {"not hexadecimal", "out.csv", ours + "0123456789abcdeg.tmp", false},
        {"more after the end", "out.csv", ours + "0123456789abcdef.tmp.bak", false},
        {"no end", "out.csv", ours + "0123456789abcdef", false},
        {"no leading dot", "out.csv", ours.substr(1) + "0123456789abcdef.tmp", false},
    };
}

// What killed saves or a power cut left beside a target goes with the next save of that target
// that succeeds; names that only look alike stay, however alike.
TEST_F(FileTest, TheNextSaveRemovesOnlyWhatEarlierSavesLeftBesideItsTarget) {
    const std::vector<NameBesideTarget> cases = NamesBesideTargets();
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const NameBesideTarget& c = cases[index];
        SCOPED_TRACE(c.what);
        const fs::path folder = Path("case" + std::to_string(index));
        fs::create_directory(folder);
        Write(folder / PathFromUtf8(c.target), "old");
        Write(folder / PathFromUtf8(c.name), "left beside it");
        SaveText(
            folder / PathFromUtf8(c.target), [](const ChunkWrite& write) { return write("new"); },
            Staging::kUnnamedWherePossible);
        EXPECT_EQ(Read(folder / PathFromUtf8(c.target)), "new");
        EXPECT_EQ(fs::exists(folder / PathFromUtf8(c.name)), !c.left_by_a_save);
        if (c.left_by_a_save) {
            EXPECT_EQ(FreshNameFor(c.target, 0x0123456789abcdef), c.name);
        }
    }
}

// Several names left beside a target go at once, and a target of the same set that bears such a
// name stays.
TEST_F(FileTest, ATargetOfTheSameSetIsNeverTakenForWhatASaveLeft) {
    const std::string ours = ".out.csv.tallyport-" + kHashOfOut + "-";
    const std::vector<std::string> left_behind{ours + "0123456789abcdef.tmp",
                                               ours + "fedcba9876543210.tmp"};
    const std::string users = ".out.csv.202401151230";
    const std::string also_a_target = ours + "00000000000000ff.tmp";
    Write(Path("out.csv"), "old");
    for (const std::string& name : left_behind) {
        Write(Path(name), "left behind");
    }
    Write(Path(users), "the user's");
    Write(Path(also_a_target), "old too");
    SaveSet save;
    save.Add(Path("out.csv"));
    save.Add(Path(also_a_target));
    save.Write(0, "new");
    save.Write(1, "new too");
    save.Commit();
    std::vector<std::string> expected{"out.csv", users, also_a_target};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderEntries(), expected);
    EXPECT_EQ(Read(Path("out.csv")), "new");
    EXPECT_EQ(Read(Path(also_a_target)), "new too");
    EXPECT_EQ(Read(Path(users)), "the user's");
}

// Each system's way for two targets of a set to end at one file: once the first is in place,
// the second finds the file no longer the one it checked (or the free name taken).
struct OneFileTwoNames {
    const char* how;
    const char* first;
    const char* second;
    // Makes the second name end at the first's file, where the system does not by itself.
    void (*alias)(const fs::path& first, const fs::path& second);
    // What the folder holds after the save failed, over an old file and at a free name.
    std::vector<std::string> left_over_a_file;
    std::vector<std::string> left_at_a_free_name;
};

const OneFileTwoNames kOneFileTwoNames[] = {
#ifdef _WIN32
    {"names differing only in case", "家計簿_a.csv", "家計簿_A.csv", nullptr, {"家計簿_a.csv"}, {}},
#else
    {"a link the user keeps among the pieces",
     "家計簿_1.csv",
     "家計簿_2.csv",
     [](const fs::path& first, const fs::path& second) {
         fs::create_symlink(first.filename(), second);
     },
     {"家計簿_1.csv", "家計簿_2.csv"},
     {"家計簿_2.csv"}},
#endif
};

// A target that fails after others are in place puts them back, and the failure names it.
TEST_F(FileTest, ATargetThatFailsAfterOthersAreInPlacePutsThemBack) {
    for (const OneFileTwoNames& c : kOneFileTwoNames) {
        for (const bool existed : {true, false}) {
            SCOPED_TRACE(std::string(c.how) + (existed ? ", over a file" : ", at a free name"));
            if (existed) {
                Write(Path(c.first), "old");
            }
            if (c.alias) {
                c.alias(Path(c.first), Path(c.second));
            }
            const auto save = [this, &c] {
                SaveSet set;
                set.Add(Path(c.first));
                set.Add(Path(c.second));
                set.Write(0, "first");
                set.Write(1, "second");
                set.Commit();
            };
            EXPECT_EQ(FailureOf(save), "Unable to create file \"" + PathTextOf(c.second) + "\"");
            if (existed) {
                EXPECT_EQ(Read(Path(c.first)), "old");
            }
            EXPECT_EQ(FolderEntries(), existed ? c.left_over_a_file : c.left_at_a_free_name);
            fs::remove(Path(c.first));
            fs::remove(Path(c.second));
        }
    }
}

TEST_F(FileTest, OnlyRegularFilesCount) {
    Write(Path("file.csv"), "");
    fs::create_directory(Path("folder"));
    EXPECT_TRUE(IsRegularFile(Path("file.csv")));
    EXPECT_FALSE(IsRegularFile(Path("folder")));
    EXPECT_FALSE(IsRegularFile(Path("missing.csv")));
}

}  // namespace
}  // namespace tallyport
