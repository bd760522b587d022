// Running as an ordinary user in tests that run as root, who may write any file whatever its
// permissions: a forked child takes the rights of the user "nobody" before it saves.
#pragma once

#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace tallyport::testing {

// Takes the rights of "nobody" when running as root (an ordinary user keeps its own); false
// when that fails.
inline bool BecomeAnOrdinaryUser() {
    if (::geteuid() != 0) {
        return true;
    }
    const passwd* const nobody = ::getpwnam("nobody");
    if (nobody == nullptr || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) {
        return false;
    }
    // A process that changed its user loses access to /proc/self/fd, which naming an unnamed
    // file goes through; an ordinary user's own process has it.
    return ::prctl(PR_SET_DUMPABLE, 1) == 0;
}

}  // namespace tallyport::testing
