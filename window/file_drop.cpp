/*
 * Makes the target an event filter on its window, so the window's own class needs no drag
 * handlers. DragEnter, DragMove and Drop all go through DroppedPath, so what is accepted while
 * dragging agrees with what a drop delivers; other events go on to QObject's filter.
 */
#include "window/file_drop.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QList>
#include <QMetaObject>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

TFileDropTarget::TFileDropTarget(QWidget* window) : QObject(window) {
    window->setAcceptDrops(true);
    window->installEventFilter(this);
}

QString TFileDropTarget::DroppedPath(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls()) {
        return {};
    }
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile()) {
        return {};
    }
    return urls.first().toLocalFile();
}

bool TFileDropTarget::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so this one cast serves both types.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (DroppedPath(drag->mimeData()).isEmpty()) {
                drag->ignore();
            } else {
                drag->acceptProposedAction();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const QString path = DroppedPath(drop->mimeData());
            if (path.isEmpty()) {
                drop->ignore();
                return true;
            }
            drop->acceptProposedAction();
            // The lambda holds its own copy of path, since the event is gone when it runs.
            QMetaObject::invokeMethod(
                this, [this, path] { emit FileDropped(path); }, Qt::QueuedConnection);
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
    }
}
