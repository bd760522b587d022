#include "conversion/files/posix/fresh_names.h"

#include <cerrno>
#include <random>
#include <string_view>

#include "conversion/files/posix/save_target.h"

namespace tallyport::posix {
namespace {

constexpr std::string_view kLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kRandomLetters = 12;

// ".NAME.", NAME cut to leave room for the rest within the system's limit on a name's length.
std::string NameStart(const std::filesystem::path& target) {
    std::string start = ".";
    start.append(target.filename().string().substr(0, 200)).append(".");
    return start;
}

std::string TemporaryNameBeside(const std::filesystem::path& target, std::random_device& random) {
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    std::string file_name = NameStart(target);
    for (std::size_t letter = 0; letter < kRandomLetters; ++letter) {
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

bool IsFreshName(const std::filesystem::path& target, const std::filesystem::path& name) {
    const std::string start = NameStart(target);
    const std::string& text = name.native();
    return text.size() == start.size() + kRandomLetters && text.starts_with(start) &&
           text.find_first_not_of(kLetters, start.size()) == std::string::npos;
}

}  // namespace tallyport::posix
