// Power cuts during a save: each save of the table runs in the real converter with its calls
// recorded (record_calls.c), and every state a power cut could leave after each call
// (crash_model.h) is checked: each target holds its old text whole or its new text whole, nothing
// else in the folder changed but names the save stages under and what earlier saves of the same
// targets left there, and the next save of the same targets clears those. Once the save has
// ended, the new texts are there whatever happens.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/files/posix/fresh_names.h"
#include "tests/converter_run.h"
#include "tests/power_loss/crash_model.h"

namespace tallyport::power_loss {
namespace {

namespace fs = std::filesystem;
using testing::ConverterOptions;
using testing::ConverterRun;
using testing::ReadWholeFile;
using testing::RunConverter;

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// An export large enough that each file is written in several calls and flushed on the way.
std::string LargeExport() {
    const std::string small = ReadWholeFile(fs::path(TALLYPORT_FIXTURES) / "export9.csv");
    const std::size_t header_end = small.find('\n') + 1;
    std::string large = small.substr(0, header_end);
    while (large.size() < (std::size_t{200} << 10)) {
        large.append(small, header_end);
    }
    return large;
}

FolderBefore LookAt(const fs::path& folder) {
    FolderBefore files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        struct stat status {};
        ::lstat(entry.path().c_str(), &status);
        files[entry.path().filename().string()] = {
            std::to_string(status.st_dev) + "." + std::to_string(status.st_ino),
            ReadWholeFile(entry.path())};
    }
    return files;
}

std::map<std::string, std::string> Contents(const FolderBefore& files) {
    std::map<std::string, std::string> contents;
    for (const auto& [name, file] : files) {
        contents[name] = file.bytes;
    }
    return contents;
}

// How one folder's names and texts differ from another's, briefly: empty when they do not.
std::string Differences(const std::map<std::string, std::string>& found,
                        const std::map<std::string, std::string>& expected) {
    std::string differences;
    for (const auto& [name, text] : expected) {
        const auto there = found.find(name);
        if (there == found.end()) {
            differences += name + " is missing; ";
        } else if (there->second != text) {
            differences += name + " holds " + std::to_string(there->second.size()) +
                           " bytes, not the " + std::to_string(text.size()) + " expected; ";
        }
    }
    for (const auto& [name, text] : found) {
        if (!expected.count(name)) {
            differences += name + " is there; ";
        }
    }
    return differences;
}

// What a target holds, against its new text and its old one (null for none).
std::string Describe(const std::string& text, const std::string& new_text,
                     const std::string* old_text) {
    if (old_text != nullptr && text == *old_text) {
        return "its old text";
    }
    std::size_t same = 0;
    while (same < text.size() && same < new_text.size() && text[same] == new_text[same]) {
        ++same;
    }
    return std::to_string(text.size()) + " bytes, the first " + std::to_string(same) +
           " of them the new text's (" + std::to_string(new_text.size()) + " bytes)";
}

// Files beside target as a power cut during an earlier save of it leaves them, and the user's
// own files that only look like them (they must stay, whatever happens). Returns the names of
// the former.
std::set<std::string> LeaveBeside(const fs::path& target) {
    std::set<std::string> left;
    for (int file = 0; file < 2; ++file) {
        const std::string name =
            posix::MakeUnderFreshName(target, [&target](const std::string& path) {
                if (fs::exists(path)) {
                    errno = EEXIST;
                    return false;
                }
                WriteFile(path, "staged by an earlier save of " + target.filename().string());
                return true;
            });
        left.insert(fs::path(name).filename().string());
    }
    const std::string hidden = std::string(".").append(target.filename().string());
    for (const std::string& alike :
         {hidden + ".202401151230", hidden + ".ABCDEFGHIJKL", hidden + ".0123456789abcdef.tmp",
          hidden + ".tallyport-0000000000000000-0123456789abcdef.tmp"}) {
        WriteFile(target.parent_path() / alike, "the user's own " + alike + "\r\n");
    }
    return left;
}

// Stands in an option for the folder the save's output is in.
constexpr std::string_view kOutputFolder = "{folder}";
// The record of saved transactions a QIF save keeps beside its file, saved with it as one set.
constexpr const char* kRecordName = "record.txt";

struct SaveCase {
    const char* name;
    // --by-institution, --ofx, --qif (with a record) or nothing.
    std::vector<std::string> options;
    const char* output;
    bool large;
    // Whether the targets hold texts of an earlier save.
    bool replacing;
    // OUTPUT is INPUT.
    bool over_input;
    // On a file system without unnamed files: each text is staged under its name from the start.
    bool named_staging = false;
    // Whether earlier saves of the targets left files beside them, among the user's look-alikes.
    bool leftovers = false;
};

void PrintTo(const SaveCase& save, std::ostream* out) { *out << save.name; }

const SaveCase kCases[] = {
    {"plain_new", {}, "out.csv", false, false, false},
    {"plain_replacing", {}, "out.csv", true, true, false},
    {"plain_over_input", {}, "out.csv", true, true, true},
    {"pieces_new", {"--by-institution"}, "out.csv", true, false, false},
    {"pieces_replacing", {"--by-institution"}, "out.csv", true, true, false},
    {"ofx_new", {"--ofx"}, "out.ofx", false, false, false},
    {"ofx_replacing", {"--ofx"}, "out.ofx", true, true, false},
    {"plain_replacing_named", {}, "out.csv", true, true, false, true},
    {"pieces_new_named", {"--by-institution"}, "out.csv", true, false, false, true},
    {"plain_new_leftovers", {}, "out.csv", false, false, false, false, true},
    {"plain_replacing_leftovers", {}, "out.csv", true, true, false, false, true},
    {"pieces_replacing_leftovers", {"--by-institution"}, "out.csv", true, true, false, false, true},
    {"ofx_replacing_named_leftovers", {"--ofx"}, "out.ofx", false, true, false, true, true},
    {"qif_with_record_new",
     {"--skip-saved", "{folder}/record.txt", "--qif"},
     "out.qif",
     true,
     false,
     false},
};

bool KeepsRecord(const SaveCase& save) {
    return std::find(save.options.begin(), save.options.end(), "--skip-saved") !=
           save.options.end();
}

class PowerLossTest : public ::testing::TestWithParam<SaveCase> {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tallyport-power.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = fs::canonical(pattern);
        folder_ = root_ / "folder";
        fs::create_directory(folder_);
        fs::create_directory(root_ / "spool");
    }
    void TearDown() override { fs::remove_all(root_); }

    ConverterRun Save(const fs::path& input, const fs::path& output,
                      ConverterOptions options = {}) const {
        std::vector<std::string> arguments = GetParam().options;
        for (std::string& argument : arguments) {
            if (argument.starts_with(kOutputFolder)) {
                argument = output.parent_path().string() + argument.substr(kOutputFolder.size());
            }
        }
        arguments.push_back(input.string());
        arguments.push_back(output.string());
        options.environment.push_back("TMPDIR=" + (root_ / "spool").string());
        return RunConverter(arguments, root_, options);
    }

    // The targets' names, as the save reports or names them.
    std::vector<std::string> Targets(const ConverterRun& run) const {
        if (KeepsRecord(GetParam())) {
            return {GetParam().output, kRecordName};
        }
        if (GetParam().options.empty() || GetParam().options[0] != "--by-institution") {
            return {GetParam().output};
        }
        std::vector<std::string> pieces;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            pieces.push_back(fs::path(line).filename().string());
        }
        return pieces;
    }

    fs::path root_;
    fs::path folder_;
};

TEST_P(PowerLossTest, LeavesEveryFileWhole) {
    const SaveCase& save = GetParam();
    const std::string input_text =
        save.large ? LargeExport() : ReadWholeFile(fs::path(TALLYPORT_FIXTURES) / "export9.csv");
    const fs::path pristine = root_ / "input.csv";
    WriteFile(pristine, input_text);
    const fs::path output = folder_ / save.output;
    const fs::path input = save.over_input ? output : pristine;
    WriteFile(folder_ / "notes.txt", "a file of the user's own\n");
    std::vector<std::string> earlier_targets{save.output};
    if (save.over_input) {
        WriteFile(input, input_text);
    } else if (save.replacing) {
        // An earlier save of other texts, so that old and new differ.
        const ConverterRun earlier = Save(pristine, output);
        ASSERT_EQ(earlier.status, 0) << earlier.err;
        earlier_targets = Targets(earlier);
        for (const std::string& target : earlier_targets) {
            WriteFile(folder_ / target, "an earlier text of " + target + "\r\n");
        }
    }
    // What earlier saves left: the save may remove it, at any point after its last rename.
    std::set<std::string> left_before;
    if (save.leftovers) {
        for (const std::string& target : earlier_targets) {
            left_before.merge(LeaveBeside(folder_ / target));
        }
    }
    const FolderBefore before = LookAt(folder_);

    const fs::path log = root_ / "calls.log";
    ConverterOptions recorded;
    recorded.environment = {"LD_PRELOAD=" TALLYPORT_RECORD_CALLS,
                            "TALLYPORT_CALL_LOG=" + log.string()};
    if (save.named_staging) {
        recorded.environment.push_back("TALLYPORT_REFUSE_O_TMPFILE=1");
    }
    // A converter built with AddressSanitizer wants its runtime loaded first, before the shim.
    const char* const sanitizer_options = std::getenv("ASAN_OPTIONS");
    recorded.environment.push_back(
        "ASAN_OPTIONS=verify_asan_link_order=0" +
        (sanitizer_options != nullptr ? ":" + std::string(sanitizer_options) : std::string()));
    const ConverterRun run = Save(input, output, recorded);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> targets = Targets(run);
    ASSERT_FALSE(targets.empty());
    std::map<std::string, std::string> new_texts;
    for (const std::string& target : targets) {
        new_texts[target] = ReadWholeFile(folder_ / target);
        ASSERT_FALSE(new_texts[target].empty());
    }

    // The log is the whole story: followed with the power on, it leaves the folder as it is.
    const std::vector<Call> calls = ReadCallLog(log);
    const std::map<std::string, std::string> after_save = Contents(LookAt(folder_));
    ASSERT_EQ(Differences(FinalFolder(folder_, before, calls), after_save), "");
    for (const std::string& name : left_before) {
        EXPECT_FALSE(after_save.count(name)) << name << " is still there after the save";
    }

    const std::vector<CrashState> states = CrashStates(folder_, before, calls);
    std::size_t combinations = 0;
    std::set<std::map<std::string, std::string>> leftovers_seen;
    for (const CrashState& state : states) {
        combinations += state.Combinations();
        const std::string where = "power cut after call " + std::to_string(state.calls_made) +
                                  " of " + std::to_string(calls.size()) + ", " +
                                  std::to_string(state.names_changed) + " name changes on disk";
        const bool save_ended = state.calls_made == calls.size();
        for (const auto& [name, file] : before) {
            EXPECT_TRUE(state.texts.count(name) || left_before.count(name))
                << name << " is gone; " << where;
        }
        for (const auto& [target, text] : new_texts) {
            EXPECT_TRUE(state.texts.count(target) || !save_ended)
                << target << " is not there after the save ended; " << where;
        }
        std::map<std::string, std::string> one_folder;
        for (const auto& [name, texts] : state.texts) {
            one_folder[name] = texts.back();
            const auto old = before.find(name);
            if (new_texts.count(name)) {
                const std::string& new_text = new_texts[name];
                const std::string* const old_text =
                    old != before.end() ? &old->second.bytes : nullptr;
                for (const std::string& text : texts) {
                    if (save_ended) {
                        EXPECT_TRUE(text == new_text)
                            << name << " holds " << Describe(text, new_text, old_text)
                            << " after the save ended; " << where;
                    } else {
                        EXPECT_TRUE(text == new_text || (old_text != nullptr && text == *old_text))
                            << name << " holds " << Describe(text, new_text, old_text) << "; "
                            << where;
                    }
                }
            } else if (old != before.end()) {
                EXPECT_EQ(texts, std::vector<std::string>{old->second.bytes})
                    << name << " changed; " << where;
            } else {
                bool staged = false;
                for (const std::string& target : targets) {
                    staged = staged || posix::IsFreshName(target, name);
                }
                EXPECT_TRUE(staged) << name << " is new and no staging name; " << where;
            }
        }
        // The file is renamed before its record: a power cut may leave the record behind the
        // file, and the next save then repeats transactions, but never the record ahead of it,
        // which would lose them.
        if (KeepsRecord(save) && state.texts.count(kRecordName) &&
            state.texts.at(kRecordName).back() == new_texts[kRecordName]) {
            EXPECT_TRUE(state.texts.count(save.output) &&
                        state.texts.at(save.output).back() == new_texts[save.output])
                << "the record holds transactions its file does not; " << where;
        }
        leftovers_seen.insert(one_folder);
    }
    std::cout << save.name << ": " << calls.size() << " calls, " << states.size()
              << " crash points and journal prefixes, " << combinations << " folders, "
              << leftovers_seen.size() << " sets of names saved again\n";

    // Saving the same targets again over each folder a power cut leaves clears every staged text
    // and kept file, and leaves the user's own files.
    std::map<std::string, std::string> expected = Contents(before);
    for (const std::string& name : left_before) {
        expected.erase(name);
    }
    for (const auto& [target, text] : new_texts) {
        expected[target] = text;
    }
    std::size_t again = 0;
    for (const std::map<std::string, std::string>& left : leftovers_seen) {
        const fs::path folder = root_ / ("again" + std::to_string(again++));
        fs::create_directory(folder);
        for (const auto& [name, text] : left) {
            WriteFile(folder / name, text);
        }
        const ConverterRun next = Save(pristine, folder / save.output);
        ASSERT_EQ(next.status, 0) << next.err;
        std::map<std::string, std::string> after;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            after[entry.path().filename().string()] = ReadWholeFile(entry.path());
        }
        EXPECT_EQ(Differences(after, expected), "")
            << "saved again over a folder of " << left.size() << " names";
    }
}

INSTANTIATE_TEST_SUITE_P(Saves, PowerLossTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SaveCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tallyport::power_loss
