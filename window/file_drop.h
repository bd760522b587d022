// Lets a window take one file dropped onto it: the drop is accepted only when it carries
// exactly one local path, and the path is handed on after the drop has finished.
#pragma once

#include <QObject>
#include <QString>

class QMimeData;
class QWidget;

class TFileDropTarget : public QObject {
    Q_OBJECT

  public:
    // Accepts drops on window and is owned by it.
    explicit TFileDropTarget(QWidget* window);

    // The local path of a drop that carries one; empty for anything else (text, several files,
    // remote addresses).
    static QString DroppedPath(const QMimeData* data);

  signals:
    // Sent through the event queue once the drop is over, so that a dialog opened in response
    // does not keep the dragging program waiting for the drop to finish.
    void FileDropped(const QString& path);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
