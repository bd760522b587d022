/*
 * Notes, for each observed file call on a path in a chosen folder, whether the busy cursor was set
 * and the visible windows were exposed at that moment. A __wrap_ function gives its path to
 * NoteCall, which passes it to the current recording, and then makes the real call with the same
 * arguments.
 */
#include "window/tests/file_calls.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QThread>
#include <QWindow>

#ifdef TALLYPORT_OBSERVE_FILE_CALLS
#include <fcntl.h>

#include <cstdarg>
#endif

namespace {

// Set by the constructor and cleared by the destructor, so recordings must not overlap: the end of
// one stops the noting for both.
FileCallRecording* recording = nullptr;

#ifdef TALLYPORT_OBSERVE_FILE_CALLS
void NoteCall(const char* path) {
    // Note asks for the cursor and the windows, which belong to the GUI thread, so calls from
    // other threads are left out.
    if (recording != nullptr && path != nullptr &&
        QThread::currentThread() == QCoreApplication::instance()->thread()) {
        recording->Note(path);
    }
}
#endif

}  // namespace

FileCallRecording::FileCallRecording(const QString& folder) : folder_(QDir::cleanPath(folder)) {
    recording = this;
}

FileCallRecording::~FileCallRecording() { recording = nullptr; }

bool FileCallRecording::Available() {
#ifdef TALLYPORT_OBSERVE_FILE_CALLS
    return true;
#else
    return false;
#endif
}

void FileCallRecording::Note(const char* path) {
    const QString named = QDir::cleanPath(QString::fromUtf8(path));
    // The added slash keeps out neighbours that share the beginning: /tmp/ab is not in /tmp/a.
    if (named != folder_ && !named.startsWith(folder_ + u'/')) {
        return;
    }
    const QCursor* cursor = QApplication::overrideCursor();
    bool shown = true;
    for (const QWindow* window : QGuiApplication::topLevelWindows()) {
        shown = shown && (!window->isVisible() || window->isExposed());
    }
    calls_.push_back({named, cursor != nullptr && cursor->shape() == Qt::WaitCursor, shown});
}

#ifdef TALLYPORT_OBSERVE_FILE_CALLS
// The linker sends the core's calls of open, linkat, rename and renameat2 to the __wrap_
// functions, which reach the system's through the __real_ names.
extern "C" {
int __real_open(const char* path, int flags, ...);
int __real_linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags);
int __real_rename(const char* from, const char* to);
int __real_renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                     unsigned int flags);

int __wrap_open(const char* path, int flags, ...) {
    NoteCall(path);
    // A caller passes a mode only with these flags, and reading an absent argument is undefined.
    // O_TMPFILE has several bits, shared with O_DIRECTORY, so all must match.
    if ((flags & O_CREAT) == 0 && (flags & O_TMPFILE) != O_TMPFILE) {
        return __real_open(path, flags);
    }
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = va_arg(arguments, mode_t);
    va_end(arguments);
    return __real_open(path, flags, mode);
}

int __wrap_linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    // The new name is noted, not the source.
    NoteCall(to);
    return __real_linkat(fromFolder, from, toFolder, to, flags);
}

int __wrap_rename(const char* from, const char* to) {
    NoteCall(to);
    return __real_rename(from, to);
}

int __wrap_renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                     unsigned int flags) {
    NoteCall(to);
    return __real_renameat2(fromFolder, from, toFolder, to, flags);
}
}
#endif
