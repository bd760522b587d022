// A file dialog as a component of a form: it keeps its settings and the chosen name between
// showings and builds Qt's dialog only while it is shown, so the window starts without one.
#pragma once

#include <QFileDialog>
#include <QString>

class QWidget;

class TFileDialog {
  public:
    // filter is in Qt's form, e.g. "CSVファイル (*.csv)"; only its display name is shown.
    TFileDialog(QFileDialog::AcceptMode acceptMode, QString filter);

    // The name proposed when the dialog opens; after an accepted showing, the chosen path.
    const QString& FileName() const { return fileName_; }
    void SetFileName(const QString& fileName) { fileName_ = fileName; }

    // Shows the dialog modally over owner. Returns false when the user cancels.
    bool Execute(QWidget* owner);

  private:
    QFileDialog::AcceptMode acceptMode_;
    QString filter_;
    QString fileName_;
};
