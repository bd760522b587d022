#!/usr/bin/env bash
# tallyport-convert --ofx end to end, read back by Python's ofxparse (a reader independent of
# libofx), against the export as Python's own csv module reads it: one account per institution
# in order of first appearance, every transaction with its date, amount, payee, memo and ID.
# Usage: ofx_end_to_end.sh CONVERTER FIXTURES
set -uo pipefail

converter=$1
fixtures=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Debian's ofxparse is installed for the system's interpreter.
python=/usr/bin/python3
failed=0

for name in export9 export10_lf excel_cp932 sheets_utf8 excel_utf8_bom; do
    if ! "$converter" --ofx "$fixtures/$name.csv" "$work/$name.ofx"; then
        echo "FAILED: $name does not convert"
        failed=$((failed + 1))
        continue
    fi
    if ! "$python" - "$fixtures/$name.csv" "$work/$name.ofx" <<'PYTHON'; then
import csv, datetime, io, sys
import ofxparse

export_path, ofx_path = sys.argv[1], sys.argv[2]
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
    expected.setdefault(row[4], []).append(row)

with open(ofx_path, "rb") as ofx_file:
    ofx = ofxparse.OfxParser.parse(ofx_file)
accounts = ofx.accounts
assert len(accounts) == len(expected), (len(accounts), len(expected))
for account, institution in zip(accounts, expected):
    held = expected[institution]
    assert account.routing_number == "tallyport", account.routing_number
    assert len(account.account_id) == 20 and account.account_id.isdigit(), account.account_id
    assert account.statement.currency.upper() == "JPY"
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
