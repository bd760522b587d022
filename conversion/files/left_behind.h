// What earlier saves of a set's targets left beside them when a power cut stopped them: staged
// texts and kept old files, under the names only a save makes (files/fresh_names.h; the names of
// earlier releases, which a user's file may look like, are left alone). Noted as the set begins,
// so that names a save running beside this one makes later are not taken for them, and removed
// once the set is in place.
#pragma once

#include <filesystem>
#include <map>
#include <vector>

namespace tallyport {

class LeftBehind {
  public:
    // Whether a file name in a target's folder is one a save of that target makes.
    using IsSavesName = bool (*)(const std::filesystem::path& target,
                                 const std::filesystem::path& name);

    explicit LeftBehind(IsSavesName is_saves_name) : is_saves_name_(is_saves_name) {}

    // Notes the files in target's folder that bear a save's name for it.
    void Note(const std::filesystem::path& target);
    // Removes every file noted that is still there, but for the set's own targets.
    void Remove();

  private:
    IsSavesName is_saves_name_;
    // The names starting with a dot in each folder looked at, listed once however many targets
    // of the set it holds.
    std::map<std::filesystem::path, std::vector<std::filesystem::path>> hidden_names_;
    std::vector<std::filesystem::path> noted_;
    std::vector<std::filesystem::path> targets_;
};

}  // namespace tallyport
