// tallyport: starts the application and its one window and runs until the window is closed.
// Files named on the command line are opened in it one after another.
#include <QApplication>

#include "unit1.h"
#include "window/application_setup.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    LoadJapaneseQtTranslations(app);
    TForm1 Form1;
    Form1.show();
    Form1.OpenFilesLater(QCoreApplication::arguments().mid(1));
    return QApplication::exec();
}
