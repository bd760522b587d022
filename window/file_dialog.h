// A file dialog as a component of a form: it keeps its settings and the chosen name between
// showings and builds Qt's dialog only while it is shown, so the window starts without one.
#pragma once

#include <QFileDialog>
#include <QString>
#include <QStringList>

class QWidget;

class TFileDialog {
  public:
    // filters are in Qt's form, e.g. "CSVファイル (*.csv)"; only their display names are shown.
    // The first is chosen when the dialog first opens, later the one chosen last. Picking a type
    // turns the name's extension into the type's (Qt's own dialog does that), and a proposed name
    // with another type's extension is shown with the chosen type's, so that a save opening on
    // the OFX type proposes export.ofx, not the export it was converted from.
    TFileDialog(QFileDialog::AcceptMode acceptMode, QStringList filters);

    // The name proposed when the dialog opens; after an accepted showing, the chosen path.
    const QString& FileName() const { return fileName_; }
    void SetFileName(const QString& fileName) { fileName_ = fileName; }

    // Shows the dialog modally over owner. Returns false when the user cancels.
    bool Execute(QWidget* owner);
    // The file type chosen in the last accepted showing, counted from 0 in the order given.
    int FilterIndex() const { return filterIndex_; }
    // With this file type chosen, a save dialog does not ask before replacing the chosen name:
    // what is saved then goes elsewhere, and the window asks its own question.
    void SetTypeWithoutReplaceQuestion(int filterIndex) { typeWithoutQuestion_ = filterIndex; }

  private:
    QFileDialog::AcceptMode acceptMode_;
    QStringList filters_;
    QString fileName_;
    int filterIndex_ = 0;
    int typeWithoutQuestion_ = -1;

    int IndexOf(const QString& shownFilter) const;
    QString NameForType(const QString& name, int filterIndex) const;
};
