#include "window/busy_cursor.h"

#include <QApplication>
#include <QBackingStore>
#include <QCursor>
#include <QRegion>
#include <QWidget>

namespace {

// Draws window and puts the whole of it on the screen now rather than from the event loop:
// running the loop here would let a click or a drop start a second command inside this one. Qt
// puts on the screen only what it has just painted, which leaves out children whose picture it
// keeps (the memo), so the whole picture follows the painting.
void ShowAtOnce(QWidget* window) {
    window->repaint();
    QBackingStore* store = window->backingStore();
    if (store != nullptr && window->testAttribute(Qt::WA_Mapped)) {
        store->flush(QRegion(window->rect()), window->windowHandle());
    }
}

}  // namespace

TBusyCursor::TBusyCursor(QWidget* widget) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ShowAtOnce(widget->window());
}

TBusyCursor::~TBusyCursor() { QApplication::restoreOverrideCursor(); }
