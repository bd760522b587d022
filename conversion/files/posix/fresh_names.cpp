#include "conversion/files/posix/fresh_names.h"

#include <cerrno>
#include <random>
#include <string_view>

#include "conversion/files/posix/save_target.h"

namespace tallyport::posix {
namespace {

std::string TemporaryNameBeside(const std::filesystem::path& target, std::random_device& random) {
    constexpr std::string_view kLetters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    // Leave room for the prefix and suffix within the system's limit on a name's length.
    std::string file_name = ".";
    file_name.append(target.filename().string().substr(0, 200)).append(".");
    for (int letter = 0; letter < 12; ++letter) {
        file_name.push_back(kLetters[pick(random)]);
    }
    return (FolderOf(target) / file_name).string();
}

}  // namespace

std::string MakeUnderFreshName(const std::filesystem::path& target,
                               const std::function<bool(const std::string& name)>& make) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = TemporaryNameBeside(target, random);
        if (make(name)) {
            return name;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    return {};
}

}  // namespace tallyport::posix
