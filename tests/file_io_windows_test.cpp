// File behaviour that only Windows has: share modes, replacing a file that another program holds
// or that is marked read-only, and the names that stand for devices.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>

#include "conversion/base/errors.h"
#include "conversion/base/path_text.h"
#include "conversion/compose/line_files.h"
#include "conversion/files/file_io.h"
#include "conversion/files/windows/fresh_names.h"
#include "tests/file_test_support.h"
#include "tests/holding_process.h"
#include "tests/test_support.h"

namespace tallyport {
namespace {

namespace fs = std::filesystem;
using testing::HoldingProcess;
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

// A named pipe that this test serves, as another program would.
class PipeServer {
  public:
    explicit PipeServer(const std::wstring& name)
        : pipe_(::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_NOWAIT,
                                   1, 4096, 4096, 0, nullptr)) {}
    PipeServer(const PipeServer&) = delete;
    PipeServer& operator=(const PipeServer&) = delete;
    ~PipeServer() {
        if (pipe_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(pipe_);
        }
    }
    bool valid() const { return pipe_ != INVALID_HANDLE_VALUE; }
    // The bytes written into the pipe and not yet read.
    DWORD Waiting() const {
        DWORD available = 0;
        ::PeekNamedPipe(pipe_, nullptr, 0, nullptr, &available, nullptr);
        return available;
    }

  private:
    HANDLE pipe_;
};

struct DeviceCase {
    const char* name;
    // The target, given the test folder.
    std::function<fs::path(const fs::path& folder)> target;
};

void PrintTo(const DeviceCase& c, std::ostream* out) { *out << c.name; }

class SavingOverADevice : public testing::FileTest,
                          public ::testing::WithParamInterface<std::tuple<DeviceCase, Staging>> {};

// A device name means the device in any folder; renaming over it, or writing to it, would put
// the text where no file is. Under either staging the save refuses it as the POSIX save does,
// before it makes any file: nothing takes the text, and the folder stays empty throughout.
TEST_P(SavingOverADevice, IsRefusedBeforeAnythingIsWritten) {
    const auto& [device, staging] = GetParam();
    const fs::path target = device.target(folder_);
    bool taken = false;
    std::vector<std::string> entries_while_writing;
    const auto write = [&](const ChunkWrite& to) {
        taken = to("new\r\n");
        entries_while_writing = FolderEntries();
        // The text is kept whatever the write answered: refusing it is for the save.
        return true;
    };
    EXPECT_EQ(FailureOf([&] { SaveText(target, write, staging); }),
              "Unable to create file \"" + PathText(target) + "\"");
    EXPECT_FALSE(taken) << "the text was written somewhere";
    EXPECT_EQ(entries_while_writing, std::vector<std::string>{});
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SavingOverADevice,
    ::testing::Combine(
        ::testing::Values(
            DeviceCase{"Nul", [](const fs::path& f) { return f / "NUL"; }},
            DeviceCase{"Console", [](const fs::path& f) { return f / "CON"; }},
            DeviceCase{"SerialPortInLowerCase", [](const fs::path& f) { return f / "com1"; }},
            DeviceCase{"Printer", [](const fs::path& f) { return f / "LPT1"; }},
            DeviceCase{"DevicePath", [](const fs::path&) { return fs::path(L"\\\\.\\NUL"); }}),
        ::testing::Values(Staging::kUnnamedWherePossible, Staging::kNamed)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == Staging::kNamed ? "Named" : "UnnamedWherePossible");
    });

// A pipe another program serves gets nothing, and the save fails.
TEST_F(FileTest, SavingOverANamedPipeFailsAndWritesNothingIntoIt) {
    const std::wstring name =
        L"\\\\.\\pipe\\tallyport-test-" + std::to_wstring(::GetCurrentProcessId());
    const PipeServer pipe(name);
    ASSERT_TRUE(pipe.valid());
    EXPECT_EQ(FailureOf([&] { SaveLines(fs::path(name), MakeLines({"new"})); }),
              "Unable to create file \"" + PathText(fs::path(name)) + "\"");
    EXPECT_EQ(pipe.Waiting(), 0u);
}

class KilledSave : public ::testing::TestWithParam<Staging> {};

// A save whose process is killed after its first piece of text. The process is a copy of this
// test that ends in the middle, so everything before the kill runs in both, on a folder whose
// name both know: the test's own.
TEST_P(KilledSave, LeavesATemporaryFileOnlyWhereTheStagingIsNamed) {
    const std::string staging = GetParam() == Staging::kNamed ? "Named" : "UnnamedWherePossible";
    const fs::path folder = fs::temp_directory_path() / ("tallyport-killed-save-" + staging);
    fs::remove_all(folder);
    fs::create_directory(folder);
    std::ofstream(folder / "out.csv", std::ios::binary) << "old";
    const auto write_and_die = [](const ChunkWrite& write) {
        write("part of the new text");
        ::TerminateProcess(::GetCurrentProcess(), 9);
        return true;
    };

    EXPECT_EXIT(SaveText(folder / "out.csv", write_and_die, GetParam()),
                ::testing::ExitedWithCode(9), "");

    std::ifstream kept(folder / "out.csv", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old");
    kept.close();
    std::vector<std::string> others;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename() != "out.csv") {
            others.push_back(PathText(entry.path().filename()));
        }
    }
    if (GetParam() == Staging::kNamed) {
        ASSERT_EQ(others.size(), 1u) << "the named temporary file stays";
        EXPECT_TRUE(windows::IsFreshName(folder / "out.csv", PathFromUtf8(others[0]))) << others[0];
    } else {
        EXPECT_EQ(others, std::vector<std::string>{});
    }
    fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Stagings, KilledSave,
                         ::testing::Values(Staging::kUnnamedWherePossible, Staging::kNamed),
                         [](const auto& info) {
                             return std::string(
                                 info.param == Staging::kNamed ? "Named" : "UnnamedWherePossible");
                         });

// When anything about the file at path last changed, its name included: renaming it, even back,
// changes it.
LONGLONG ChangeTimeOf(const fs::path& path) {
    const HANDLE file = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    FILE_BASIC_INFO information{};
    ::GetFileInformationByHandleEx(file, FileBasicInfo, &information, sizeof information);
    ::CloseHandle(file);
    return information.ChangeTime.QuadPart;
}

class SavingASetBesideAnotherProcess : public testing::SetSaveTest,
                                       public ::testing::WithParamInterface<testing::SetCase> {};

// A target that another process holds without sharing its deletion cannot be replaced, and
// that is found before the first rename: the set fails naming it, after any target whose file
// could not be created, and no target is touched.
TEST_P(SavingASetBesideAnotherProcess, FailsBeforeAnyRenameAndTouchesNothing) {
    SetUpPieces(GetParam().pieces);
    std::vector<std::unique_ptr<HoldingProcess>> holders;
    std::vector<std::pair<std::string, LONGLONG>> changed_before;
    for (std::size_t index = 0; index < pieces_.size(); ++index) {
        if (pieces_[index] == testing::Piece::kHeld) {
            holders.push_back(std::make_unique<HoldingProcess>(Path(NameOf(index))));
            ASSERT_TRUE(holders.back()->holding()) << "the other process holds " << NameOf(index);
        }
        if (pieces_[index] == testing::Piece::kOld || pieces_[index] == testing::Piece::kHeld) {
            changed_before.emplace_back(NameOf(index), ChangeTimeOf(Path(NameOf(index))));
        }
    }
    EXPECT_EQ(SavePieces(), MessageOf(GetParam().outcome));
    holders.clear();
    ExpectEveryTarget(false);
    for (const auto& [name, changed] : changed_before) {
        EXPECT_EQ(ChangeTimeOf(Path(name)), changed) << name << " was renamed, if back";
    }
}

using testing::Piece;
using testing::SetCase;
using testing::SetOutcome;
INSTANTIATE_TEST_SUITE_P(
    Cases, SavingASetBesideAnotherProcess,
    ::testing::Values(SetCase{"HeldTargetAmongOthers",
                              {Piece::kOld, Piece::kNew, Piece::kHeld, Piece::kOld},
                              {SetOutcome::kNotCreated, 2}},
                      SetCase{"FirstOfTwoHeldTargets",
                              {Piece::kOld, Piece::kHeld, Piece::kHeld},
                              {SetOutcome::kNotCreated, 1}},
                      SetCase{"CreatingBeforeReplacing",
                              {Piece::kHeld, Piece::kInMissingFolder},
                              {SetOutcome::kNotCreated, 1}},
                      SetCase{"SingleHeldTarget", {Piece::kHeld}, {SetOutcome::kNotCreated, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileTest, SavingOverAFileAnotherProcessHoldsFailsAndKeepsIt) {
    Write(Path("家計簿.csv"), "old");
    HoldingProcess other(Path("家計簿.csv"));
    ASSERT_TRUE(other.holding());
    EXPECT_EQ(FailureOf([&] { SaveLines(Path("家計簿.csv"), MakeLines({"new"})); }),
              "Unable to create file \"" + PathTextOf("家計簿.csv") + "\"");
    other.Release();
    EXPECT_EQ(Read(Path("家計簿.csv")), "old");
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"家計簿.csv"}));
}

// Hidden, system and not-indexed marks stay; the archive mark is set, as on any changed file.
TEST_F(FileTest, SavingKeepsTheReplacedFilesMarks) {
    struct MarksCase {
        const char* name;
        DWORD before;
        DWORD after;
    };
    for (const MarksCase& c :
         {MarksCase{"hidden", FILE_ATTRIBUTE_HIDDEN,
                    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE},
          MarksCase{"hidden system", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM,
                    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE},
          MarksCase{"archived", FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_ARCHIVE},
          MarksCase{"backed up", FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_ARCHIVE}}) {
        const fs::path path = Path("家計簿.csv");
        Write(path, "old");
        ASSERT_TRUE(::SetFileAttributesW(path.c_str(), c.before)) << c.name;
        SaveLines(path, MakeLines({"new"}));
        EXPECT_EQ(Read(path), "new\r\n") << c.name;
        constexpr DWORD kMarks = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                 FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
        EXPECT_EQ(::GetFileAttributesW(path.c_str()) & kMarks, c.after) << c.name;
        EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"家計簿.csv"})) << c.name;
        ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

TEST(RegularFileTest, DevicesDoNotCount) {
    EXPECT_FALSE(IsRegularFile("NUL"));
    EXPECT_FALSE(IsRegularFile("CON"));
}

}  // namespace
}  // namespace tallyport
