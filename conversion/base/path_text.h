// Paths as text: the bytes a message shows for a path, and the path that UTF-8 text names.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tallyport {

// A path as the bytes shown in messages: UTF-8 (on POSIX systems, the name's own bytes).
std::string PathText(const std::filesystem::path& path);
// The path named by UTF-8 text (on POSIX systems, by the name's own bytes).
std::filesystem::path PathFromUtf8(std::string_view text);

}  // namespace tallyport
