// A run of the window in its own process, for what a test process cannot survive: it opens the
// file given, which must fail to convert, and answers the failure report with "ok", "cancel" or
// "escape" (the key). After OK or Escape it closes the window. Its exit status is the
// application's.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>
#include <cstdio>

#include "unit1.h"
#include "window/application_setup.h"
#include "window/tests/modal_script.h"

namespace {

constexpr int kHungExitCode = 99;
constexpr int kUnexpectedExitCode = 98;
constexpr int kGiveUpAfterMs = 30000;
constexpr int kPollIntervalMs = 50;

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        std::fputs("usage: failure_report_probe FILE ok|cancel|escape\n", stderr);
        return 2;
    }
    const bool cancel = arguments[2] == QStringLiteral("cancel");
    const bool escape = arguments[2] == QStringLiteral("escape");
    LoadJapaneseQtTranslations(app);
    TForm1 Form1;
    Form1.show();

    bool answeredOk = false;
    const auto noteAnswer = [&answeredOk, cancel](QMessageBox*) {
        answeredOk = !cancel;
        return QString();
    };
    ModalScript script(
        {ChooseFile(arguments[1]),
         escape ? EscapeMessageBox(noteAnswer)
                : AnswerMessageBox(cancel ? QMessageBox::Cancel : QMessageBox::Ok, noteAnswer)});
    QTimer closeAfterOk;
    QObject::connect(&closeAfterOk, &QTimer::timeout, &Form1, [&] {
        if (answeredOk && QApplication::activeModalWidget() == nullptr) {
            Form1.close();
        }
    });
    closeAfterOk.start(kPollIntervalMs);
    QTimer::singleShot(0, Form1.Button1, &QPushButton::click);
    QTimer::singleShot(kGiveUpAfterMs, [] { QCoreApplication::exit(kHungExitCode); });

    const int exitCode = QApplication::exec();
    if (!script.Done()) {
        QTextStream(stderr) << "failure_report_probe: " << script.Problems().join(u';')
                            << (script.AllStepsTaken() ? "" : " (steps left)") << '\n';
        return kUnexpectedExitCode;
    }
    return exitCode;
}
