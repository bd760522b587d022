#include "conversion/files/windows/fresh_names.h"

#include <windows.h>

#include <charconv>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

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

// ".NAME.": leave room for the rest within the systems' limits on a name's length.
std::wstring FreshNameStart(const std::filesystem::path& target) {
    return L"." + NameStart(target.filename().wstring(), 200) + L".";
}

constexpr std::wstring_view kFreshNameEnd = L".tmp";

}  // namespace

std::filesystem::path FreshNameBeside(const std::filesystem::path& target) {
    return target.parent_path() / (FreshNameStart(target) + RandomHex() + kFreshNameEnd.data());
}

bool IsFreshName(const std::filesystem::path& target, const std::filesystem::path& name) {
    const std::wstring start = FreshNameStart(target);
    const std::wstring& text = name.native();
    if (text.size() < start.size() + 1 + kFreshNameEnd.size() || !text.starts_with(start) ||
        !text.ends_with(kFreshNameEnd)) {
        return false;
    }
    const std::size_t end = text.size() - kFreshNameEnd.size();
    return end - start.size() <= 16 &&
           text.find_first_not_of(L"0123456789abcdef", start.size()) == end;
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
