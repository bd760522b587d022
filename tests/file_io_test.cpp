#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "conversion/errors.h"
#include "conversion/lines.h"
#include "tests/test_support.h"

namespace tallyport {
namespace {

namespace fs = std::filesystem;
using testing::MakeLines;
using testing::ToStrings;

class FileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tallyport-test.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path Path(const std::string& name) const { return folder_ / fs::u8path(name); }

    static void Write(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string Read(const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    template <typename Action>
    static std::string FailureOf(Action action) {
        try {
            action();
        } catch (const FileError& error) {
            return error.what();
        }
        return "no failure";
    }

    fs::path folder_;
};

TEST_F(FileTest, LoadsLinesOfAFile) {
    Write(Path("in.csv"), "a\r\nb\nc");
    EXPECT_EQ(ToStrings(LoadLines(Path("in.csv"))), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(FileTest, LoadingWhatCannotBeOpenedFails) {
    EXPECT_EQ(FailureOf([&] { LoadLines(Path("missing.csv")); }),
              "Unable to open file \"" + Path("missing.csv").string() + "\"");
    EXPECT_EQ(FailureOf([&] { LoadLines(folder_); }),
              "Unable to open file \"" + folder_.string() + "\"");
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

TEST_F(FileTest, SavingReplacesAFileAndKeepsItsPermissions) {
    Write(Path("out.csv"), "old content that is longer than the new one");
    fs::permissions(Path("out.csv"), fs::perms(0640));
    SaveLines(Path("out.csv"), MakeLines({"new"}));
    EXPECT_EQ(Read(Path("out.csv")), "new\r\n");
    EXPECT_EQ(fs::status(Path("out.csv")).permissions(), fs::perms(0640));
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"out.csv"}));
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

TEST_F(FileTest, JapaneseAndSpacedNamesWork) {
    const fs::path path = Path("家計簿 2024年.csv");
    SaveLines(path, MakeLines({"a,b"}));
    EXPECT_EQ(ToStrings(LoadLines(path)), (std::vector<std::string>{"a,b"}));
}

TEST_F(FileTest, SavingWhereNoFileCanBeCreatedFailsAndTouchesNothing) {
    Write(Path("plain"), "keep");
    fs::create_directory(Path("folder"));
    for (const fs::path& target :
         {Path("no-such-folder/out.csv"), Path("plain/out.csv"), Path("folder")}) {
        EXPECT_EQ(FailureOf([&] { SaveLines(target, MakeLines({"x"})); }),
                  "Unable to create file \"" + target.string() + "\"");
    }
    EXPECT_EQ(Read(Path("plain")), "keep");
    EXPECT_TRUE(fs::is_empty(Path("folder")));
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"folder", "plain"}));
}

// A save that runs out of room half-way (here a file-size limit, which binds root too) must
// leave the old file whole and no temporary file behind.
TEST_F(FileTest, WriteFailingHalfWayKeepsTheOldFile) {
    const std::string old_content(10000, 'o');
    Write(Path("out.csv"), old_content);
    const LineList lines = MakeLines(std::vector<std::string>(1000, std::string(100, 'n')));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::string failure = FailureOf([&] { SaveLines(Path("out.csv"), lines); });
        ::_exit(failure == "Stream write error" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save did not fail with \"Stream write error\"";
    EXPECT_EQ(Read(Path("out.csv")), old_content);
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"out.csv"}));
}

TEST(RegularFileTest, OnlyRegularFilesCount) {
    EXPECT_FALSE(IsRegularFile(fs::temp_directory_path()));
    EXPECT_FALSE(IsRegularFile(fs::temp_directory_path() / "tallyport-no-such-file"));
    EXPECT_FALSE(IsRegularFile("/dev/null"));
}

}  // namespace
}  // namespace tallyport
