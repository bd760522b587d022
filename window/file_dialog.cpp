#include "window/file_dialog.h"

#include <QFileInfo>
#include <QStringList>
#include <utility>

namespace {

// The extension a file type's first pattern gives: "ofx" for "OFXファイル (*.ofx)".
QString SuffixOf(const QString& filter) {
    const QString patternStart = QStringLiteral("(*.");
    const qsizetype start = filter.lastIndexOf(patternStart);
    if (start < 0) {
        return {};
    }
    const qsizetype suffixStart = start + patternStart.size();
    qsizetype end = suffixStart;
    while (end < filter.size() && filter[end] != u' ' && filter[end] != u')') {
        ++end;
    }
    return filter.mid(suffixStart, end - suffixStart);
}

}  // namespace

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
        dialog.selectFile(NameForType(fileName_, filterIndex_));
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

QString TFileDialog::NameForType(const QString& name, int filterIndex) const {
    const QString suffix = QFileInfo(name).suffix();
    const QString typeSuffix = SuffixOf(filters_.value(filterIndex));
    if (suffix.isEmpty() || typeSuffix.isEmpty() ||
        suffix.compare(typeSuffix, Qt::CaseInsensitive) == 0) {
        return name;
    }
    // Only another type's extension gives way; the dialog asks before replacing any other name.
    for (const QString& filter : filters_) {
        if (suffix.compare(SuffixOf(filter), Qt::CaseInsensitive) == 0) {
            return name.left(name.size() - suffix.size()) + typeSuffix;
        }
    }
    return name;
}
