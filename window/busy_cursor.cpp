#include "window/busy_cursor.h"

#include <QApplication>
#include <QCursor>
#include <QWidget>

TBusyCursor::TBusyCursor(QWidget* window) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Painting now rather than from the event loop: running the loop here would let a click or
    // a drop start a second command inside this one.
    window->repaint();
}

TBusyCursor::~TBusyCursor() { QApplication::restoreOverrideCursor(); }
