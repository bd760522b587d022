/*
 * Shows the accounts an export's institutions will be filed under, one table row each, and lets
 * the user correct them before an OFX or QIF save. The constructor arranges the accounts from the
 * remembered table, fills the rows and points out any clash already there. Pressing OK reads the
 * rows back into a copy of the table, checks each row and then the rows against each other, and
 * keeps the copy only if both checks pass. A failed check leaves the dialog open, with the problem
 * in red and the cell at fault open for editing.
 */
#include "window/accounts_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "conversion/base/errors.h"
#include "conversion/compose/failure_advice.h"

namespace {

namespace books = tallyport::books;

// The length is passed along because a string_view need not end in a null character.
QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToUtf8(const QString& text) { return text.toUtf8().toStdString(); }

const char* const kTitle = "口座の設定";
const char* const kCategoryAsPayeeText =
    "分類（大項目/中項目）を取引先にする（Money に取引先から分類を覚えさせるとき。"
    "内容はメモに入ります）";
const char* const kGnuCashParentsText =
    "分類を GnuCash の帳簿の「費用」「収益」の下に置く（GnuCash の日本語の勘定科目で"
    "取り込むとき。KMyMoney・HomeBank では選ばないでください）";
const char* const kQifExplanation =
    "QIFファイルでは、金融機関ごとに次の名前と種類（銀行・クレジットカード）の口座になります。"
    "口座番号・金融機関コード・支店番号は OFX ファイルで使われ、ここでの設定は OFX "
    "の保存にも残ります。";
const char* const kExplanation =
    "OFXファイルでは、金融機関ごとに次の口座の明細になります。"
    "Money や GnuCash で初めて取り込むときは、口座番号でどの金融機関かを見分けてください。"
    "口座番号・金融機関コードは、取り込み先の口座に合わせて変えられます。";

const char* const kStartAgainText =
    "前に保存した取引も含めて、すべての取引を書き出す（新しい帳簿に取り込むとき）";

// New table items are editable by default, so a read-only cell must have the flag taken away, not
// just left unset.
QTableWidgetItem* TextItem(std::string_view text, bool editable) {
    auto* item = new QTableWidgetItem(FromUtf8(text));
    item->setFlags(editable ? item->flags() | Qt::ItemIsEditable
                            : item->flags() & ~Qt::ItemIsEditable);
    return item;
}

}  // namespace

// The order matters: rows go in before the columns are measured, the layout is filled before
// sizeHint() is asked, and the check for clashes comes last because it needs the rows and the
// problem label. choice ticks the box belonging to the save type: the GnuCash one for QIF, the
// payee one for OFX.
TAccountsDialog::TAccountsDialog(const std::vector<books::ExportInstitution>& institutions,
                                 const books::AccountTable& remembered, SaveType type, bool choice,
                                 QWidget* parent)
    : QDialog(parent),
      institutions_(institutions),
      chosen_(remembered),
      table_(new QTableWidget(0, 5, this)),
      problem_(new QLabel(this)) {
    setWindowTitle(QString::fromUtf8(kTitle));
    auto* explanation = new QLabel(
        QString::fromUtf8(type == SaveType::kQif ? kQifExplanation : kExplanation), this);
    explanation->setWordWrap(true);

    table_->setObjectName(QStringLiteral("accounts"));
    // The labels must stay in the order of the column constants that AddRow fills the cells by.
    table_->setHorizontalHeaderLabels({QStringLiteral("金融機関"), QStringLiteral("種類"),
                                       QStringLiteral("口座番号"), QStringLiteral("金融機関コード"),
                                       QStringLiteral("支店番号")});
    table_->verticalHeader()->hide();
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::AllEditTriggers);
    // A remembered table may file two of this export's statements in one account: they are
    // shown, with the problem below, for the user to set apart.
    const std::vector<books::StatementAccount> accounts =
        books::ArrangeAccounts(institutions_, chosen_);
    // Indexed by institution, not by row: the same number AddRow keeps in the name cell, by which
    // RowAt finds the name again.
    names_.resize(institutions_.size());
    for (const books::StatementAccount& account : accounts) {
        names_[account.institution] = account.name;
        AddRow(account);
    }
    table_->resizeColumnsToContents();
    table_->horizontalHeader()->setStretchLastSection(true);

    problem_->setObjectName(QStringLiteral("problem"));
    problem_->setWordWrap(true);
    problem_->setStyleSheet(QStringLiteral("color: #c00000"));
    problem_->hide();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &TAccountsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TAccountsDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addWidget(table_);
    layout->addWidget(problem_);
    if (type == SaveType::kQif) {
        // Starts unticked each time the dialog is built, unlike the box below it, which takes the
        // remembered choice.
        startAgain_ = new QCheckBox(QString::fromUtf8(kStartAgainText), this);
        startAgain_->setObjectName(QStringLiteral("startAgain"));
        layout->addWidget(startAgain_);
        gnuCashParents_ = new QCheckBox(QString::fromUtf8(kGnuCashParentsText), this);
        gnuCashParents_->setObjectName(QStringLiteral("gnuCashParents"));
        gnuCashParents_->setChecked(choice);
        layout->addWidget(gnuCashParents_);
    } else {
        categoryAsPayee_ = new QCheckBox(QString::fromUtf8(kCategoryAsPayeeText), this);
        categoryAsPayee_->setObjectName(QStringLiteral("categoryAsPayee"));
        categoryAsPayee_->setChecked(choice);
        layout->addWidget(categoryAsPayee_);
    }
    layout->addWidget(buttons);
    // Tall enough to show every row, up to the height of 12 default rows. With rows of 30, a
    // header of 25 and a frame of 1, three rows need 25 + 90 + 2 = 117, while twenty would need
    // 627 and are held to 360; the table scrolls to the rest.
    const int rowsHeight = table_->horizontalHeader()->height() +
                           table_->verticalHeader()->length() + 2 * table_->frameWidth();
    table_->setMinimumHeight(
        std::min(rowsHeight, 12 * table_->verticalHeader()->defaultSectionSize()));
    // At least 640 wide: columns adding up to 500 give 548, so 640 is used, while 700 gives 748.
    resize(std::max(640, table_->horizontalHeader()->length() + 48), sizeHint().height());
    table_->setFocus();
    // A clash here doesn't stop the dialog from opening, since this is where the user can mend it.
    // It runs after setFocus() so that the cell editor ShowProblem opens ends up with the focus.
    try {
        books::CheckAccountsApart(accounts);
    } catch (const tallyport::AccountTableError& failure) {
        ShowProblem(failure, RowNamed(failure.institutions().back()), kAccountColumn);
    }
}

// The box exists only for a QIF save. The null test makes the answer false for an OFX save; the
// two getters below work the same way for their own boxes.
bool TAccountsDialog::StartAgain() const {
    return startAgain_ != nullptr && startAgain_->isChecked();
}

bool TAccountsDialog::GnuCashParents() const {
    return gnuCashParents_ != nullptr && gnuCashParents_->isChecked();
}

bool TAccountsDialog::CategoryAsPayee() const {
    return categoryAsPayee_ != nullptr && categoryAsPayee_->isChecked();
}

// Adds the account as the last row. The kind box is set before its signal is connected and after
// that ShowKind is called directly, because ShowKind reads the bank and branch cells, which must
// exist by then, and because choosing the index a box already has sends no signal.
void TAccountsDialog::AddRow(const books::StatementAccount& account) {
    const int row = table_->rowCount();
    table_->insertRow(row);
    auto* name = TextItem(account.name, false);
    // Which institution a row is, whatever the user types.
    name->setData(Qt::UserRole, static_cast<qulonglong>(account.institution));
    table_->setItem(row, kNameColumn, name);
    auto* kind = new QComboBox(table_);
    kind->addItem(FromUtf8(books::kBankKindText));
    kind->addItem(FromUtf8(books::kCreditCardKindText));
    kind->setCurrentIndex(account.kind == books::AccountKind::kCreditCard ? 1 : 0);
    table_->setCellWidget(row, kKindColumn, kind);
    table_->setItem(row, kAccountColumn, TextItem(account.account_id, true));
    table_->setItem(row, kBankColumn, TextItem(account.bank_id, true));
    table_->setItem(row, kBranchColumn, TextItem(account.branch_id, true));
    // Rows keep their places: the table is never sorted.
    connect(kind, &QComboBox::currentIndexChanged, this, [this, row] { ShowKind(row); });
    ShowKind(row);
}

// Greys out the bank and branch cells for a credit card and opens them again for a bank. The text
// of a greyed cell is kept, so switching to card and back loses nothing. An empty bank code gets
// the default when the row becomes a bank; one the user clears later is left empty until the kind
// changes again.
void TAccountsDialog::ShowKind(int row) {
    const auto* kind = static_cast<QComboBox*>(table_->cellWidget(row, kKindColumn));
    const bool bank = kind->currentIndex() == 0;
    for (const int column : {kBankColumn, kBranchColumn}) {
        QTableWidgetItem* item = table_->item(row, column);
        item->setFlags(bank ? item->flags() | Qt::ItemIsEnabled | Qt::ItemIsEditable
                            : item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsEditable));
        if (bank && item->text().isEmpty() && column == kBankColumn) {
            item->setText(FromUtf8(books::kDefaultBankId));
        }
    }
}

// Bank and branch are read only for a bank. A row switched to card may still show "0001" in its
// greyed bank cell, but gives an empty bank code.
books::AccountRow TAccountsDialog::RowAt(int row) const {
    const std::size_t institution =
        table_->item(row, kNameColumn)->data(Qt::UserRole).toULongLong();
    const auto* kind = static_cast<QComboBox*>(table_->cellWidget(row, kKindColumn));
    const bool bank = kind->currentIndex() == 0;
    // Spaces an entry was typed or pasted with are no part of it.
    const auto text = [this, row](int column) {
        return ToUtf8(table_->item(row, column)->text().trimmed());
    };
    return {names_[institution],
            bank ? books::AccountKind::kBank : books::AccountKind::kCreditCard,
            bank ? text(kBankColumn) : std::string(),
            bank ? text(kBranchColumn) : std::string(),
            text(kAccountColumn),
            0};
}

// Works on a copy, so a failed check or a later Cancel leaves chosen_ as it was. The copy starts
// from the table the dialog was given, not from an empty one, and each row is put into it. Stops
// at the first problem, and returning without QDialog::accept() is what keeps the dialog open.
void TAccountsDialog::accept() {
    books::AccountTable chosen = chosen_;
    for (int row = 0; row < table_->rowCount(); ++row) {
        try {
            chosen.Put(RowAt(row));
        } catch (const tallyport::AccountTableError& failure) {
            using Problem = tallyport::AccountTableError::Problem;
            const Problem problem = failure.problem();
            // Any problem other than a bank code or branch number is shown at the account number.
            ShowProblem(failure, row,
                        problem == Problem::kBankCode       ? kBankColumn
                        : problem == Problem::kBranchNumber ? kBranchColumn
                                                            : kAccountColumn);
            return;
        }
    }
    // Run only for what it throws: its result is dropped. It has to wait until every row is in the
    // copy, as it judges the accounts together, and the failure is shown at the last institution
    // it names.
    try {
        books::ResolveAccounts(institutions_, chosen);
    } catch (const tallyport::AccountTableError& failure) {
        ShowProblem(failure, RowNamed(failure.institutions().back()), kAccountColumn);
        return;
    }
    chosen_ = std::move(chosen);
    QDialog::accept();
}

// Compares with the name cells, which the user can't edit. Gives the first match, or -1, which
// ShowProblem takes as no cell to go to.
int TAccountsDialog::RowNamed(const std::string& name) const {
    for (int row = 0; row < table_->rowCount(); ++row) {
        if (ToUtf8(table_->item(row, kNameColumn)->text()) == name) {
            return row;
        }
    }
    return -1;
}

// Names the institutions before the advice: A and B come out as 「A」と「B」: and then the advice. The
// label stays visible once shown, and the next problem replaces its text. A negative row shows the
// message without moving to a cell.
void TAccountsDialog::ShowProblem(const tallyport::AccountTableError& failure, int row,
                                  int column) {
    QStringList names;
    for (const std::string& name : failure.institutions()) {
        names.append(u'「' + FromUtf8(name) + u'」');
    }
    problem_->setText(names.join(QStringLiteral("と")) + QStringLiteral(": ") +
                      FromUtf8(tallyport::FailureAdvice(failure)));
    problem_->show();
    if (row >= 0) {
        table_->setCurrentCell(row, column);
        table_->editItem(table_->item(row, column));
    }
}
