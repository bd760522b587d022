// The floor for tallyport's start-up: the least a Qt Widgets program does to show a window
// with one button, built the same way as tallyport.
#include <QApplication>
#include <QPushButton>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("minimal"));
    window.setFixedSize(320, 180);
    QPushButton button(QStringLiteral("Open"), &window);
    button.setGeometry(92, 136, 136, 25);
    window.show();
    return QApplication::exec();
}
