// File behaviour that only Windows has: share modes, and replacing a file that another
// program holds or that is marked read-only.
#include <windows.h>

#include <gtest/gtest.h>

#include "conversion/errors.h"
#include "conversion/file_io.h"
#include "tests/file_test_support.h"
#include "tests/test_support.h"

namespace tallyport {
namespace {

namespace fs = std::filesystem;
using testing::MakeLines;
using testing::ToStrings;

// How another program has the file open.
struct OtherOpen {
    const char* name;
    DWORD access;
    DWORD share;
};

void PrintTo(const OtherOpen& open, std::ostream* out) { *out << open.name; }

class HeldFileTest : public testing::FileTest, public ::testing::WithParamInterface<OtherOpen> {
  protected:
    void TearDown() override {
        Release();
        FileTest::TearDown();
    }
    void Hold(const fs::path& path) {
        held_ = ::CreateFileW(path.c_str(), GetParam().access, GetParam().share, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held_, INVALID_HANDLE_VALUE) << "could not open the file as the other program";
    }
    void Release() {
        if (held_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(held_);
            held_ = INVALID_HANDLE_VALUE;
        }
    }

  private:
    HANDLE held_ = INVALID_HANDLE_VALUE;
};

// Loading denies others write access, so it cannot start while another program writes.
class LoadingBesideAnotherProgram : public HeldFileTest {};

TEST_P(LoadingBesideAnotherProgram, FailsOnlyWhileTheOtherMayWrite) {
    Write(Path("in.csv"), "a\r\nb\r\n");
    Hold(Path("in.csv"));
    if (GetParam().access & GENERIC_WRITE) {
        EXPECT_EQ(FailureOf([&] { LoadLines(Path("in.csv")); }),
                  "Unable to open file \"" + PathTextOf("in.csv") + "\"");
    } else {
        EXPECT_EQ(ToStrings(LoadLines(Path("in.csv"))), (std::vector<std::string>{"a", "b"}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadingBesideAnotherProgram,
    ::testing::Values(OtherOpen{"Reader", GENERIC_READ, FILE_SHARE_READ},
                      OtherOpen{"ReaderSharingAll", GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
                      OtherOpen{"Writer", GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
                      OtherOpen{"ReaderAndWriter", GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE}),
    [](const auto& info) { return std::string(info.param.name); });

using FileTest = testing::FileTest;

TEST_F(FileTest, LoadingLetsGoOfTheFile) {
    Write(Path("in.csv"), "a");
    LoadLines(Path("in.csv"));
    const HANDLE exclusive = ::CreateFileW(Path("in.csv").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                           nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(exclusive, INVALID_HANDLE_VALUE);
    ::CloseHandle(exclusive);
}

// While another program holds the file without letting it be deleted, the final rename
// cannot happen: the save fails and leaves the file and the folder as they were.
class SavingOverAHeldFile : public HeldFileTest {};

TEST_P(SavingOverAHeldFile, FailsAndKeepsTheOldFile) {
    Write(Path("out.csv"), "old");
    Hold(Path("out.csv"));
    EXPECT_EQ(FailureOf([&] { SaveLines(Path("out.csv"), MakeLines({"new"})); }),
              "Unable to create file \"" + PathTextOf("out.csv") + "\"");
    Release();
    EXPECT_EQ(Read(Path("out.csv")), "old");
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"out.csv"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, SavingOverAHeldFile,
                         ::testing::Values(OtherOpen{"Reader", GENERIC_READ, FILE_SHARE_READ},
                                           OtherOpen{"Writer", GENERIC_WRITE,
                                                     FILE_SHARE_READ | FILE_SHARE_WRITE}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileTest, SavingOverAReadOnlyFileFailsAndKeepsIt) {
    Write(Path("家計簿.csv"), "old");
    ASSERT_TRUE(::SetFileAttributesW(Path("家計簿.csv").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(FailureOf([&] { SaveLines(Path("家計簿.csv"), MakeLines({"new"})); }),
              "Unable to create file \"" + PathTextOf("家計簿.csv") + "\"");
    ::SetFileAttributesW(Path("家計簿.csv").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(Read(Path("家計簿.csv")), "old");
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"家計簿.csv"}));
}

TEST(RegularFileTest, DevicesDoNotCount) {
    EXPECT_FALSE(IsRegularFile("NUL"));
    EXPECT_FALSE(IsRegularFile("CON"));
}

}  // namespace
}  // namespace tallyport
