#include "conversion/files/windows/fresh_names.h"

#include <windows.h>

#include <charconv>
#include <cstdint>
#include <random>
#include <string>

namespace tallyport::windows {
namespace {

std::wstring RandomHex() {
    std::random_device random;
    const std::uint64_t value = (std::uint64_t{random()} << 32) ^ random();
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
    return std::wstring(digits, end);
}

}  // namespace

std::filesystem::path FreshNameBeside(const std::filesystem::path& target) {
    // Leave room for the prefix and suffix within the system's limit on a name's length.
    const std::wstring base = target.filename().wstring().substr(0, 200);
    return target.parent_path() / (L"." + base + L"." + RandomHex() + L".tmp");
}

std::filesystem::path MakeUnderFreshName(
    const std::filesystem::path& target,
    const std::function<bool(const std::filesystem::path& name)>& make) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::filesystem::path name = FreshNameBeside(target);
        if (make(name)) {
            return name;
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    return {};
}

}  // namespace tallyport::windows
