// Records what a process does to files, for the power-loss test: loaded into tallyport-convert
// with LD_PRELOAD, it appends one line to the file named by TALLYPORT_CALL_LOG for each call
// that creates, writes, flushes, truncates, links, renames or removes a file (unlink, unlinkat,
// remove), once the call has succeeded. Files are named by device and inode, so that a file without
// a name (O_TMPFILE) and a descriptor moved to another number are still known; paths are made
// absolute, and paths and written bytes are logged in hexadecimal. A call that changes files in a
// way the log does not describe (a folder removed among them) is logged as "other NAME", which the
// test refuses. With TALLYPORT_REFUSE_O_TMPFILE set, opening an unnamed file fails as on a file
// system that has none.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

// Guards log_descriptor and the pointers cached in LogLine, and is held until a line is fully
// written. It is not recursive, so nothing done under it may come back into LogLine.
static pthread_mutex_t log_lock = PTHREAD_MUTEX_INITIALIZER;
// -2 means the log has not been opened yet and -1 that there is none, because the variable is
// unset or the open failed. Any other value is the open log. Only -2 triggers an attempt, so a
// failure is not retried.
static int log_descriptor = -2;

// RTLD_NEXT searches the libraries after this one, so the result is the function that the wrapper
// of the same name hides. An ordinary call by name would reach the wrapper again.
static void* Real(const char* name) { return dlsym(RTLD_NEXT, name); }

typedef ssize_t (*WriteCall)(int, const void*, size_t);

// Appends one whole line to the log under the lock, so that lines from threads never mix.
static void LogLine(const char* line, size_t size) {
    static WriteCall real_write;
    static int (*real_open)(const char*, int, ...);
    // Wrappers log after the real call has returned, so errno is put back for the program to see
    // what that call left.
    int saved_errno = errno;
    pthread_mutex_lock(&log_lock);
    if (real_write == NULL) {
        // The real functions are needed here: the write and open defined below log what they do,
        // which would lead back into LogLine and wait forever on the lock already held.
        real_write = (WriteCall)Real("write");
        real_open = (int (*)(const char*, int, ...))Real("open");
    }
    if (log_descriptor == -2) {
        const char* path = getenv("TALLYPORT_CALL_LOG");
        // O_APPEND puts each write at the current end even when several processes log to the same
        // file, and O_CLOEXEC keeps the descriptor out of programs started with exec.
        log_descriptor =
            path != NULL ? real_open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600) : -1;
    }
    // A short write continues with the bytes that are left. Without a log the loop is not entered
    // and the line is dropped.
    while (log_descriptor >= 0 && size > 0) {
        ssize_t written = real_write(log_descriptor, line, size);
        if (written <= 0) {
            break;
        }
        line += written;
        size -= (size_t)written;
    }
    pthread_mutex_unlock(&log_lock);
    errno = saved_errno;
}

// A line being built; grows as needed.
typedef struct {
    // Owned by the line and released by Finish. It has no terminating zero, so size alone says
    // where the text ends. A line starts as {0}, which makes the first realloc act as malloc.
    char* text;
    size_t size;
    size_t capacity;
} Line;

static void Append(Line* line, const char* text, size_t size) {
    if (line->size + size + 1 > line->capacity) {
        // Doubling the needed size keeps reallocations few. For example, appending the 6 bytes of
        // "create" to an empty line needs 7 and allocates 14, so the following space fits without
        // growing.
        size_t capacity = (line->size + size + 1) * 2;
        char* grown = realloc(line->text, capacity);
        // A failed realloc leaves the old block valid and still owned by the line, so Finish can
        // free it.
        if (grown == NULL) {
            return;
        }
        line->text = grown;
        line->capacity = capacity;
    }
    memcpy(line->text + line->size, text, size);
    line->size += size;
}

static void Word(Line* line, const char* word) {
    // The separator goes before each word but the first, so a line has no leading or trailing
    // space.
    if (line->size > 0) {
        Append(line, " ", 1);
    }
    Append(line, word, strlen(word));
}

// Writes its own leading space without checking for an empty line, so a Word has to come first.
// "/a" becomes " 2f61". Hexadecimal keeps spaces and newlines in names or data from breaking up
// the line.
static void Hex(Line* line, const void* bytes, size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    // Unsigned, because a plain char may be negative for bytes above 127 and would then index
    // before the start of kDigits.
    const unsigned char* from = bytes;
    char pair[2];
    Append(line, " ", 1);
    // An empty value still takes up a field, so the number of words in a line does not depend on
    // the data.
    if (size == 0) {
        Append(line, "-", 1);
    }
    for (size_t at = 0; at < size; ++at) {
        pair[0] = kDigits[from[at] >> 4];
        pair[1] = kDigits[from[at] & 15];
        Append(line, pair, 2);
    }
}

static void Number(Line* line, long long value) {
    char text[32];
    snprintf(text, sizeof text, "%lld", value);
    Word(line, text);
}

static void Identity(Line* line, const struct stat* status) {
    // Large enough for two 64-bit numbers of up to 20 digits, the dot and the terminating zero, 42
    // characters in all.
    char text[64];
    snprintf(text, sizeof text, "%llu.%llu", (unsigned long long)status->st_dev,
             (unsigned long long)status->st_ino);
    Word(line, text);
}

// Ends the life of the line: the buffer is freed, so nothing may be appended afterwards. Logging
// the newline together with the text makes the record a single LogLine call.
static void Finish(Line* line) {
    Append(line, "\n", 1);
    if (line->text != NULL) {
        LogLine(line->text, line->size);
    }
    free(line->text);
}

// A path as the call meant it: relative ones joined to the working folder or to the folder open
// at folder_descriptor.
static void AbsolutePath(int folder_descriptor, const char* path, char* out, size_t size) {
    // An absolute path ignores the folder descriptor, as the *at calls themselves do.
    if (path[0] == '/') {
        snprintf(out, size, "%s", path);
        return;
    }
    char base[PATH_MAX] = "";
    if (folder_descriptor == AT_FDCWD) {
        if (getcwd(base, sizeof base) == NULL) {
            base[0] = '\0';
        }
    } else {
        char link[64];
        // The kernel shows each open descriptor as a link under /proc/self/fd, and reading it
        // gives the folder's path.
        snprintf(link, sizeof link, "/proc/self/fd/%d", folder_descriptor);
        ssize_t got = readlink(link, base, sizeof base - 1);
        // readlink adds no terminating zero, which is why one byte was held back above. A failure
        // returns -1 and leaves the base empty.
        base[got > 0 ? got : 0] = '\0';
    }
    // An empty path stands for the folder itself and gets no slash, which FlushAndLog relies on.
    // Otherwise "/data" and "a" give "/data/a". The pieces are only joined as text: links and ".."
    // are not resolved, and the name need not exist.
    snprintf(out, size, path[0] == '\0' ? "%s%s" : "%s/%s", base, path);
}

static void PathWord(Line* line, int folder_descriptor, const char* path) {
    // Room for a base and a path that are each shorter than PATH_MAX, with the slash between them.
    char absolute[2 * PATH_MAX];
    AbsolutePath(folder_descriptor, path, absolute, sizeof absolute);
    Hex(line, absolute, strlen(absolute));
}

// Keeps pipes, terminals, sockets and folders out of the log. On success status is filled in for
// the Identity call that follows; if fstat fails it must not be used.
static int RegularFile(int descriptor, struct stat* status) {
    return fstat(descriptor, status) == 0 && S_ISREG(status->st_mode);
}

static void LogOther(const char* call) {
    Line line = {0};
    Word(&line, "other");
    Word(&line, call);
    Finish(&line);
}

// --- opening ---

static int NeedsMode(int flags) { return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE; }

static int OpenAndLog(int folder_descriptor, const char* path, int flags, mode_t mode) {
    static int (*real_openat)(int, const char*, int, ...);
    if (real_openat == NULL) {
        // Every open variant goes through openat, which behaves like open when the folder is
        // AT_FDCWD.
        real_openat = (int (*)(int, const char*, int, ...))Real("openat");
    }
    // A file system without unnamed files, for the saves' other way of staging.
    if ((flags & O_TMPFILE) == O_TMPFILE && getenv("TALLYPORT_REFUSE_O_TMPFILE") != NULL) {
        // The error Linux gives for O_TMPFILE on a file system without support. The real call is
        // not made, so nothing is created.
        errno = EOPNOTSUPP;
        return -1;
    }
    struct stat before;
    // Has to come before the open: afterwards a file just created by O_CREAT looks like one that
    // was already there. Flag 0 follows symbolic links, as a plain open does.
    int existed = fstatat(folder_descriptor, path, &before, 0) == 0;
    int descriptor = real_openat(folder_descriptor, path, flags, mode);
    struct stat status;
    // The descriptor is tested first so that a failed open returns with its errno untouched by
    // fstat.
    if (descriptor < 0 || !RegularFile(descriptor, &status)) {
        return descriptor;
    }
    Line line = {0};
    // O_TMPFILE contains the O_DIRECTORY bit, so all its bits are compared; a nonzero test would
    // also match a plain folder open. The path then names only the folder, so "-" takes the place
    // of the file's name.
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        Word(&line, "create");
        Identity(&line, &status);
        Word(&line, "-");
    } else if ((flags & O_CREAT) && !existed) {
        Word(&line, "create");
        Identity(&line, &status);
        PathWord(&line, folder_descriptor, path);
    } else if ((flags & O_TRUNC) && (flags & O_ACCMODE) != O_RDONLY) {
        // Reached only when the file existed. So creat on an existing 100-byte file logs "trunc"
        // with size 0, while on a new name the branch above logs "create" alone.
        Word(&line, "trunc");
        Identity(&line, &status);
        Number(&line, 0);
    } else {
        // The open changed no file contents or names, so there is nothing to record. No word has
        // been appended, so the line holds no memory to free.
        return descriptor;
    }
    Finish(&line);
    return descriptor;
}

// Reads the optional mode only when the flags say that the caller passed one, since fetching an
// absent variadic argument is undefined. It is a macro because va_start must be used inside the
// variadic function itself.
#define MODE_ARGUMENT(flags)              \
    mode_t mode = 0;                      \
    if (NeedsMode(flags)) {               \
        va_list arguments;                \
        va_start(arguments, flags);       \
        mode = va_arg(arguments, mode_t); \
        va_end(arguments);                \
    }

int open(const char* path, int flags, ...) {
    MODE_ARGUMENT(flags)
    return OpenAndLog(AT_FDCWD, path, flags, mode);
}
// A program may be linked against either the plain or the 64 name, and preloading replaces
// functions by exact symbol name, so both have to be defined.
int open64(const char* path, int flags, ...) {
    MODE_ARGUMENT(flags)
    return OpenAndLog(AT_FDCWD, path, flags, mode);
}
int openat(int folder, const char* path, int flags, ...) {
    MODE_ARGUMENT(flags)
    return OpenAndLog(folder, path, flags, mode);
}
int openat64(int folder, const char* path, int flags, ...) {
    MODE_ARGUMENT(flags)
    return OpenAndLog(folder, path, flags, mode);
}
// glibc's fortified headers turn open calls without a mode into the _2 functions, so these have no
// mode to pass on and use 0.
int __open_2(const char* path, int flags) { return OpenAndLog(AT_FDCWD, path, flags, 0); }
int __open64_2(const char* path, int flags) { return OpenAndLog(AT_FDCWD, path, flags, 0); }
int __openat_2(int folder, const char* path, int flags) {
    return OpenAndLog(folder, path, flags, 0);
}
int __openat64_2(int folder, const char* path, int flags) {
    return OpenAndLog(folder, path, flags, 0);
}
// creat is defined as open with these three flags, so it gets the same create-or-truncate
// decision.
int creat(const char* path, mode_t mode) {
    return OpenAndLog(AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}
int creat64(const char* path, mode_t mode) {
    return OpenAndLog(AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}

// --- writing ---

static void LogWrite(int descriptor, const void* bytes, ssize_t written, off_t offset) {
    struct stat status;
    // Testing written first means a failed write returns before fstat can overwrite its errno.
    if (written <= 0 || !RegularFile(descriptor, &status)) {
        return;
    }
    Line line = {0};
    Word(&line, "write");
    Identity(&line, &status);
    Number(&line, offset);
    // Logs the count really written, not the size asked for. After a short write the caller's next
    // call records the rest.
    Hex(&line, bytes, (size_t)written);
    Finish(&line);
}

ssize_t write(int descriptor, const void* bytes, size_t size) {
    static WriteCall real_write;
    if (real_write == NULL) {
        real_write = (WriteCall)Real("write");
    }
    ssize_t written = real_write(descriptor, bytes, size);
    if (written > 0) {
        int saved_errno = errno;
        // The position is read after the write because with O_APPEND the kernel moves to the end
        // of the file first. Ten bytes that end at 110 were therefore written at 100. On a pipe
        // lseek fails and sets errno, hence the saved copy; LogWrite then drops the call because
        // it is no regular file.
        off_t end = lseek(descriptor, 0, SEEK_CUR);
        errno = saved_errno;
        LogWrite(descriptor, bytes, written, end - written);
    }
    return written;
}

static ssize_t PositionedWrite(int descriptor, const void* bytes, size_t size, off_t offset) {
    static ssize_t (*real_pwrite)(int, const void*, size_t, off_t);
    if (real_pwrite == NULL) {
        real_pwrite = (ssize_t(*)(int, const void*, size_t, off_t))Real("pwrite");
    }
    ssize_t written = real_pwrite(descriptor, bytes, size, offset);
    // The offset comes from the caller, and pwrite does not move the file position, so no lseek is
    // needed here.
    LogWrite(descriptor, bytes, written, offset);
    return written;
}

ssize_t pwrite(int descriptor, const void* bytes, size_t size, off_t offset) {
    return PositionedWrite(descriptor, bytes, size, offset);
}
ssize_t pwrite64(int descriptor, const void* bytes, size_t size, off_t offset) {
    return PositionedWrite(descriptor, bytes, size, offset);
}

// Calls the log does not describe: logged when they touch a regular file, then made.
#define UNDESCRIBED(result, name, parameters, arguments, descriptor) \
    result name parameters {                                         \
        static result(*real) parameters;                             \
        if (real == NULL) {                                          \
            real = (result(*) parameters)Real(#name);                \
        }                                                            \
        struct stat status;                                          \
        if (RegularFile(descriptor, &status)) {                      \
            LogOther(#name);                                         \
        }                                                            \
        return real arguments;                                       \
    }

// The last argument of each use names the descriptor being written to: the first parameter in
// most, but the third in copy_file_range, where the first is the source. The record is made before
// the call, so a call that then fails is logged too.
UNDESCRIBED(ssize_t, writev, (int d, const struct iovec* v, int n), (d, v, n), d)
UNDESCRIBED(ssize_t, pwritev, (int d, const struct iovec* v, int n, off_t o), (d, v, n, o), d)
UNDESCRIBED(ssize_t, pwritev2, (int d, const struct iovec* v, int n, off_t o, int f),
            (d, v, n, o, f), d)
UNDESCRIBED(int, fallocate, (int d, int m, off_t o, off_t l), (d, m, o, l), d)
UNDESCRIBED(int, fallocate64, (int d, int m, off_t o, off_t l), (d, m, o, l), d)
UNDESCRIBED(int, posix_fallocate, (int d, off_t o, off_t l), (d, o, l), d)
UNDESCRIBED(ssize_t, sendfile, (int d, int s, off_t* o, size_t c), (d, s, o, c), d)
UNDESCRIBED(ssize_t, sendfile64, (int d, int s, off_t* o, size_t c), (d, s, o, c), d)
UNDESCRIBED(ssize_t, copy_file_range, (int s, off_t* so, int d, off_t* o, size_t c, unsigned f),
            (s, so, d, o, c, f), d)

// --- sizes and flushes ---

int truncate(const char* path, off_t size) {
    int (*real)(const char*, off_t) = (int (*)(const char*, off_t))Real("truncate");
    // Logged before the call and without looking at the file, so it appears whether or not the
    // truncation succeeds.
    LogOther("truncate");
    return real(path, size);
}

static int TruncateAndLog(int descriptor, off_t size) {
    static int (*real_ftruncate)(int, off_t);
    if (real_ftruncate == NULL) {
        real_ftruncate = (int (*)(int, off_t))Real("ftruncate");
    }
    int result = real_ftruncate(descriptor, size);
    struct stat status;
    // The size may also be larger than before: extending a 100-byte file to 4096 logs "trunc" with
    // 4096. A reader of the log has to treat the number as the new length, not as a cut.
    if (result == 0 && RegularFile(descriptor, &status)) {
        Line line = {0};
        Word(&line, "trunc");
        Identity(&line, &status);
        Number(&line, size);
        Finish(&line);
    }
    return result;
}

int ftruncate(int descriptor, off_t size) { return TruncateAndLog(descriptor, size); }
int ftruncate64(int descriptor, off_t size) { return TruncateAndLog(descriptor, size); }

static int FlushAndLog(const char* name, int descriptor) {
    // Looked up on every call instead of being cached in a static, because fsync and fdatasync
    // share this function and one static pointer would hold only the first of them.
    int (*real)(int) = (int (*)(int))Real(name);
    int result = real(descriptor);
    struct stat status;
    // A failed flush is not recorded, as it promises nothing about the data. Its result is tested
    // first, so fstat does not run and errno stays as the flush left it.
    if (result != 0 || fstat(descriptor, &status) != 0) {
        return result;
    }
    Line line = {0};
    if (S_ISDIR(status.st_mode)) {
        Word(&line, "fsyncdir");
        // A folder is logged by path, unlike a file, so that it can be matched with the paths in
        // create, link, rename and unlink lines. The empty path makes AbsolutePath return the
        // folder open at this descriptor.
        PathWord(&line, descriptor, "");
    } else if (S_ISREG(status.st_mode)) {
        Word(&line, "fsync");
        Identity(&line, &status);
    } else {
        // Nothing has been appended, so text is still NULL and free does nothing. Finish would
        // have logged an empty line.
        free(line.text);
        return result;
    }
    Finish(&line);
    return result;
}

int fsync(int descriptor) { return FlushAndLog("fsync", descriptor); }
int fdatasync(int descriptor) { return FlushAndLog("fdatasync", descriptor); }

// --- names ---

static void LogLink(int folder, const char* path, int flags, int new_folder, const char* name) {
    struct stat status;
    // With AT_EMPTY_PATH and an empty path, folder is the descriptor of the file itself, which is
    // how an unnamed file can get a name. Its identity then matches the earlier "create" line that
    // has "-" for a path. Otherwise the lookup follows a final symbolic link only if linkat was
    // told to, so that it finds the file that was linked.
    int found =
        (flags & AT_EMPTY_PATH) && path[0] == '\0'
            ? fstat(folder, &status)
            : fstatat(folder, path, &status, (flags & AT_SYMLINK_FOLLOW) ? 0 : AT_SYMLINK_NOFOLLOW);
    Line line = {0};
    Word(&line, "link");
    if (found == 0) {
        Identity(&line, &status);
    } else {
        // Keeps the identity's place in the line, so the new path stays the third word.
        Word(&line, "?");
    }
    PathWord(&line, new_folder, name);
    Finish(&line);
}

int link(const char* path, const char* name) {
    int (*real)(const char*, const char*) = (int (*)(const char*, const char*))Real("link");
    int result = real(path, name);
    if (result == 0) {
        // Flags 0 make LogLink look at a symbolic link itself, since link on Linux does not follow
        // it.
        LogLink(AT_FDCWD, path, 0, AT_FDCWD, name);
    }
    return result;
}

int linkat(int folder, const char* path, int new_folder, const char* name, int flags) {
    int (*real)(int, const char*, int, const char*, int) =
        (int (*)(int, const char*, int, const char*, int))Real("linkat");
    int result = real(folder, path, new_folder, name, flags);
    if (result == 0) {
        // The lookups in LogLink can change errno before LogLine saves it, so it is kept here as
        // well.
        int saved_errno = errno;
        LogLink(folder, path, flags, new_folder, name);
        errno = saved_errno;
    }
    return result;
}

static void LogRename(int folder, const char* from, int new_folder, const char* to,
                      unsigned flags) {
    Line line = {0};
    // An exchange leaves both names in place, each with the other's file, so replaying it as a
    // rename would lose one of them. The other flags do not change what a successful rename did.
    // Both paths follow in either case.
    Word(&line, (flags & RENAME_EXCHANGE) ? "other renameat2-exchange" : "rename");
    PathWord(&line, folder, from);
    PathWord(&line, new_folder, to);
    Finish(&line);
}

int rename(const char* from, const char* to) {
    int (*real)(const char*, const char*) = (int (*)(const char*, const char*))Real("rename");
    int result = real(from, to);
    if (result == 0) {
        // The old name is already gone, but AbsolutePath only joins text and does not look it up.
        LogRename(AT_FDCWD, from, AT_FDCWD, to, 0);
    }
    return result;
}

int renameat(int folder, const char* from, int new_folder, const char* to) {
    int (*real)(int, const char*, int, const char*) =
        (int (*)(int, const char*, int, const char*))Real("renameat");
    int result = real(folder, from, new_folder, to);
    if (result == 0) {
        LogRename(folder, from, new_folder, to, 0);
    }
    return result;
}

int renameat2(int folder, const char* from, int new_folder, const char* to, unsigned flags) {
    int (*real)(int, const char*, int, const char*, unsigned) =
        (int (*)(int, const char*, int, const char*, unsigned))Real("renameat2");
    int result = real(folder, from, new_folder, to, flags);
    if (result == 0) {
        LogRename(folder, from, new_folder, to, flags);
    }
    return result;
}

// A removed name: a file's, or a folder's, which the log does not describe.
static void LogUnlink(int folder, const char* path, int flags) {
    Line line = {0};
    // AT_REMOVEDIR is the flag unlinkat itself takes, so its flags can be passed straight on;
    // remove and rmdir pass it to say that the name was a folder's.
    Word(&line, (flags & AT_REMOVEDIR) ? "other rmdir" : "unlink");
    PathWord(&line, folder, path);
    Finish(&line);
}

// glibc's remove calls its own unlink and rmdir directly, past the ones below, and
// std::filesystem::remove calls remove: each entry point that removes a name logs its removal.
int remove(const char* path) {
    int (*real)(const char*) = (int (*)(const char*))Real("remove");
    struct stat status;
    // The type has to be read before the removal, as there is nothing left to examine afterwards.
    // lstat does not follow links, so a symbolic link to a folder counts as a plain name and is
    // logged as "unlink".
    int folder = lstat(path, &status) == 0 && S_ISDIR(status.st_mode);
    int result = real(path);
    if (result == 0) {
        LogUnlink(AT_FDCWD, path, folder ? AT_REMOVEDIR : 0);
    }
    return result;
}

int rmdir(const char* path) {
    int (*real)(const char*) = (int (*)(const char*))Real("rmdir");
    int result = real(path);
    if (result == 0) {
        LogUnlink(AT_FDCWD, path, AT_REMOVEDIR);
    }
    return result;
}

int unlink(const char* path) {
    int (*real)(const char*) = (int (*)(const char*))Real("unlink");
    int result = real(path);
    if (result == 0) {
        LogUnlink(AT_FDCWD, path, 0);
    }
    return result;
}

int unlinkat(int folder, const char* path, int flags) {
    int (*real)(int, const char*, int) = (int (*)(int, const char*, int))Real("unlinkat");
    int result = real(folder, path, flags);
    if (result == 0) {
        LogUnlink(folder, path, flags);
    }
    return result;
}

// --- calls made through syscall() bypass every wrapper above: logged as undescribed ---

long syscall(long number, ...) {
    long (*real)(long, ...) = (long (*)(long, ...))Real("syscall");
    va_list arguments;
    va_start(arguments, number);
    // A Linux system call takes at most six arguments, and its number decides how many the kernel
    // uses. The initialisers run from left to right, which keeps a to f in the order they were
    // passed.
    long a = va_arg(arguments, long), b = va_arg(arguments, long), c = va_arg(arguments, long),
         d = va_arg(arguments, long), e = va_arg(arguments, long), f = va_arg(arguments, long);
    va_end(arguments);
    // Numbers of system calls that change files. Others pass through unlogged, so a changing call
    // that the program makes this way has to be listed here to be noticed.
    static const long kChanging[] = {
        SYS_write,     SYS_pwrite64,  SYS_writev,   SYS_open,      SYS_openat,
        SYS_creat,     SYS_rename,    SYS_renameat, SYS_renameat2, SYS_link,
        SYS_linkat,    SYS_unlink,    SYS_unlinkat, SYS_rmdir,     SYS_fsync,
        SYS_fdatasync, SYS_ftruncate, SYS_truncate, SYS_fallocate, SYS_copy_file_range,
        SYS_sendfile};
    for (size_t at = 0; at < sizeof kChanging / sizeof kChanging[0]; ++at) {
        if (number == kChanging[at]) {
            // Logged before the call, whatever its outcome and whatever kind of file it concerns,
            // because the raw arguments are not interpreted.
            LogOther("syscall");
        }
    }
    return real(number, a, b, c, d, e, f);
}
