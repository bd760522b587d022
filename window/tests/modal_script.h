// Answers the modal dialogs and boxes that a command opens, in order, as a person would: a
// timer watches for the active modal widget and hands each new one to the next step. A modal
// widget that no step expects, or of another kind than its step expects, is closed and
// recorded as a problem; so is one shown while the application shows the busy cursor.
#pragma once

#include <QDialogButtonBox>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>
#include <vector>

class QFileDialog;
class QLineEdit;
class QWidget;

class ModalScript : public QObject {
  public:
    // A step answers the modal widget it is given; it returns a problem, or an empty text when
    // the widget was what it expected.
    using Step = std::function<QString(QWidget* modal)>;

    explicit ModalScript(std::vector<Step> steps);

    // Every step was taken and nothing unexpected appeared.
    bool Done() const { return steps_.empty() && problems_.isEmpty(); }
    bool AllStepsTaken() const { return steps_.empty(); }
    const QStringList& Problems() const { return problems_; }

  private:
    void Poll();

    std::deque<Step> steps_;
    QPointer<QWidget> sighted_;
    QPointer<QWidget> lastAnswered_;
    QStringList problems_;
    QTimer timer_;
};

// Pieces of Qt's own file dialog that a person sees and uses.
QLineEdit* FileNameEdit(QFileDialog* dialog);
QDialogButtonBox* DialogButtons(QFileDialog* dialog);
QString ShownFileTypes(QFileDialog* dialog);
// Picks the file type of that place in the dialog's list as a person does, with the arrow keys
// in the focused list. Returns false when the dialog has no such type.
bool PickFileType(QFileDialog* dialog, int typeIndex);

// Steps. Each checks that the modal widget is of the kind it answers.
// Types path into the file dialog's name field and presses Return.
ModalScript::Step ChooseFile(const QString& path);
// Picks the file type of that place in the dialog's list with the keyboard, then chooses path
// as ChooseFile does.
ModalScript::Step ChooseFileOfType(const QString& path, int typeIndex);
// Presses Return in the file dialog, taking the name it proposes.
ModalScript::Step AcceptProposedFile();
// Picks the file type of that place in the dialog's list, then takes the name the dialog shows.
ModalScript::Step AcceptProposedFileOfType(int typeIndex);
// Presses the file dialog's cancel button.
ModalScript::Step CancelFileDialog();
// Runs inspect on the file dialog (it returns a problem or an empty text), then the step then.
ModalScript::Step InspectFileDialog(std::function<QString(QFileDialog*)> inspect,
                                    ModalScript::Step then);
// Runs inspect on the message box, then presses its button answer.
ModalScript::Step AnswerMessageBox(QMessageBox::StandardButton answer,
                                   std::function<QString(QMessageBox*)> inspect = {});
// Runs inspect on the message box, then presses the Escape key in it.
ModalScript::Step EscapeMessageBox(std::function<QString(QMessageBox*)> inspect = {});
