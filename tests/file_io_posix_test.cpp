// File behaviour that only POSIX systems have: permission bits, symbolic links, size limits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>

#include "conversion/base/errors.h"
#include "conversion/base/path_text.h"
#include "conversion/compose/line_files.h"
#include "conversion/files/file_io.h"
#include "conversion/files/posix/fresh_names.h"
#include "tests/file_test_support.h"
#include "tests/ordinary_user.h"
#include "tests/test_support.h"
#include "tests/unnamed_files.h"

namespace tallyport {
namespace {

namespace fs = std::filesystem;

// Whether check holds when run in a child process whose files may not grow past 4 KiB (a limit
// that binds root too), so that a write fails half-way however the machine is set up.
bool HoldsUnderASizeLimit(const std::function<bool()>& check) {
    const pid_t child = ::fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
using testing::MakeLines;
using FileTest = testing::FileTest;

TEST_F(FileTest, SavingKeepsTheReplacedFilesPermissions) {
    Write(Path("out.csv"), "old");
    fs::permissions(Path("out.csv"), fs::perms(0640));
    SaveLines(Path("out.csv"), MakeLines({"new"}));
    EXPECT_EQ(Read(Path("out.csv")), "new\r\n");
    EXPECT_EQ(fs::status(Path("out.csv")).permissions(), fs::perms(0640));
}

TEST_F(FileTest, NewFileGetsTheUsualPermissions) {
    const mode_t mask = ::umask(022);
    SaveLines(Path("out.csv"), MakeLines({"a"}));
    ::umask(mask);
    EXPECT_EQ(fs::status(Path("out.csv")).permissions(), fs::perms(0644));
}

TEST_F(FileTest, SavingThroughALinkReplacesTheFileItNames) {
    fs::create_directory(Path("real"));
    Write(Path("real/target.csv"), "old");
    fs::create_symlink("real/target.csv", Path("link.csv"));
    SaveLines(Path("link.csv"), MakeLines({"new"}));
    EXPECT_TRUE(fs::is_symlink(Path("link.csv")));
    EXPECT_EQ(Read(Path("real/target.csv")), "new\r\n");
}

TEST_F(FileTest, LinksThatLoopAreRefusedAndKept) {
    fs::create_symlink("b.csv", Path("a.csv"));
    fs::create_symlink("a.csv", Path("b.csv"));
    try {
        SaveLines(Path("a.csv"), MakeLines({"new"}));
        FAIL() << "saved through a loop of links";
    } catch (const FileError& error) {
        EXPECT_EQ(error.message(), "Unable to create file \"" + Path("a.csv").string() + "\"");
    }
    EXPECT_TRUE(fs::is_symlink(Path("a.csv")));
    EXPECT_EQ(fs::read_symlink(Path("a.csv")), "b.csv");
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"a.csv", "b.csv"}));
}

struct PermissionCase {
    const char* name;
    fs::perms mode;
    bool replaced;
};

void PrintTo(const PermissionCase& c, std::ostream* out) { *out << c.name; }

class SavingOverAFileAsAnOrdinaryUser : public FileTest,
                                        public ::testing::WithParamInterface<PermissionCase> {};

// The folder lets anyone replace the file, so only the file's own permissions, as access(W_OK)
// reads them for the user, decide. The save runs in a child process with that user's rights.
TEST_P(SavingOverAFileAsAnOrdinaryUser, ReplacesItOnlyWhenTheUserMayWriteIt) {
    fs::permissions(folder_, fs::perms::all);
    Write(Path("out.csv"), "old");
    fs::permissions(Path("out.csv"), GetParam().mode);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!testing::BecomeAnOrdinaryUser()) {
            ::_exit(2);
        }
        const std::string failure =
            FailureOf([&] { SaveLines(Path("out.csv"), MakeLines({"new"})); });
        const std::string expected =
            GetParam().replaced ? "no failure"
                                : "Unable to create file \"" + PathTextOf("out.csv") + "\"";
        ::_exit(failure == expected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 2) << "could not run as an ordinary user";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save did not end as expected";
    EXPECT_EQ(Read(Path("out.csv")), GetParam().replaced ? "new\r\n" : "old");
    EXPECT_EQ(fs::status(Path("out.csv")).permissions(), GetParam().mode);
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"out.csv"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, SavingOverAFileAsAnOrdinaryUser,
                         ::testing::Values(PermissionCase{"ReadOnlyForAll", fs::perms(0444), false},
                                           PermissionCase{"ReadOnlyForTheOwnerAlone",
                                                          fs::perms(0400), false},
                                           PermissionCase{"WritableByAll", fs::perms(0666), true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A save that runs out of room half-way (here a file-size limit, which binds root too) must
// leave the old file whole and no temporary file behind.
TEST_F(FileTest, WriteFailingHalfWayKeepsTheOldFile) {
    const std::string old_content(10000, 'o');
    Write(Path("out.csv"), old_content);
    const LineList lines = MakeLines(std::vector<std::string>(1000, std::string(100, 'n')));

    EXPECT_TRUE(HoldsUnderASizeLimit([&] {
        return FailureOf([&] { SaveLines(Path("out.csv"), lines); }) == "Stream write error";
    })) << "the save did not fail with \"Stream write error\"";
    EXPECT_EQ(Read(Path("out.csv")), old_content);
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"out.csv"}));
}

// Runs a save in a child process that is killed (SIGKILL) after its first piece of text.
void SaveKilledWhileWriting(const fs::path& target, Staging staging) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const auto write_and_die = [](const ChunkWrite& write) {
            write("part of the new text");
            ::raise(SIGKILL);
            return true;
        };
        SaveText(target, write_and_die, staging);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST_F(FileTest, KilledSaveInAnUnnamedFileLeavesNothing) {
    if (!testing::HasUnnamedFiles(folder_)) {
        GTEST_SKIP() << "this file system has no unnamed files";
    }
    Write(Path("out.csv"), "old");
    SaveKilledWhileWriting(Path("out.csv"), Staging::kUnnamedWherePossible);
    EXPECT_EQ(Read(Path("out.csv")), "old");
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"out.csv"}));
}

// A named temporary file cannot be cleaned up by a killed save: it stays beside the target, a
// regular file under a name that differs from save to save.
TEST_F(FileTest, KilledSaveInANamedFileLeavesItsOwnTemporaryFile) {
    Write(Path("out.csv"), "old");
    SaveKilledWhileWriting(Path("out.csv"), Staging::kNamed);
    SaveKilledWhileWriting(Path("out.csv"), Staging::kNamed);
    EXPECT_EQ(Read(Path("out.csv")), "old");
    const std::vector<std::string> entries = FolderEntries();
    ASSERT_EQ(entries.size(), 3u) << "two temporary files, each of its own name";
    for (const std::string& name : entries) {
        if (name != "out.csv") {
            EXPECT_TRUE(posix::IsFreshName(Path("out.csv"), PathFromUtf8(name))) << name;
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Path(name))));
            // Writing may still have been under way: what is there is a start of the text.
            EXPECT_EQ(std::string_view("part of the new text").rfind(Read(Path(name)), 0), 0u);
        }
    }
}

struct StrayWriteCase {
    const char* name;
    // Whether the text goes to standard output rather than into a saved file.
    bool to_standard_output;
    Staging staging;
};

void PrintTo(const StrayWriteCase& c, std::ostream* out) { *out << c.name; }

class StrayWritesToClosedStandardStreams : public FileTest,
                                           public ::testing::WithParamInterface<StrayWriteCase> {};

// With standard streams closed, the file a save or the standard output's spool opens must not
// take their numbers: a message written to one of them meanwhile (by a library, say) would land
// in the text. The writing runs in a child process whose standard streams are closed.
TEST_P(StrayWritesToClosedStandardStreams, StayOutOfTheText) {
    const StrayWriteCase& c = GetParam();
    const fs::path text_file = Path(c.to_standard_output ? "sent.csv" : "out.csv");
    // The child must not inherit text still buffered for this process's own output.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int sent = ::open(text_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (sent < 0 || (c.to_standard_output && ::dup2(sent, 1) != 1)) {
            ::_exit(2);
        }
        ::close(sent);
        for (int descriptor = 0; descriptor <= 2; ++descriptor) {
            if (descriptor != 1 || !c.to_standard_output) {
                ::close(descriptor);
            }
        }
        const auto write_with_strays = [&c](const ChunkWrite& write) {
            write("text\r\n");
            for (int descriptor = 0; descriptor <= 2; ++descriptor) {
                if (descriptor != 1 || !c.to_standard_output) {
                    [[maybe_unused]] const ssize_t ignored = ::write(descriptor, "stray", 5);
                }
            }
            return true;
        };
        try {
            c.to_standard_output ? SendText(stdout, write_with_strays)
                                 : SaveText(text_file, write_with_strays, c.staging);
        } catch (const FileError&) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the text was not written";
    EXPECT_EQ(Read(text_file), "text\r\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, StrayWritesToClosedStandardStreams,
                         ::testing::Values(StrayWriteCase{"SaveUnnamed", false,
                                                          Staging::kUnnamedWherePossible},
                                           StrayWriteCase{"SaveNamed", false, Staging::kNamed},
                                           StrayWriteCase{"StandardOutput", true, Staging::kNamed}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileTest, EveryTargetOfASetKeepsItsPermissions) {
    const std::vector<fs::perms> modes = {fs::perms(0640), fs::perms(0600), fs::perms(0604)};
    SaveSet set;
    for (std::size_t index = 0; index < modes.size(); ++index) {
        const fs::path path = Path("家計簿_" + std::to_string(index) + ".csv");
        Write(path, "old");
        fs::permissions(path, modes[index]);
        set.Add(path);
        set.Write(index, "new");
    }
    set.Commit();
    for (std::size_t index = 0; index < modes.size(); ++index) {
        const fs::path path = Path("家計簿_" + std::to_string(index) + ".csv");
        EXPECT_EQ(Read(path), "new");
        EXPECT_EQ(fs::status(path).permissions(), modes[index]) << index;
    }
}

class SavingASetUnderASizeLimit : public testing::SetSaveTest,
                                  public ::testing::WithParamInterface<testing::SetCase> {};

// Writing a text fails here because it outgrows a file-size limit (which binds root too), set in
// a child process that saves; the other failures come before or after it as on every system.
TEST_P(SavingASetUnderASizeLimit, FailsInOrderOfPrecedenceAndTouchesNothing) {
    SetUpPieces(GetParam().pieces);
    const std::string expected = MessageOf(GetParam().outcome);
    EXPECT_TRUE(HoldsUnderASizeLimit([&] { return SavePieces() == expected; }))
        << "the save did not end with: " << expected;
    ExpectEveryTarget(false);
}

using testing::Piece;
using testing::SetCase;
using testing::SetOutcome;
INSTANTIATE_TEST_SUITE_P(
    Cases, SavingASetUnderASizeLimit,
    ::testing::Values(SetCase{"CreatingBeforeWriting",
                              {Piece::kTooLong, Piece::kOld, Piece::kInMissingFolder},
                              {SetOutcome::kNotCreated, 2}},
                      SetCase{"WritingBeforeReplacing",
                              {Piece::kTurnsIntoFolder, Piece::kOld, Piece::kTooLong},
                              {SetOutcome::kWriteError}},
                      SetCase{"WriteFailureOfTheLastTarget",
                              {Piece::kOld, Piece::kNew, Piece::kTooLong},
                              {SetOutcome::kWriteError}}),
    [](const auto& info) { return std::string(info.param.name); });

using SetSaveTest = testing::SetSaveTest;

// In a folder marked sticky, as /tmp is, another user's file that anyone may write still cannot
// be renamed over: the set is refused before its first rename, the user's own file included.
TEST_F(SetSaveTest, AnotherUsersFileInAStickyFolderStopsTheSetBeforeAnyRename) {
    const passwd* const nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || nobody == nullptr) {
        GTEST_SKIP() << "the files of two users need root to set up";
    }
    fs::permissions(folder_, fs::perms(01777));
    SetUpPieces({Piece::kOld, Piece::kOld, Piece::kNew});
    ASSERT_EQ(::chown(Path(NameOf(0)).c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    fs::permissions(Path(NameOf(1)), fs::perms(0666));
    const std::string expected = MessageOf({SetOutcome::kNotCreated, 1});

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!testing::BecomeAnOrdinaryUser()) {
            ::_exit(2);
        }
        ::_exit(SavePieces() == expected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 2) << "could not run as an ordinary user";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save did not end with: " << expected;
    ExpectEveryTarget(false);
}

TEST(RegularFileTest, DevicesDoNotCount) { EXPECT_FALSE(IsRegularFile("/dev/null")); }

}  // namespace
}  // namespace tallyport
