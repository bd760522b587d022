// A fresh, empty folder for each file test, with helpers to write and read the files in it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "conversion/base/errors.h"
#include "conversion/base/path_text.h"
#include "conversion/files/file_io.h"

namespace tallyport::testing {

class FileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device random;
        const std::filesystem::path temporary = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100 && folder_.empty(); ++attempt) {
            const std::filesystem::path candidate =
                temporary / ("tallyport-test-" + std::to_string(random()));
            if (std::filesystem::create_directory(candidate)) {
                folder_ = candidate;
            }
        }
        ASSERT_FALSE(folder_.empty()) << "no test folder could be created";
    }
    void TearDown() override {
        if (!folder_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }

    // The file or folder of that name (UTF-8) in the test folder.
    std::filesystem::path Path(const std::string& name) const {
        return folder_ / PathFromUtf8(name);
    }
    // The text a message shows for that name in the test folder.
    std::string PathTextOf(const std::string& name) const {
        return PathText(folder_) + static_cast<char>(std::filesystem::path::preferred_separator) +
               name;
    }

    static void Write(const std::filesystem::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string Read(const std::filesystem::path& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    // What send writes to the open stream it is given (a temporary file), read back whole.
    template <typename Send>
    static std::string SentText(Send send) {
        std::FILE* stream = std::tmpfile();
        EXPECT_NE(stream, nullptr);
        if (stream == nullptr) {
            return {};
        }
        send(stream);
        std::string sent;
        std::rewind(stream);
        for (int byte; (byte = std::fgetc(stream)) != EOF;) {
            sent.push_back(static_cast<char>(byte));
        }
        std::fclose(stream);
        return sent;
    }
    // The names (UTF-8) in the test folder, sorted.
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            names.push_back(PathText(entry.path().filename()));
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // The message of the FileError that action throws, or "no failure".
    template <typename Action>
    static std::string FailureOf(Action action) {
        try {
            action();
        } catch (const FileError& error) {
            return error.message();
        }
        return "no failure";
    }

    std::filesystem::path folder_;
};

// What a target of a saved set is like.
enum class Piece {
    // No file there yet.
    kNew,
    // A file with text of its own.
    kOld,
    // In a folder that does not exist: no file can be created for it.
    kInMissingFolder,
    // Free when added; a folder takes the name while the texts are written.
    kTurnsIntoFolder,
    // New, with a text longer than a size limit the test sets (POSIX systems).
    kTooLong,
    // A file with text of its own that another program holds open (Windows).
    kHeld,
};

// What saving a set ends with: nothing, or the failure of one target or of the writing.
struct SetOutcome {
    enum Kind { kSaved, kNotCreated, kWriteError } kind;
    std::size_t piece = 0;
};

// Saves a set with a target for each piece, in order, in the test folder.
class SetSaveTest : public FileTest {
  protected:
    std::string NameOf(std::size_t index) const {
        const std::string name = "家計簿_" + std::to_string(index) + ".csv";
        return pieces_[index] == Piece::kInMissingFolder ? "無い/" + name : name;
    }
    static std::string OldText(std::size_t index) {
        return "old " + std::to_string(index) + "\r\n";
    }
    std::string NewText(std::size_t index) const {
        return pieces_[index] == Piece::kTooLong ? std::string(100000, 'n')
                                                 : "new " + std::to_string(index) + "\r\n";
    }

    // Puts the old files in place.
    void SetUpPieces(std::vector<Piece> pieces) {
        pieces_ = std::move(pieces);
        for (std::size_t index = 0; index < pieces_.size(); ++index) {
            if (pieces_[index] == Piece::kOld || pieces_[index] == Piece::kHeld) {
                Write(Path(NameOf(index)), OldText(index));
            }
        }
    }
    // The message the save fails with, or "no failure".
    std::string SavePieces() const {
        return FailureOf([this] {
            SaveSet set;
            for (std::size_t index = 0; index < pieces_.size(); ++index) {
                set.Add(Path(NameOf(index)));
            }
            for (std::size_t index = 0; index < pieces_.size(); ++index) {
                set.Write(index, NewText(index));
            }
            for (std::size_t index = 0; index < pieces_.size(); ++index) {
                if (pieces_[index] == Piece::kTurnsIntoFolder) {
                    std::filesystem::create_directory(Path(NameOf(index)));
                }
            }
            set.Commit();
        });
    }
    std::string MessageOf(const SetOutcome& outcome) const {
        switch (outcome.kind) {
            case SetOutcome::kSaved:
                return "no failure";
            case SetOutcome::kNotCreated:
                return "Unable to create file \"" + PathText(Path(NameOf(outcome.piece))) + "\"";
            case SetOutcome::kWriteError:
                return "Stream write error";
        }
        return {};
    }
    // Every target holds what it held before the save, or its new text when saved, and nothing
    // else is in the folder.
    void ExpectEveryTarget(bool saved) const {
        std::vector<std::string> expected_entries;
        for (std::size_t index = 0; index < pieces_.size(); ++index) {
            const std::filesystem::path path = Path(NameOf(index));
            const Piece piece = pieces_[index];
            if (piece == Piece::kInMissingFolder) {
                EXPECT_FALSE(std::filesystem::exists(path.parent_path())) << NameOf(index);
                continue;
            }
            if (piece == Piece::kTurnsIntoFolder) {
                EXPECT_TRUE(std::filesystem::is_directory(path) && std::filesystem::is_empty(path))
                    << NameOf(index);
            } else if (saved) {
                EXPECT_EQ(Read(path), NewText(index)) << NameOf(index);
            } else if (piece == Piece::kOld || piece == Piece::kHeld) {
                EXPECT_EQ(Read(path), OldText(index)) << NameOf(index);
            } else {
                EXPECT_FALSE(std::filesystem::exists(path)) << NameOf(index);
                continue;
            }
            expected_entries.push_back(NameOf(index));
        }
        std::sort(expected_entries.begin(), expected_entries.end());
        EXPECT_EQ(FolderEntries(), expected_entries);
    }

    std::vector<Piece> pieces_;
};

// A case of a set's save: its targets, and how the save ends.
struct SetCase {
    const char* name;
    std::vector<Piece> pieces;
    SetOutcome outcome;
};

inline void PrintTo(const SetCase& c, std::ostream* out) { *out << c.name; }

}  // namespace tallyport::testing
