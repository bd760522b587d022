/*
 * Turns a log of file calls into the folders a power cut could leave. Each line is parsed to a
 * Call, and the Model constructor replays the calls once, splitting them into events for each file
 * (writes, size cuts, flushes) and a single journal of changes that refers to files by index. A
 * query then gives a number of calls made and a length of journal: the names come from replaying
 * that much of the journal, the possible texts from the file's events. CrashStates walks the pairs
 * of these that may occur, while FinalFolder asks for the last one with every write whole.
 */
#include "tests/power_loss/crash_model.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace tallyport::power_loss {
namespace {

// A lone "-" stands for no bytes, as an empty word would vanish when the line is split at spaces.
// Otherwise two digits make one byte: "410a" gives 'A' and a newline.
std::string FromHex(const std::string& hex) {
    if (hex == "-") {
        return {};
    }
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t at = 0; at + 1 < hex.size(); at += 2) {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16)));
    }
    return bytes;
}

// The first word picks the kind, and its branch reads the fields in the order they are logged.
// Paths and written bytes are in hex, so a space or newline inside them cannot split the line.
Call ReadCall(const std::string& line) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    Call call;
    std::string path;
    std::string to;
    std::string bytes;
    if (kind == "create") {
        call.kind = Call::Kind::kCreate;
        words >> call.file >> path;
        // An unnamed file keeps an empty path, which Model::Follow takes to mean that there is no
        // name to journal yet.
        call.path = path == "-" ? std::string() : FromHex(path);
    } else if (kind == "trunc") {
        call.kind = Call::Kind::kTruncate;
        words >> call.file >> call.offset;
    } else if (kind == "write") {
        call.kind = Call::Kind::kWrite;
        words >> call.file >> call.offset >> bytes;
        call.bytes = FromHex(bytes);
    } else if (kind == "fsync") {
        call.kind = Call::Kind::kFlush;
        words >> call.file;
    } else if (kind == "fsyncdir") {
        call.kind = Call::Kind::kFlushFolder;
        words >> path;
        call.path = FromHex(path);
    } else if (kind == "link") {
        call.kind = Call::Kind::kLink;
        words >> call.file >> path;
        call.path = FromHex(path);
    } else if (kind == "rename") {
        call.kind = Call::Kind::kRename;
        words >> path >> to;
        call.path = FromHex(path);
        call.to = FromHex(to);
    } else if (kind == "unlink") {
        call.kind = Call::Kind::kUnlink;
        words >> path;
        call.path = FromHex(path);
    } else if (kind == "other") {
        // Here the word is plain text, not hex, and the kind stays at its default, kOther; Follow
        // puts the word in its exception.
        words >> call.path;
    } else {
        throw std::runtime_error("unreadable call log line: " + line);
    }
    // One check covers every branch, since a missing field or a word that is no number leaves the
    // stream failed. Merely reaching the end of the line does not fail it.
    if (words.fail()) {
        throw std::runtime_error("unreadable call log line: " + line);
    }
    return call;
}

// What happened to one file's bytes, in order.
struct Event {
    enum class Kind { kWrite, kTruncate, kFlush };
    Kind kind;
    // The number of calls made before this one.
    std::size_t call;
    // Where a write starts or the size a truncate leaves; 0 for a flush.
    long long offset;
    std::string bytes;
    // For a truncate: its place among the changes to names, which it is journalled with.
    std::size_t change;
};

// A file apart from its names: names map to its index, so a rename or another link leaves its
// events alone.
struct File {
    std::string initial;
    std::vector<Event> events;
};

// A change the journal keeps in order: a name given to a file (creating or linking), a rename,
// a removal of a name (unlink, remove), or a file's size cut (which changes no name). A removal
// is on disk only once a later flush of its folder (or of a file's size) is.
struct Change {
    enum class Kind { kLink, kRename, kUnlink, kTruncate };
    Kind kind;
    // An index into Model::files_. Renames and unlinks store 0 here and find their file by path
    // instead.
    std::size_t file;
    std::string path;
    std::string to;
};

// How much of an unflushed write reached the disk.
enum class Reached { kNone, kWhole, kHalf, kZeros };

// Grows the text with zeros first when it ends before the write does, as a gap in a file reads.
// Three bytes written at 5 into a text of 2 give 8 bytes, with zeros at 2 to 4. The offset must
// not be negative, or the cast makes it huge.
void ApplyWrite(std::string& bytes, long long offset, std::string_view written) {
    const std::size_t at = static_cast<std::size_t>(offset);
    if (bytes.size() < at + written.size()) {
        bytes.resize(at + written.size(), '\0');
    }
    std::copy(written.begin(), written.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

void ApplyTruncate(std::string& bytes, long long size) {
    bytes.resize(static_cast<std::size_t>(size), '\0');
}

// Every way count unflushed writes may have reached the disk, as far as the model goes: none,
// all, a prefix of them cut at a write or in the middle of one, all as zeros (the size grown
// before the data), or all but one, which is zeros (pages written back out of order).
std::vector<std::vector<Reached>> WaysWritesReach(std::size_t count) {
    // The number of ways grows in step with count, not with every combination: one write gives 4
    // ways, two give 8, and beyond one it is 3 * count + 2.
    std::vector<std::vector<Reached>> ways;
    ways.emplace_back(count, Reached::kNone);
    ways.emplace_back(count, Reached::kWhole);
    // Both ways are empty here and so equal; Texts folds them into one text.
    if (count == 0) {
        return ways;
    }
    ways.emplace_back(count, Reached::kZeros);
    for (std::size_t cut = 0; cut < count; ++cut) {
        std::vector<Reached> prefix(count, Reached::kNone);
        std::fill(prefix.begin(), prefix.begin() + static_cast<std::ptrdiff_t>(cut),
                  Reached::kWhole);
        // For three writes and a cut of 1 this gives whole, half, none.
        prefix[cut] = Reached::kHalf;
        ways.push_back(prefix);
        // At a cut of 0 a clean cut would repeat the way in which nothing arrived.
        if (cut > 0) {
            prefix[cut] = Reached::kNone;
            ways.push_back(prefix);
        }
        // For a single write the hole would repeat the way that is all zeros.
        if (count > 1) {
            std::vector<Reached> hole(count, Reached::kWhole);
            hole[cut] = Reached::kZeros;
            ways.push_back(hole);
        }
    }
    return ways;
}

// Built completely by its constructor and only queried afterwards. Moments are counts of calls
// made, and states of the journal are counts of its first changes on disk, so 0 is the folder
// before anything happened.
class Model {
  public:
    Model(const std::filesystem::path& folder, const FolderBefore& before,
          const std::vector<Call>& calls)
        : folder_(folder.string()) {
        // These names stay out of the journal, so they are there even when none of its changes
        // reached the disk. Full paths are the keys, to match those in the log.
        for (const auto& [name, file] : before) {
            const std::size_t index = NewFile(file.file, file.bytes);
            names_before_[(folder / name).string()] = index;
        }
        // Entry 0 is the moment before the first call, so both lists are one longer than calls and
        // can be indexed by the number of calls made.
        made_.push_back(0);
        least_kept_.push_back(0);
        for (std::size_t call = 0; call < calls.size(); ++call) {
            Follow(calls[call], call);
            made_.push_back(changes_.size());
            least_kept_.push_back(std::max(least_kept_.back(), kept_now_));
        }
    }

    std::size_t calls() const { return made_.size() - 1; }
    std::size_t ChangesMade(std::size_t calls) const { return made_[calls]; }
    std::size_t LeastKept(std::size_t calls) const { return least_kept_[calls]; }

    // The folder's names, once the first changes of the journal are on disk.
    std::map<std::string, std::size_t> NamesInFolder(std::size_t changes) const {
        std::map<std::string, std::size_t> names = names_before_;
        for (std::size_t at = 0; at < changes; ++at) {
            const Change& change = changes_[at];
            switch (change.kind) {
                case Change::Kind::kLink:
                    names[change.path] = change.file;
                    break;
                case Change::Kind::kRename: {
                    const auto from = names.find(change.path);
                    if (from == names.end()) {
                        throw std::runtime_error("rename of a name never made: " + change.path);
                    }
                    // Inserting into a std::map leaves from valid. A name that already exists is
                    // pointed at the moved file, which is how a rename replaces the old one.
                    names[change.to] = from->second;
                    names.erase(change.path);
                    break;
                }
                case Change::Kind::kUnlink:
                    if (names.erase(change.path) == 0) {
                        throw std::runtime_error("removal of a name never made: " + change.path);
                    }
                    break;
                case Change::Kind::kTruncate:
                    break;
            }
        }
        std::map<std::string, std::size_t> in_folder;
        for (const auto& [path, file] : names) {
            const std::filesystem::path full(path);
            // Names elsewhere are followed too, as a file may be renamed in from another folder,
            // but only those directly in this one are reported. The comparison is of text, so the
            // log must spell the folder as the caller does.
            if (full.parent_path().string() == folder_) {
                in_folder[full.filename().string()] = file;
            }
        }
        return in_folder;
    }

    // Every text the file may hold after calls calls, with the first changes of the journal on
    // disk; or only the one it holds once every write reached the disk.
    std::vector<std::string> Texts(std::size_t file, std::size_t calls, std::size_t changes,
                                   bool every_write = false) const {
        const File& data = files_[file];
        // Events before flushed are surely on disk, those from flushed to end are pending, and
        // later ones have not happened. A write, a flush and a write, all made, give flushed 2 and
        // end 3, with one write pending.
        std::size_t end = 0;
        std::size_t flushed = 0;
        for (const Event& event : data.events) {
            // An event's call is the number of calls before it, so it has happened only once calls
            // is greater. Events are in call order, so the rest can be skipped.
            if (event.call >= calls) {
                break;
            }
            ++end;
            if (event.kind == Event::Kind::kFlush) {
                flushed = end;
            }
        }
        std::string base = data.initial;
        for (std::size_t at = 0; at < flushed; ++at) {
            // Size cuts before the flush apply without a look at changes, because Follow made that
            // same flush raise the least kept journal past them.
            Apply(base, data.events[at], Reached::kWhole);
        }
        std::size_t pending = 0;
        for (std::size_t at = flushed; at < end; ++at) {
            pending += data.events[at].kind == Event::Kind::kWrite ? 1 : 0;
        }
        // Different ways can give the same text: half of a write of one byte is no bytes, just as
        // if it never arrived.
        std::set<std::string> texts;
        const std::vector<std::vector<Reached>> ways =
            every_write ? std::vector<std::vector<Reached>>{std::vector(pending, Reached::kWhole)}
                        : WaysWritesReach(pending);
        for (const std::vector<Reached>& way : ways) {
            std::string text = base;
            std::size_t write = 0;
            for (std::size_t at = flushed; at < end; ++at) {
                const Event& event = data.events[at];
                if (event.kind == Event::Kind::kWrite) {
                    // The index counts writes alone, as pending does, so a size cut uses up no
                    // entry of way.
                    Apply(text, event, way[write++]);
                } else if (event.kind == Event::Kind::kTruncate && event.change < changes) {
                    // A cut with change 3 is on disk only when at least 4 changes are.
                    Apply(text, event, Reached::kWhole);
                }
            }
            texts.insert(std::move(text));
        }
        return {texts.begin(), texts.end()};
    }

  private:
    static void Apply(std::string& text, const Event& event, Reached reached) {
        if (event.kind == Event::Kind::kTruncate) {
            ApplyTruncate(text, event.offset);
        }
        if (event.kind != Event::Kind::kWrite || reached == Reached::kNone) {
            return;
        }
        std::string_view written = event.bytes;
        if (reached == Reached::kHalf) {
            // Rounds down: 2 of 5 bytes arrive, and the text grows no further than those.
            written = written.substr(0, written.size() / 2);
        }
        if (reached == Reached::kZeros) {
            // The zeros take the write's full length, so the size still grows, and any old bytes
            // there are overwritten.
            ApplyWrite(text, event.offset, std::string(written.size(), '\0'));
        } else {
            ApplyWrite(text, event.offset, written);
        }
    }

    // Gives a fresh index even to an identity seen before, since an inode number can be used again
    // after its file is gone. Later calls then reach the new file, while names already journalled
    // keep the old index.
    std::size_t NewFile(const std::string& identity, const std::string& bytes) {
        files_.push_back({bytes, {}});
        current_[identity] = files_.size() - 1;
        return files_.size() - 1;
    }

    // A file the log names but never saw made, such as one opened before: outside the folder,
    // so its text does not matter.
    std::size_t FileOf(const std::string& identity) {
        const auto found = current_.find(identity);
        return found != current_.end() ? found->second : NewFile(identity, {});
    }

    void Follow(const Call& call, std::size_t made) {
        switch (call.kind) {
            case Call::Kind::kCreate: {
                const std::size_t file = NewFile(call.file, {});
                if (!call.path.empty()) {
                    changes_.push_back({Change::Kind::kLink, file, call.path, {}});
                }
                break;
            }
            case Call::Kind::kTruncate: {
                const std::size_t file = FileOf(call.file);
                // The size is read before the change is pushed below, so it is the index that
                // change will get. In the other order it would be one too high.
                files_[file].events.push_back(
                    {Event::Kind::kTruncate, made, call.offset, {}, changes_.size()});
                changes_.push_back({Change::Kind::kTruncate, file, {}, {}});
                break;
            }
            case Call::Kind::kWrite:
                files_[FileOf(call.file)].events.push_back(
                    {Event::Kind::kWrite, made, call.offset, call.bytes, 0});
                break;
            case Call::Kind::kFlush: {
                // The file's own size changes are on disk with it, and with them every change
                // the journal holds before them.
                File& file = files_[FileOf(call.file)];
                for (const Event& event : file.events) {
                    if (event.kind == Event::Kind::kTruncate) {
                        // Adding 1 turns an index into a count: a cut at index 2 makes the first 3
                        // changes sure. The maximum keeps what an earlier flush made sure of.
                        kept_now_ = std::max(kept_now_, event.change + 1);
                    }
                }
                // Added after the loop, since growing the list would invalidate the iteration over
                // it.
                file.events.push_back({Event::Kind::kFlush, made, 0, {}, 0});
                break;
            }
            case Call::Kind::kFlushFolder:
                // Whichever folder is flushed, the whole journal so far is kept, as it is one
                // sequence.
                kept_now_ = changes_.size();
                break;
            case Call::Kind::kLink:
                // FileOf would make an empty file for this identity, and the name would then seem
                // to hold no text.
                if (call.file == "?") {
                    throw std::runtime_error("link of an unknown file to " + call.path);
                }
                changes_.push_back({Change::Kind::kLink, FileOf(call.file), call.path, {}});
                break;
            case Call::Kind::kRename:
                changes_.push_back({Change::Kind::kRename, 0, call.path, call.to});
                break;
            case Call::Kind::kUnlink:
                changes_.push_back({Change::Kind::kUnlink, 0, call.path, {}});
                break;
            // Stops the model, as states worked out without the call could be wrong.
            case Call::Kind::kOther:
                throw std::runtime_error("a call the model does not follow: " + call.path);
        }
    }

    std::string folder_;
    std::vector<File> files_;
    // From identity to the newest file that has it; needed only while calls are followed.
    std::map<std::string, std::size_t> current_;
    std::map<std::string, std::size_t> names_before_;
    std::vector<Change> changes_;
    // How many of the first changes are surely on disk after the calls followed so far; it never
    // falls.
    std::size_t kept_now_ = 0;
    // For each number of calls made: the changes made so far, and how many of them are surely on
    // disk.
    std::vector<std::size_t> made_;
    std::vector<std::size_t> least_kept_;
};

}  // namespace

std::vector<Call> ReadCallLog(const std::filesystem::path& log) {
    std::ifstream file(log);
    std::vector<Call> calls;
    std::string line;
    while (std::getline(file, line)) {
        calls.push_back(ReadCall(line));
    }
    return calls;
}

// A folder without names counts as one, the empty product.
std::size_t CrashState::Combinations() const {
    std::size_t combinations = 1;
    for (const auto& [name, choices] : texts) {
        combinations *= choices.size();
    }
    return combinations;
}

std::vector<CrashState> CrashStates(const std::filesystem::path& folder, const FolderBefore& before,
                                    const std::vector<Call>& calls) {
    const Model model(folder, before, calls);
    std::vector<CrashState> states;
    for (std::size_t made = 0; made <= model.calls(); ++made) {
        // Both ends are included: with 2 changes sure and 4 made, there are states for 2, 3 and 4.
        for (std::size_t changes = model.LeastKept(made); changes <= model.ChangesMade(made);
             ++changes) {
            CrashState state{made, changes, {}};
            for (const auto& [name, file] : model.NamesInFolder(changes)) {
                state.texts[name] = model.Texts(file, made, changes);
            }
            states.push_back(std::move(state));
        }
    }
    return states;
}

std::map<std::string, std::string> FinalFolder(const std::filesystem::path& folder,
                                               const FolderBefore& before,
                                               const std::vector<Call>& calls) {
    const Model model(folder, before, calls);
    const std::size_t all = model.calls();
    std::map<std::string, std::string> final_folder;
    for (const auto& [name, file] : model.NamesInFolder(model.ChangesMade(all))) {
        // With every write whole there is one way only, so the list holds exactly one text.
        final_folder[name] = model.Texts(file, all, model.ChangesMade(all), true).front();
    }
    return final_folder;
}

}  // namespace tallyport::power_loss
