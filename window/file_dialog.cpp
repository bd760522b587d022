#include "window/file_dialog.h"

#include <QStringList>
#include <utility>

TFileDialog::TFileDialog(QFileDialog::AcceptMode acceptMode, QStringList filters)
    : acceptMode_(acceptMode), filters_(std::move(filters)) {}

bool TFileDialog::Execute(QWidget* owner) {
    QFileDialog dialog(owner);
    // Qt's own dialog behaves the same on every system, speaks the loaded translation, and
    // lets an opened name be typed that does not exist yet.
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(acceptMode_);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.setNameFilters(filters_);
    // The file type chosen last time in this run, as a person saving again expects.
    dialog.selectNameFilter(filters_.value(filterIndex_));
    dialog.setOption(QFileDialog::DontConfirmOverwrite, filterIndex_ == typeWithoutQuestion_);
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [this, &dialog](const QString& filter) {
                         dialog.setOption(QFileDialog::DontConfirmOverwrite,
                                          IndexOf(filter) == typeWithoutQuestion_);
                     });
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
    filterIndex_ = IndexOf(dialog.selectedNameFilter());
    return true;
}

int TFileDialog::IndexOf(const QString& shownFilter) const {
    // With the details hidden, Qt may give the type by its display name alone.
    for (int index = 0; index < filters_.size(); ++index) {
        if (filters_[index] == shownFilter ||
            filters_[index].startsWith(shownFilter + QStringLiteral(" ("))) {
            return index;
        }
    }
    return 0;
}
