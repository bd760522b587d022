// The system's busy cursor over the window while a command reads, converts or writes a file, so
// that seconds of work on a large export do not look like a frozen window.
#pragma once

#include <utility>

class QWidget;

// Shows the busy cursor from its making to its end, whichever way the scope is left; an
// exception thus gets the normal cursor back before its report is shown. Dialogs and message
// boxes belong outside its scope: a person must see that they wait for an answer.
class TBusyCursor {
  public:
    // Also draws the window that widget is in at once, so that what a dialog closed just before
    // left on it does not stay there while the work runs without the event loop.
    explicit TBusyCursor(QWidget* widget);
    ~TBusyCursor();
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// Runs work under the busy cursor, drawing widget's window first, and returns what work returns.
template <typename Work>
decltype(auto) WhileBusy(QWidget* widget, Work&& work) {
    const TBusyCursor busy(widget);
    return std::forward<Work>(work)();
}
