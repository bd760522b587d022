// The dialog 「口座の設定」: before an OFX file is saved, which account each institution's
// statement is filed under, shown in the statements' order and set as the user likes.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "conversion/base/errors.h"
#include "conversion/books/account_table.h"

class QCheckBox;
class QLabel;
class QTableWidget;

class TAccountsDialog : public QDialog {
    Q_OBJECT

  public:
    // Columns of the table as the dialog shows them: the name, the kind, then the account number
    // before the bank code and the branch (a table of accounts has those three the other way
    // round), for the account number is what every kind has.
    enum Column { kNameColumn, kKindColumn, kAccountColumn, kBankColumn, kBranchColumn };

    // The save the dialog comes before, which decides what it offers besides the accounts.
    enum class SaveType {
        // Whether each NAME is the category, for Money to learn categories from payees.
        kOfx,
        // Whether to write the transactions saved before too, for a new book.
        kQif,
    };

    // Shows the accounts of institutions as remembered sets them; choice is the type's choice as
    // the user made it last: the category as payee (OFX), the categories under a GnuCash book's
    // 費用 and 収益 (QIF).
    TAccountsDialog(const std::vector<tallyport::books::ExportInstitution>& institutions,
                    const tallyport::books::AccountTable& remembered, SaveType type, bool choice,
                    QWidget* parent);

    QTableWidget* Table() const { return table_; }
    QLabel* ProblemLabel() const { return problem_; }
    // The choice to write every transaction again, or nullptr where it is not offered.
    QCheckBox* StartAgainBox() const { return startAgain_; }
    bool StartAgain() const;
    // The choice of the categories under a GnuCash book's 費用 and 収益, or nullptr.
    QCheckBox* GnuCashParentsBox() const { return gnuCashParents_; }
    bool GnuCashParents() const;
    // The choice of each NAME being the category, or nullptr where it is not offered.
    QCheckBox* CategoryAsPayeeBox() const { return categoryAsPayee_; }
    bool CategoryAsPayee() const;
    // The remembered table with this export's institutions as the user set them: what a save
    // takes and what is remembered, once the dialog is accepted.
    const tallyport::books::AccountTable& Chosen() const { return chosen_; }

    void accept() override;

  private:
    void AddRow(const tallyport::books::StatementAccount& account);
    // Banks have a bank code and a branch; a card's account number is all it has.
    void ShowKind(int row);
    tallyport::books::AccountRow RowAt(int row) const;
    // The row of the institution a table names so, or -1.
    int RowNamed(const std::string& name) const;
    // Shows what is wrong, at the entry concerned where there is one.
    void ShowProblem(const tallyport::AccountTableError& failure, int row, int column);

    std::vector<tallyport::books::ExportInstitution> institutions_;
    // What the table names each institution (books::TableNames), by its number in the export.
    std::vector<std::string> names_;
    tallyport::books::AccountTable chosen_;
    QTableWidget* table_;
    QLabel* problem_;
    QCheckBox* startAgain_ = nullptr;
    QCheckBox* categoryAsPayee_ = nullptr;
    QCheckBox* gnuCashParents_ = nullptr;
};
