/*
 * Draws random names beside a save's target until the caller's function succeeds with one, and
 * recognises such names.
 */
#include "conversion/files/posix/fresh_names.h"

#include <cerrno>

#include "conversion/files/fresh_names.h"
#include "conversion/files/posix/save_target.h"

namespace tallyport::posix {

std::string MakeUnderFreshName(const std::filesystem::path& target,
                               const std::function<bool(const std::string& name)>& make) {
    const std::filesystem::path folder = FolderOf(target);
    const std::string target_name = target.filename().native();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = (folder / FreshNameFor(target_name, FreshRandom())).native();
        if (make(name)) {
            return name;
        }
        // Only a taken name is worth another draw: a missing folder would fail every time.
        if (errno != EEXIST) {
            break;
        }
    }
    // Also reached after 100 taken names in a row.
    return {};
}

bool IsFreshName(const std::filesystem::path& target, const std::filesystem::path& name) {
    return IsFreshNameFor(target.filename().native(), name.native());
}

}  // namespace tallyport::posix
