#include "window/file_dialog.h"

#include <QStringList>
#include <utility>

TFileDialog::TFileDialog(QFileDialog::AcceptMode acceptMode, QString filter)
    : acceptMode_(acceptMode), filter_(std::move(filter)) {}

bool TFileDialog::Execute(QWidget* owner) {
    QFileDialog dialog(owner);
    // Qt's own dialog behaves the same on every system, speaks the loaded translation, and
    // lets an opened name be typed that does not exist yet.
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(acceptMode_);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.setNameFilter(filter_);
    if (!fileName_.isEmpty()) {
        dialog.selectFile(fileName_);
    }
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) {
        return false;
    }
    fileName_ = chosen.first();
    return true;
}
