#!/usr/bin/env bash
# tallyport-convert --ofx end to end, read back by Python's ofxparse (a reader independent of
# libofx), against the export as Python's own csv module reads it: one account per institution,
# as --list-accounts lists it (banks, then credit cards, each by name), its balance the sum of its
# transactions, and every transaction with its date, amount, payee, memo and ID.
# Usage: ofx_end_to_end.sh CONVERTER FIXTURES
set -uo pipefail

converter=$1
fixtures=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# No table of accounts the window remembers: every statement as the defaults file it.
export XDG_CONFIG_HOME="$work/config"
# Debian's ofxparse is installed for the system's interpreter.
python=/usr/bin/python3
failed=0

for name in export9 export10_lf excel_cp932 sheets_utf8 excel_utf8_bom; do
    if ! "$converter" --ofx "$fixtures/$name.csv" "$work/$name.ofx"; then
        echo "FAILED: $name does not convert"
        failed=$((failed + 1))
        continue
    fi
    if ! "$converter" --list-accounts "$fixtures/$name.csv" >"$work/$name.accounts.csv"; then
        echo "FAILED: $name lists no accounts"
        failed=$((failed + 1))
        continue
    fi
    if ! "$python" - "$fixtures/$name.csv" "$work/$name.ofx" "$work/$name.accounts.csv" \
        <<'PYTHON'; then
import csv, datetime, io, sys
import ofxparse

export_path, ofx_path, accounts_path = sys.argv[1], sys.argv[2], sys.argv[3]
raw = open(export_path, "rb").read()
try:
    text = raw.decode("utf-8-sig")
except UnicodeDecodeError:
    text = raw.decode("cp932")
rows = list(csv.reader(io.StringIO(text)))[1:]

def trimmed(cell):
    return cell.strip(" \u3000")

expected = {}
for row in rows:
    expected.setdefault(row[4] or "金融機関なし", []).append(row)

with open(accounts_path, "rb") as listing:
    assert listing.read(3) == b"\xef\xbb\xbf"
    table = list(csv.reader(io.StringIO(listing.read().decode("utf-8"), newline="")))
assert table[0] == ["金融機関", "種類", "金融機関コード", "支店番号", "口座番号"], table[0]
table = table[1:]
kinds = [row[1] for row in table]
assert kinds == sorted(kinds, key=["銀行", "クレジットカード"].index), kinds
for kind in set(kinds):
    names = [row[0].encode() for row in table if row[1] == kind]
    assert names == sorted(names), names

with open(ofx_path, "rb") as ofx_file:
    ofx = ofxparse.OfxParser.parse(ofx_file)
accounts = ofx.accounts
assert len(accounts) == len(expected) == len(table), (len(accounts), len(expected), len(table))
for account, (institution, kind, bank_id, branch_id, account_id) in zip(accounts, table):
    held = expected[institution]
    card = kind == "クレジットカード"
    assert account.type == (ofxparse.AccountType.CreditCard if card else ofxparse.AccountType.Bank)
    assert account.routing_number == ("" if card else "tallyport") == bank_id, account.routing_number
    assert branch_id == ""
    assert len(account.account_id) == 20 and account.account_id.isdigit(), account.account_id
    assert account.account_id == account_id, (account.account_id, account_id)
    assert account.statement.currency.upper() == "JPY"
    assert int(account.statement.balance) == sum(int(row[3]) for row in held), institution
    transactions = account.statement.transactions
    assert len(transactions) == len(held), (institution, len(transactions), len(held))
    for transaction, row in zip(transactions, held):
        year, month, day = (int(part) for part in row[1].replace("-", "/").split("/"))
        assert transaction.date.date() == datetime.date(year, month, day), (transaction.date, row)
        assert int(transaction.amount) == int(row[3]), (transaction.amount, row)
        assert transaction.payee == trimmed(row[2]), (transaction.payee, row)
        memo = " ".join(part for part in (trimmed(cell) for cell in row[5:8]) if part)
        assert transaction.memo == memo, (transaction.memo, memo)
        if len(row) > 9:
            assert transaction.id == row[9], (transaction.id, row)
        kind = "dep" if int(row[3]) > 0 else "debit" if int(row[3]) < 0 else "other"
        assert transaction.type == kind, (transaction.type, row)
PYTHON
        echo "FAILED: $name as ofxparse reads it"
        failed=$((failed + 1))
    fi
done

echo "$failed failed"
[ "$failed" -eq 0 ]
