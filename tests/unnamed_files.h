// Whether the system makes unnamed files (O_TMPFILE) in a folder, so that a save killed before
// its rename leaves nothing there. Tests of killed saves expect what the folder allows.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

namespace tallyport::testing {

inline bool HasUnnamedFiles(const std::filesystem::path& folder) {
#ifdef O_TMPFILE
    const int descriptor = ::open(folder.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (descriptor >= 0) {
        ::close(descriptor);
        return true;
    }
#endif
    return false;
}

}  // namespace tallyport::testing
