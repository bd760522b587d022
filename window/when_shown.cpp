#include "window/when_shown.h"

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <utility>

namespace {

// Waits for the first exposure of a window, then hands the command to the event loop, which
// runs it after the window has drawn itself for that exposure.
class TExposureWatch : public QObject {
  public:
    TExposureWatch(QWidget* window, std::function<void()> command)
        : QObject(window), window_(window), command_(std::move(command)) {
        window_->windowHandle()->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Expose && window_->windowHandle()->isExposed()) {
            window_->windowHandle()->removeEventFilter(this);
            QTimer::singleShot(0, window_, std::move(command_));
            deleteLater();
        }
        return false;
    }

  private:
    QWidget* window_;
    std::function<void()> command_;
};

}  // namespace

void RunWhenShown(QWidget* window, std::function<void()> command) {
    const QWindow* handle = window->windowHandle();
    if (handle == nullptr || handle->isExposed()) {
        QTimer::singleShot(0, window, std::move(command));
        return;
    }
    new TExposureWatch(window, std::move(command));
}
