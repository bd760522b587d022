// A fresh, empty folder for each file test, with helpers to write and read the files in it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "conversion/errors.h"
#include "conversion/files/file_io.h"
#include "conversion/text/path_text.h"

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

}  // namespace tallyport::testing
