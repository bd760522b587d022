/*
 * Lists the hidden files in the targets' folders, picks out those that is_saves_name_ accepts, and
 * deletes them on request. Every target has to be noted before Remove, which spares a noted path
 * that is itself a target.
 */
#include "conversion/files/left_behind.h"

#include <algorithm>
#include <system_error>

namespace tallyport {

void LeftBehind::Note(const std::filesystem::path& target) {
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    auto [listed, first_time] = hidden_names_.try_emplace(folder);
    if (first_time) {
        std::error_code error;
        // An error ends the listing and keeps the names found so far.
        for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
             entry.increment(error)) {
            std::filesystem::path name = entry->path().filename();
            if (name.native().starts_with('.')) {
                listed->second.push_back(std::move(name));
            }
        }
    }
    for (const std::filesystem::path& name : listed->second) {
        if (is_saves_name_(target, name)) {
            // Normalised just as targets_ is, so that Remove can compare the paths.
            noted_.push_back((folder / name).lexically_normal());
        }
    }
    targets_.push_back((folder / target.filename()).lexically_normal());
}

// A file that is gone already, or cannot be removed, is left as it is: the next save tries again.
void LeftBehind::Remove() {
    for (const std::filesystem::path& path : noted_) {
        std::error_code ignored;
        if (std::find(targets_.begin(), targets_.end(), path) == targets_.end() &&
            std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ignored))) {
            std::filesystem::remove(path, ignored);
        }
    }
    noted_.clear();
}

}  // namespace tallyport
