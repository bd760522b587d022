#include "window/tests/modal_script.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <utility>

namespace {

constexpr int kPollIntervalMs = 20;

// Answers run from the event loop, not from the poll: an answer may open the next modal widget
// (the overwrite question inside the save dialog), and the poll must be free to see it.
template <typename Action>
void AnswerLater(QWidget* modal, Action action) {
    QTimer::singleShot(0, modal, action);
}

QString Describe(QWidget* modal) {
    QString description = QString::fromLatin1(modal->metaObject()->className()) +
                          QStringLiteral(" \"") + modal->windowTitle() + u'"';
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        description += QStringLiteral(": ") + box->text();
    }
    return description;
}

// Closes a modal widget that the script did not expect, so the command under test goes on.
// OK, never Cancel: Cancel in the failure report would end the application.
void CloseUnexpected(QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->button(QMessageBox::Ok)) {
        AnswerLater(box, [box] { box->button(QMessageBox::Ok)->click(); });
    } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        AnswerLater(dialog, [dialog] { dialog->reject(); });
    } else {
        AnswerLater(modal, [modal] { modal->close(); });
    }
}

// The problem of a step that got a modal widget of another kind, which it closes.
QString WrongKind(QWidget* modal, const QString& expected) {
    CloseUnexpected(modal);
    return QStringLiteral("expected ") + expected;
}

}  // namespace

ModalScript::ModalScript(std::vector<Step> steps) : steps_(steps.begin(), steps.end()) {
    timer_.setInterval(kPollIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &ModalScript::Poll);
    timer_.start();
}

void ModalScript::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal == lastAnswered_ || !modal->isVisible()) {
        sighted_ = nullptr;
        return;
    }
    // A modal widget counts once it is still there at the next poll: a dialog whose inner
    // question was just answered is active again for a moment before it closes itself.
    if (modal != sighted_) {
        sighted_ = modal;
        return;
    }
    sighted_ = nullptr;
    lastAnswered_ = modal;
    // Over a dialog or a box, the busy cursor would tell the person to wait rather than answer.
    if (QApplication::overrideCursor() != nullptr) {
        problems_.append(QStringLiteral("shown under the busy cursor: ") + Describe(modal));
    }
    if (steps_.empty()) {
        problems_.append(QStringLiteral("unexpected ") + Describe(modal));
        CloseUnexpected(modal);
        return;
    }
    const Step step = std::move(steps_.front());
    steps_.pop_front();
    const QString problem = step(modal);
    if (!problem.isEmpty()) {
        problems_.append(problem + QStringLiteral(" (") + Describe(modal) + u')');
    }
}

QLineEdit* FileNameEdit(QFileDialog* dialog) {
    return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

QDialogButtonBox* DialogButtons(QFileDialog* dialog) {
    return dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
}

QString ShownFileTypes(QFileDialog* dialog) {
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    if (types == nullptr) {
        return {};
    }
    QStringList shown;
    for (int index = 0; index < types->count(); ++index) {
        shown.append(types->itemText(index));
    }
    return shown.join(u'|');
}

ModalScript::Step ChooseFile(const QString& path) {
    return [path](QWidget* modal) -> QString {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr || FileNameEdit(dialog) == nullptr) {
            return WrongKind(modal, QStringLiteral("a file dialog to choose ") + path);
        }
        AnswerLater(dialog, [dialog, path] {
            QLineEdit* edit = FileNameEdit(dialog);
            // Typing goes to the focused name field of the active dialog, which then drops the
            // selection of the name it proposed in favour of the typed one. On a busy machine
            // the dialog may not be active yet.
            dialog->activateWindow();
            if (!QTest::qWaitForWindowActive(dialog)) {
                qWarning("ModalScript: the file dialog did not become active");
            }
            edit->setFocus(Qt::MouseFocusReason);
            edit->setText(path);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        return {};
    };
}

bool PickFileType(QFileDialog* dialog, int typeIndex) {
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    if (types == nullptr || typeIndex < 0 || typeIndex >= types->count()) {
        return false;
    }
    types->setFocus(Qt::TabFocusReason);
    while (types->currentIndex() < typeIndex) {
        QTest::keyClick(types, Qt::Key_Down);
    }
    while (types->currentIndex() > typeIndex) {
        QTest::keyClick(types, Qt::Key_Up);
    }
    return true;
}

ModalScript::Step ChooseFileOfType(const QString& path, int typeIndex) {
    const ModalScript::Step choose = ChooseFile(path);
    return [choose, typeIndex](QWidget* modal) -> QString {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr || !PickFileType(dialog, typeIndex)) {
            return WrongKind(modal, QStringLiteral("a file dialog with a file type to choose"));
        }
        return choose(modal);
    };
}

ModalScript::Step AcceptProposedFile() {
    return [](QWidget* modal) -> QString {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr || FileNameEdit(dialog) == nullptr) {
            return WrongKind(modal, QStringLiteral("a file dialog proposing a name"));
        }
        AnswerLater(dialog, [dialog] { QTest::keyClick(FileNameEdit(dialog), Qt::Key_Return); });
        return {};
    };
}

ModalScript::Step AcceptProposedFileOfType(int typeIndex) {
    const ModalScript::Step accept = AcceptProposedFile();
    return [accept, typeIndex](QWidget* modal) -> QString {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr || !PickFileType(dialog, typeIndex)) {
            return WrongKind(modal, QStringLiteral("a file dialog with a file type to choose"));
        }
        return accept(modal);
    };
}

ModalScript::Step CancelFileDialog() {
    return [](QWidget* modal) -> QString {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr || DialogButtons(dialog) == nullptr ||
            DialogButtons(dialog)->button(QDialogButtonBox::Cancel) == nullptr) {
            return WrongKind(modal, QStringLiteral("a file dialog to cancel"));
        }
        AnswerLater(dialog,
                    [dialog] { DialogButtons(dialog)->button(QDialogButtonBox::Cancel)->click(); });
        return {};
    };
}

ModalScript::Step InspectFileDialog(std::function<QString(QFileDialog*)> inspect,
                                    ModalScript::Step then) {
    return [inspect = std::move(inspect), then = std::move(then)](QWidget* modal) -> QString {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr) {
            return WrongKind(modal, QStringLiteral("a file dialog"));
        }
        const QString problem = inspect(dialog);
        const QString answerProblem = then(modal);
        return problem.isEmpty() ? answerProblem : problem;
    };
}

ModalScript::Step AnswerMessageBox(QMessageBox::StandardButton answer,
                                   std::function<QString(QMessageBox*)> inspect) {
    return [answer, inspect = std::move(inspect)](QWidget* modal) -> QString {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box == nullptr || box->button(answer) == nullptr) {
            return WrongKind(modal, QStringLiteral("a message box with the button to press"));
        }
        const QString problem = inspect ? inspect(box) : QString();
        AnswerLater(box, [box, answer] { box->button(answer)->click(); });
        return problem;
    };
}

ModalScript::Step EscapeMessageBox(std::function<QString(QMessageBox*)> inspect) {
    return [inspect = std::move(inspect)](QWidget* modal) -> QString {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box == nullptr) {
            return WrongKind(modal, QStringLiteral("a message box to press Escape in"));
        }
        const QString problem = inspect ? inspect(box) : QString();
        AnswerLater(box, [box] { QTest::keyClick(box, Qt::Key_Escape); });
        return problem;
    };
}
