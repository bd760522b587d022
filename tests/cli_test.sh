#!/usr/bin/env bash
# End-to-end runs of tallyport-convert on small exports: exit status, message, and the bytes
# of every file involved.
# Usage: cli_test.sh CONVERTER FIXTURES VERSION [HOLDER]
# HOLDER, on Windows, holds the file it is given open as Excel does until its input closes
# (tests/file_holder.cpp).
set -uo pipefail

converter=$1
fixtures=$2
version=$3
holder=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The table of accounts the window remembers is read from here: none, unless a test puts one. A
# Windows build run under wine reads %LOCALAPPDATA% of the wine prefix, which wine sets itself;
# a table a window left there is put aside for the run (HOLDER is given on Windows alone).
export XDG_CONFIG_HOME="$work/config"
remembered=$work/config/tallyport
if [ -n "$holder" ]; then
    remembered=${WINEPREFIX:-$HOME/.wine}/drive_c/users/$(id -un)/AppData/Local/tallyport
    if [ -e "$remembered/accounts.csv" ]; then
        mv "$remembered/accounts.csv" "$work/accounts-put-aside.csv"
        trap 'mv "$work/accounts-put-aside.csv" "$remembered/accounts.csv"; rm -rf "$work"' EXIT
    fi
fi
passed=0
failed=0

check() {  # NAME CONDITION...
    local name=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: $name"
    fi
}

run() {  # runs the converter, keeping its status and both outputs
    "$converter" "$@" >"$work/stdout" 2>"$work/stderr"
    status=$?
}

stderr_is() { [ "$(cat "$work/stderr")" = "$1" ]; }
# The message's lines, then one line of advice that says PATTERN (a grep pattern).
stderr_advises() {  # MESSAGE_LINES PATTERN
    [ "$(head -n -1 "$work/stderr")" = "$1" ] &&
        tail -n 1 "$work/stderr" | grep -q "^tallyport-convert: .*$2"
}
same_bytes() { cmp -s "$1" "$2"; }
only_files() {  # the work folder holds exactly these names
    [ "$(cd "$work/files" && ls -A | tr '\n' ' ')" = "$* " ]
}
fresh_files() { rm -rf "$work/files" && mkdir "$work/files"; }

# Nine columns with CR LF, and ten columns with LF and no final break, both in CP932; then
# files a spreadsheet saved again (numbers and plain texts without quotes, short dates): Excel's
# CP932, a UTF-8 file without a byte-order mark (which gains one) and Excel's UTF-8 with one.
for name in export9 export10_lf excel_cp932 sheets_utf8 excel_utf8_bom; do
    fresh_files
    run "$fixtures/$name.csv" "$work/files/out.csv"
    check "$name converts" [ "$status" -eq 0 ]
    check "$name output" same_bytes "$work/files/out.csv" "$fixtures/$name.expected.csv"
    check "$name is quiet" [ ! -s "$work/stdout" -a ! -s "$work/stderr" ]
done

# Lines that hold no data are left out, and the rest converts as without them: a blank line an
# editor left at the end of Money Forward's export, rows cleared in Excel and saved as ,,,,,,,,,
# (in the middle and at the end), and rows of empty quoted cells in the LF export.
for pair in export9_blank_line:export9 excel_cp932_cleared_rows:excel_cp932 \
    export10_lf_empty_cells:export10_lf; do
    name=${pair%%:*} same_as=${pair#*:}
    fresh_files
    run "$fixtures/$name.csv" "$work/files/out.csv"
    check "$name converts" [ "$status" -eq 0 ]
    check "$name output" same_bytes "$work/files/out.csv" "$fixtures/$same_as.expected.csv"
    check "$name is quiet" [ ! -s "$work/stdout" -a ! -s "$work/stderr" ]
done
# A line that fails still names its line as the file counts it, left-out lines included.
{ cat "$fixtures/excel_cp932_cleared_rows.csv"; printf '1,2024/5/6,x,1.5,y,,,,0,id\r\n'; } \
    >"$work/cleared_then_bad.csv"
run "$work/cleared_then_bad.csv" "$work/files/out.csv"
check "line after cleared rows" stderr_advises \
    "tallyport-convert: \"1.5\" is an invalid integer
tallyport-convert: line 10 of $work/cleared_then_bad.csv" "円の整数"

# Standard output.
for name in export9 sheets_utf8; do
    run "$fixtures/$name.csv" -
    check "dash writes $name to stdout" same_bytes "$work/stdout" "$fixtures/$name.expected.csv"
done

# A closed standard output cannot take the text: a failure, never success with nothing written.
"$converter" "$fixtures/export9.csv" - >&- 2>"$work/stderr"
status=$?
check "closed stdout" [ "$status" -eq 2 ]
check "closed stdout message" stderr_advises "tallyport-convert: Stream write error" "書き込み"

# Standard input: a pipe, and a file given as standard input; both to a file and to standard
# output.
fresh_files
"$converter" - "$work/files/out.csv" <"$fixtures/export9.csv" >"$work/stdout" 2>"$work/stderr"
check "dash reads stdin" [ "$?" -eq 0 ]
check "dash reads stdin output" same_bytes "$work/files/out.csv" "$fixtures/export9.expected.csv"
cat "$fixtures/sheets_utf8.csv" | "$converter" - - >"$work/stdout" 2>"$work/stderr"
check "dash reads a pipe to stdout" same_bytes "$work/stdout" "$fixtures/sheets_utf8.expected.csv"
cat "$fixtures/bad_amount.csv" | "$converter" - - >"$work/stdout" 2>"$work/stderr"
check "stdin failure names standard input" grep -qx "tallyport-convert: line 2 of standard input" "$work/stderr"
check "stdin failure writes nothing" [ ! -s "$work/stdout" ]

# "--" ends the options: what follows is a file's name, even "--help" or one starting with "-".
fresh_files
cp "$fixtures/export9.csv" "$work/files/--help"
(cd "$work/files" && "$converter" -- --help -out.csv) >"$work/stdout" 2>"$work/stderr"
check "after -- a name" [ "$?" -eq 0 ]
check "after -- a name's output" same_bytes "$work/files/-out.csv" "$fixtures/export9.expected.csv"

# Saving over the input itself.
fresh_files
cp "$fixtures/export9.csv" "$work/files/in.csv"
run "$work/files/in.csv" "$work/files/in.csv"
check "input replaced" same_bytes "$work/files/in.csv" "$fixtures/export9.expected.csv"
check "no temporary left" only_files in.csv

# Refusals: exit 1, a message, nothing written.
fresh_files
echo keep >"$work/files/out.csv"
mkfifo "$work/files/pipe"
mkdir "$work/files/folder"
for input in "$work/files/missing.csv" "$work/files/folder" "$work/files/pipe"; do
    run "$input" "$work/files/out.csv"
    check "not found: $input" [ "$status" -eq 1 ]
    check "not found message: $input" \
        stderr_advises "tallyport-convert: ファイルが見つかりません。" "「$input」"
done
run "$fixtures/eight_columns.csv" "$work/files/out.csv"
check "not an export" [ "$status" -eq 1 ]
check "not an export message" \
    stderr_advises "tallyport-convert: データ変換できるファイルではありません。" "項目が 8 個"
check "refusals write nothing" [ "$(cat "$work/files/out.csv")" = keep ]

# Failures: exit 2 and the failure's message, the file's own bytes quoted unchanged.
run "$fixtures/bad_amount.csv" "$work/files/out.csv"
check "bad amount" [ "$status" -eq 2 ]
# A script reading the message gets the file's bytes; the line it failed at follows.
printf 'tallyport-convert: "\x82\x50\x82\x51\x82\x52" is an invalid integer\n' >"$work/expected"
printf 'tallyport-convert: line 2 of %s\n' "$fixtures/bad_amount.csv" >>"$work/expected"
check "bad amount message" same_bytes <(head -n 2 "$work/stderr") "$work/expected"
check "bad amount advice" grep -q "^tallyport-convert: 4 列目の金額が円の整数ではありません" "$work/stderr"
# A person at a UTF-8 terminal reads the amount decoded.
if [ "$(uname -s)" = Linux ] && command -v script >/dev/null; then
    LC_ALL=C.UTF-8 script -qec "'$converter' '$fixtures/bad_amount.csv' '$work/files/out.csv'" \
        /dev/null >"$work/terminal"
    check "bad amount on a terminal" grep -q '"１２３" is an invalid integer' "$work/terminal"
    check "line on a terminal" grep -q "line 2 of $fixtures/bad_amount.csv" "$work/terminal"
fi
run "$fixtures/export9.csv" "$work/files/no-such-folder/out.csv"
check "cannot create" [ "$status" -eq 2 ]
check "cannot create message" \
    stderr_advises "tallyport-convert: Unable to create file \"$work/files/no-such-folder/out.csv\"" \
    "フォルダー「$work/files/no-such-folder」がありません"
check "failures write nothing" [ "$(cat "$work/files/out.csv")" = keep ]

# A write that fails half-way leaves the old file whole and no temporary behind.
fresh_files
head -c 100000 /dev/zero | tr '\0' 'o' >"$work/files/out.csv"
cp "$work/files/out.csv" "$work/old"
awk 'BEGIN { print "h"; for (i = 0; i < 2000; i++) print "a,b,c,\"" i "\",e,f,g,h,i" }' \
    >"$work/big.csv"
(trap '' XFSZ; ulimit -f 8; exec "$converter" "$work/big.csv" "$work/files/out.csv") \
    >"$work/stdout" 2>"$work/stderr"
status=$?
check "half-way failure" [ "$status" -eq 2 ]
# The size limit is a POSIX one: under wine the Windows build sees a general failure, with no
# reason to give, and says what to check instead.
case $converter in
    *-emulated) reason="保存先のドライブ" ;;
    *) reason="4 GB" ;;
esac
check "half-way failure message" stderr_advises "tallyport-convert: Stream write error" "$reason"
check "old file kept" same_bytes "$work/files/out.csv" "$work/old"
check "no temporary after failure" only_files out.csv

# One file per institution: the paths printed in order of first appearance, every line in its
# institution's file after the header.
fresh_files
run --by-institution "$fixtures/excel_cp932.csv" "$work/files/家計簿.csv"
check "by institution" [ "$status" -eq 0 ]
printf '%s\n' "$work/files/家計簿_楽天カード.csv" "$work/files/家計簿_ゆうちょ銀行.csv" \
    "$work/files/家計簿_楽天銀行.csv" >"$work/expected"
check "by institution lists the pieces" same_bytes "$work/stdout" "$work/expected"
check "by institution writes the pieces" only_files 家計簿_ゆうちょ銀行.csv 家計簿_楽天カード.csv 家計簿_楽天銀行.csv
# Every transaction once, and a header in each of the three.
check "by institution keeps every line" \
    [ "$(cat "$work/files/"*.csv | wc -l)" -eq $(($(wc -l <"$fixtures/excel_cp932.expected.csv") + 2)) ]
# Rows cleared in Excel are dealt to no institution: the same pieces as without them.
mkdir "$work/files/cleared"
run --by-institution "$fixtures/excel_cp932_cleared_rows.csv" "$work/files/cleared/家計簿.csv"
check "by institution, cleared rows" [ "$status" -eq 0 ]
for piece in 家計簿_楽天カード.csv 家計簿_ゆうちょ銀行.csv 家計簿_楽天銀行.csv; do
    check "by institution, cleared rows, $piece" \
        same_bytes "$work/files/cleared/$piece" "$work/files/$piece"
done
check "by institution, cleared rows, no more pieces" [ "$(ls "$work/files/cleared" | wc -l)" -eq 3 ]
# A file with only its header has no institution to deal lines to: nothing is written, and
# that is said rather than passed over.
fresh_files
head -n 1 "$fixtures/excel_cp932.csv" >"$work/header_only.csv"
run --by-institution "$work/header_only.csv" "$work/files/家計簿.csv"
check "header only by institution" [ "$status" -eq 0 ]
check "header only by institution lists nothing" [ ! -s "$work/stdout" ]
check "header only by institution says so" \
    stderr_is "tallyport-convert: 取引の行がないため、金融機関ごとのファイルは保存していません。"
check "header only by institution writes nothing" [ -z "$(ls -A "$work/files")" ]
run --by-institution "$fixtures/excel_cp932.csv" -
check "by institution to standard output is wrong usage" [ "$status" -eq 64 ]
# A disk that fills up half-way through the pieces leaves none of them behind.
fresh_files
echo keep >"$work/files/家計簿_楽天銀行.csv"
(trap '' XFSZ; ulimit -f 8; exec "$converter" --by-institution "$work/big.csv" \
    "$work/files/家計簿.csv") >"$work/stdout" 2>"$work/stderr"
status=$?
check "by institution, disk full" [ "$status" -eq 2 ]
check "by institution, disk full, old file kept" [ "$(cat "$work/files/家計簿_楽天銀行.csv")" = keep ]
check "by institution, disk full, nothing added" only_files 家計簿_楽天銀行.csv

# One OFX file of statements: the same bytes to a file and to standard output, and on every
# run; bad input refused or failed as the CSV conversion does, with nothing written.
fresh_files
run --ofx "$fixtures/excel_cp932.csv" "$work/files/家計簿.ofx"
check "ofx" [ "$status" -eq 0 ]
check "ofx is quiet" [ ! -s "$work/stdout" -a ! -s "$work/stderr" ]
check "ofx header" [ "$(head -n 1 "$work/files/家計簿.ofx")" = $'OFXHEADER:100\r' ]
check "ofx bank statements" [ "$(grep -c '^<STMTTRNRS>' "$work/files/家計簿.ofx")" -eq 2 ]
check "ofx card statements" [ "$(grep -c '^<CCSTMTTRNRS>' "$work/files/家計簿.ofx")" -eq 1 ]
check "ofx transactions" [ "$(grep -c '^<STMTTRN>' "$work/files/家計簿.ofx")" -eq 5 ]
run --ofx "$fixtures/excel_cp932.csv" -
check "ofx to standard output" same_bytes "$work/stdout" "$work/files/家計簿.ofx"
run --ofx "$fixtures/excel_cp932.csv" "$work/files/again.ofx"
check "ofx twice, same bytes" same_bytes "$work/files/again.ofx" "$work/files/家計簿.ofx"
run --ofx "$fixtures/excel_cp932_cleared_rows.csv" "$work/files/cleared.ofx"
check "ofx, cleared rows left out" same_bytes "$work/files/cleared.ofx" "$work/files/家計簿.ofx"
fresh_files
echo keep >"$work/files/out.ofx"
run --ofx "$fixtures/bad_amount.csv" "$work/files/out.ofx"
check "ofx bad amount" [ "$status" -eq 2 ]
printf 'tallyport-convert: "\x82\x50\x82\x51\x82\x52" is an invalid integer\n' >"$work/expected"
printf 'tallyport-convert: line 2 of %s\n' "$fixtures/bad_amount.csv" >>"$work/expected"
check "ofx bad amount message" same_bytes <(head -n 2 "$work/stderr") "$work/expected"
sed 's|"2024/05/02"|"2024/13/45"|' "$fixtures/export9.csv" >"$work/bad_date.csv"
run --ofx "$work/bad_date.csv" "$work/files/out.ofx"
check "ofx bad date" [ "$status" -eq 2 ]
printf 'tallyport-convert: "2024/13/45" is not a valid date\ntallyport-convert: line 3 of %s\n' \
    "$work/bad_date.csv" >"$work/expected"
check "ofx bad date message" same_bytes <(head -n 2 "$work/stderr") "$work/expected"
check "ofx bad date advice" grep -q "日付が暦にない日です" "$work/stderr"
run --ofx "$fixtures/eight_columns.csv" "$work/files/out.ofx"
check "ofx not an export" [ "$status" -eq 1 ]
check "ofx not an export message" \
    [ "$(head -n 1 "$work/stderr")" = "tallyport-convert: データ変換できるファイルではありません。" ]
head -n 1 "$fixtures/excel_cp932.csv" >"$work/header_only.csv"
run --ofx "$work/header_only.csv" "$work/files/out.ofx"
check "ofx header only" [ "$status" -eq 0 ]
check "ofx header only says so" \
    stderr_is "tallyport-convert: 取引の行がないため、OFXファイルは保存していません。"
run --ofx "$work/files/missing.csv" "$work/files/out.ofx"
check "ofx not found" [ "$status" -eq 1 ]
check "ofx refusals and failures write nothing" [ "$(cat "$work/files/out.ofx")" = keep ]
check "ofx leaves nothing beside" only_files out.ofx

# The table of accounts: listed as --ofx files each statement, edited in Excel (CP932) and used,
# and a table that cannot be used refused with its line before anything is written.
fresh_files
run --list-accounts "$fixtures/excel_cp932.csv"
check "accounts listed" [ "$status" -eq 0 ]
check "accounts listed, with a byte-order mark" \
    [ "$(head -c 3 "$work/stdout" | od -An -tx1 | tr -d ' ')" = efbbbf ]
check "accounts listed, one row a statement" [ "$(wc -l <"$work/stdout")" -eq 4 ]
cp "$work/stdout" "$work/listed.csv"
run --ofx "$fixtures/excel_cp932.csv" -
check "accounts listed, the numbers --ofx writes, in its order" \
    [ "$(tail -n +2 "$work/listed.csv" | cut -d, -f5 | tr -d '\r')" = \
    "$(grep -o '<ACCTID>[0-9]*' "$work/stdout" | cut -c9-)" ]
printf '金融機関,種類,金融機関コード,支店番号,口座番号\r\n楽天銀行,銀行,0036,251,7654321\r\n' |
    iconv -f UTF-8 -t CP932 >"$work/accounts.csv"
run --accounts "$work/accounts.csv" --ofx "$fixtures/excel_cp932.csv" "$work/files/out.ofx"
check "ofx with accounts" [ "$status" -eq 0 ]
check "ofx with accounts, the bank as set" \
    grep -q '<BANKID>0036<BRANCHID>251<ACCTID>7654321<ACCTTYPE>' "$work/files/out.ofx"
run --list-accounts --accounts "$work/accounts.csv" "$fixtures/excel_cp932.csv"
check "accounts listed as a table sets them" grep -q '^楽天銀行,銀行,0036,251,7654321' "$work/stdout"
printf '金融機関,種類,金融機関コード,支店番号,口座番号\r\n楽天銀行,普通,,,1\r\n' >"$work/bad.csv"
echo keep >"$work/files/out.ofx"
run --accounts "$work/bad.csv" --ofx "$fixtures/excel_cp932.csv" "$work/files/out.ofx"
check "bad accounts fail" [ "$status" -eq 2 ]
check "bad accounts message" stderr_advises "tallyport-convert: \"普通\" is not a kind of account
tallyport-convert: line 2 of $work/bad.csv" "種類は「銀行」か「クレジットカード」"
check "bad accounts write nothing" [ "$(cat "$work/files/out.ofx")" = keep ]
run --accounts "$work/missing.csv" --ofx "$fixtures/excel_cp932.csv" "$work/files/out.ofx"
check "missing accounts fail" [ "$status" -eq 2 ]
check "missing accounts write nothing" only_files out.ofx
# The table the window remembers files the statements where --accounts names none.
mkdir -p "$remembered"
cp "$work/accounts.csv" "$remembered/accounts.csv"
run --ofx "$fixtures/excel_cp932.csv" -
check "ofx with the window's table" grep -q '<BANKID>0036<BRANCHID>251<ACCTID>7654321<ACCTTYPE>' \
    "$work/stdout"
cp "$work/bad.csv" "$remembered/accounts.csv"
run --list-accounts "$fixtures/excel_cp932.csv"
check "the window's bad table fails" [ "$status" -eq 2 ]
check "the window's bad table named" grep -q "line 2 of .*tallyport.accounts.csv" "$work/stderr"
rm "$remembered/accounts.csv"

# QIF: categories and transfers, and a record that keeps the next save to what is new.
fresh_files
run --qif "$fixtures/excel_cp932.csv" "$work/files/out.qif"
check "qif" [ "$status" -eq 0 ]
check "qif says nothing without a record" stderr_is ""
check "qif accounts" grep -q '^!Account' "$work/files/out.qif"
check "qif categories" grep -q '^L.*:' "$work/files/out.qif"
run --skip-saved "$work/record.txt" --qif "$fixtures/excel_cp932.csv" "$work/files/out.qif"
check "qif with a new record" [ "$status" -eq 0 ]
check "qif with a new record says how many" grep -q '^tallyport-convert: 新しい取引 [1-9][0-9]* 件（保存済みで除いた取引 0 件）' "$work/stderr"
check "qif record written" grep -q '^tallyport saved transactions 1' "$work/record.txt"
echo keep >"$work/files/out.qif"
cp "$work/record.txt" "$work/record-before.txt"
run --skip-saved "$work/record.txt" --qif "$fixtures/excel_cp932.csv" "$work/files/out.qif"
check "qif nothing new" [ "$status" -eq 0 ]
check "qif nothing new says so" grep -q 'が保存済みのため、QIFファイルは保存していません。' "$work/stderr"
check "qif nothing new writes nothing" [ "$(cat "$work/files/out.qif")" = keep ]
check "qif nothing new keeps the record" same_bytes "$work/record.txt" "$work/record-before.txt"
run --skip-saved "$fixtures/excel_cp932.csv" --qif "$fixtures/excel_cp932.csv" "$work/files/out.qif"
check "qif with no record fails" [ "$status" -eq 2 ]
check "qif with no record says so" grep -q 'Not a record of saved transactions' "$work/stderr"
run --category-as-payee --ofx "$fixtures/excel_cp932.csv" -
check "ofx with the category as payee" [ "$status" -eq 0 ]

for usage in "--skip-saved $work/record.txt --ofx $fixtures/excel_cp932.csv x" \
    "--category-as-payee --qif $fixtures/excel_cp932.csv x" "--skip-saved" \
    "--category-as-payee $fixtures/excel_cp932.csv x"; do
    run $usage
    check "wrong usage: $usage" [ "$status" -eq 64 ]
done
for usage in "--accounts $work/accounts.csv $fixtures/excel_cp932.csv $work/files/x.csv" \
    "--list-accounts $fixtures/excel_cp932.csv $work/files/x.csv" "--ofx --list-accounts x" \
    "--accounts"; do
    run $usage
    check "wrong usage: $usage" [ "$status" -eq 64 ]
done

# An institution of 100 Japanese characters takes 300 bytes, more than a name may have on Linux:
# its piece's name is cut to fit, and two such institutions still get a file each. Not under wine:
# it refuses names near 255 bytes in some Linux folders (seen: /tmp/tp.XXXXXX) and takes them in
# others, whereas the Windows build's names here are 91 UTF-16 units, far inside NTFS's limit.
case $converter in
    *-emulated) ;;
    *)
        fresh_files
        long=$(printf '東%.0s' $(seq 100))
        {
            printf '計算対象,日付,内容,金額（円）,保有金融機関,大項目,中項目,メモ,振替\r\n'
            printf '1,2024/1/5,x,-1500,%sA,a,b,,0\r\n1,2024/1/6,y,-500,%sB,a,b,,0\r\n' "$long" "$long"
        } >"$work/long.csv"
        run --by-institution "$work/long.csv" "$work/files/家計簿.csv"
        check "long institution names" [ "$status" -eq 0 ]
        check "long institution names, a file each" [ "$(ls "$work/files" | wc -l)" -eq 2 ]
        ;;
esac

# On Windows another program may hold a file open as Excel holds the file it shows (reading and
# writing, sharing only reading): then the export is not read, and no output it holds is replaced.
# A file marked read-only is not replaced either. Each fails naming the file, with the advice for
# it, and leaves every file as it was.
if [ -n "$holder" ]; then
    hold() {  # FILE: the holder keeps it open until release
        coproc HOLDER { "$holder" "$1"; }
        local answer
        read -r answer <&"${HOLDER[0]}"
        [ "$answer" = held ]
    }
    release() {
        exec {HOLDER[1]}>&-
        wait "$HOLDER_PID"
    }
    files_state() { (cd "$work/files" && ls -A && cat -- *); }
    fresh_files
    cp "$fixtures/excel_cp932.csv" "$work/files/in.csv"
    for name in out.csv out_楽天カード.csv out_ゆうちょ銀行.csv out_楽天銀行.csv out.ofx; do
        echo "old $name" >"$work/files/$name"
    done
    files_state >"$work/before"
    # What is held, the option, the output, the message and what the advice says.
    while IFS='|' read -r held option output message advice; do
        check "$held held as Excel does" hold "$work/files/$held"
        run $option "$work/files/in.csv" "$work/files/$output"
        release
        check "$held held, $option: status" [ "$status" -eq 2 ]
        check "$held held, $option: message" stderr_advises \
            "tallyport-convert: $message \"$work/files/$held\"" "$advice"
        check "$held held, $option: nothing changed" cmp -s <(files_state) "$work/before"
    done <<EOF
in.csv||out.csv|Unable to open file|「$work/files/in.csv」はほかのプログラムが開いています.*閉じてから、もう一度選んで
out.csv||out.csv|Unable to create file|保存先の「$work/files/out.csv」はほかのプログラムが開いています.*閉じてから、もう一度保存
out_楽天銀行.csv|--by-institution|out.csv|Unable to create file|保存先の「$work/files/out_楽天銀行.csv」はほかのプログラム
out.ofx|--ofx|out.ofx|Unable to create file|保存先の「$work/files/out.ofx」はほかのプログラム
EOF
    # wine marks a file that nobody may write read-only.
    chmod a-w "$work/files/out_楽天銀行.csv"
    files_state >"$work/before"
    run --by-institution "$work/files/in.csv" "$work/files/out.csv"
    check "read-only piece: status" [ "$status" -eq 2 ]
    check "read-only piece: message" stderr_advises \
        "tallyport-convert: Unable to create file \"$work/files/out_楽天銀行.csv\"" "読み取り専用"
    check "read-only piece: nothing changed" cmp -s <(files_state) "$work/before"
    chmod u+w "$work/files/out_楽天銀行.csv"
fi

# Usage.
run
check "no arguments" [ "$status" -eq 64 -a -s "$work/stderr" ]
run a b c
check "three arguments" [ "$status" -eq 64 ]
run --help
check "help" [ "$status" -eq 0 ]
check "help text" grep -q "^Usage: tallyport-convert \[--by-institution | --ofx\] \[--\] INPUT OUTPUT" "$work/stdout"
run --version
check "version" [ "$status" -eq 0 -a "$(cat "$work/stdout")" = "tallyport $version" ]

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
