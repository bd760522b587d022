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

// The start of a name, whole characters, of at most most_bytes bytes in UTF-8: a name that fits
// NTFS's 255 UTF-16 units may still be too long for a folder on a Linux file server, which counts
// bytes.
std::wstring NameStart(const std::wstring& name, std::size_t most_bytes) {
    std::size_t bytes = 0;
    std::size_t at = 0;
    while (at < name.size()) {
        const wchar_t unit = name[at];
        const bool pair = unit >= 0xD800 && unit <= 0xDBFF && at + 1 < name.size();
        const std::size_t size = unit < 0x80 ? 1 : unit < 0x800 ? 2 : pair ? 4 : 3;
        if (bytes + size > most_bytes) {
            break;
        }
        bytes += size;
        at += pair ? 2 : 1;
    }
    return name.substr(0, at);
}

}  // namespace

std::filesystem::path FreshNameBeside(const std::filesystem::path& target) {
    // Leave room for the prefix and suffix within the systems' limits on a name's length.
    const std::wstring base = NameStart(target.filename().wstring(), 200);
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
