#include "conversion/files/windows/fresh_names.h"

#include <windows.h>

#include <string>
#include <string_view>

#include "conversion/base/path_text.h"
#include "conversion/files/fresh_names.h"

namespace tallyport::windows {
namespace {

// A name as UTF-8. A lone surrogate, which UTF-8 cannot hold, becomes U+FFFD where replace is
// set; otherwise it makes the result empty.
std::string Utf8Of(std::wstring_view name, bool replace) {
    if (name.empty()) {
        return {};
    }
    const DWORD flags = replace ? 0 : WC_ERR_INVALID_CHARS;
    const int units = static_cast<int>(name.size());
    const int size =
        ::WideCharToMultiByte(CP_UTF8, flags, name.data(), units, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        ::WideCharToMultiByte(CP_UTF8, flags, name.data(), units, utf8.data(), size, nullptr,
                              nullptr);
    }
    return utf8;
}

std::string TargetName(const std::filesystem::path& target) {
    return Utf8Of(target.filename().native(), true);
}

}  // namespace

// The name made is well-formed UTF-8 (TargetName replaced what was not), so PathFromUtf8 takes it.
std::filesystem::path FreshNameBeside(const std::filesystem::path& target) {
    return target.parent_path() / PathFromUtf8(FreshNameFor(TargetName(target), FreshRandom()));
}

// A name holding a lone surrogate is no name a save makes.
bool IsFreshName(const std::filesystem::path& target, const std::filesystem::path& name) {
    const std::string utf8 = Utf8Of(name.native(), false);
    return !utf8.empty() && IsFreshNameFor(TargetName(target), utf8);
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
