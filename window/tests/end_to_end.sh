#!/usr/bin/env bash
# Uses the real tallyport on a virtual X server the way a person would: click the button, type
# the export's path into the open dialog, accept the proposed name in the save dialog, agree to
# replace the file, and compare what was written byte for byte. Then starts it as a desktop's
# "Open with" does, with files on its command line: a line that does not convert, whose failure
# report Escape dismisses, and an export, which goes straight to the save dialog.
# Usage: end_to_end.sh PROGRAM FIXTURE_FOLDER
set -euo pipefail

if [ "${1:-}" != "--inside-x-server" ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" --inside-x-server "$@"
fi
program=$2
fixtures=$3

work=$(mktemp -d)
program_pid=
finish() {
    if [ -n "$program_pid" ]; then
        kill "$program_pid" 2>/dev/null || true
        wait "$program_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap finish EXIT

fail() {
    echo "end_to_end: $*" >&2
    exit 1
}

# Prints the focused window once it is none of the windows given and has a title.
wait_for_focus_on_new_window() {
    local focused
    for _ in $(seq 300); do
        focused=$(xdotool getwindowfocus 2>/dev/null || true)
        if [ -n "$focused" ] && [[ " $* " != *" $focused "* ]] &&
            [ -n "$(xdotool getwindowname "$focused" 2>/dev/null || true)" ]; then
            echo "$focused"
            return 0
        fi
        sleep 0.1
    done
    fail "no new window took the focus"
}

cp "$fixtures/export.csv" "$work/export.csv"
mkdir -m 700 "$work/runtime"
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb

"$program" &
program_pid=$!
main=$(xdotool search --sync --onlyvisible --name '^tallyport$' | head -n 1)
[ -n "$main" ] || fail "the window did not appear"

# The button sits at 92,136 and is 136 x 25 pixels.
xdotool mousemove --window "$main" 160 148 click 1
open_dialog=$(wait_for_focus_on_new_window "$main")
echo "open dialog: $(xdotool getwindowname "$open_dialog")"
xdotool type --delay 30 "$work/export.csv"
xdotool key Return

save_dialog=$(wait_for_focus_on_new_window "$main" "$open_dialog")
echo "save dialog: $(xdotool getwindowname "$save_dialog")"
# The dialog proposes the export's own path; take it.
xdotool key Return

question=$(wait_for_focus_on_new_window "$main" "$open_dialog" "$save_dialog")
echo "question: $(xdotool getwindowname "$question")"
# Y answers "yes" (はい(Y)) to replacing the file.
xdotool key y

for _ in $(seq 300); do
    cmp -s "$work/export.csv" "$fixtures/expected.csv" && break
    sleep 0.1
done
cmp "$work/export.csv" "$fixtures/expected.csv" || fail "the saved file differs from the expected conversion"
kill -0 "$program_pid" || fail "tallyport ended after saving"
echo "end_to_end: the saved file is the expected conversion"
kill "$program_pid"
wait "$program_pid" 2>/dev/null || true
program_pid=

# Files on the command line, named relative to the folder it starts in.
cp "$fixtures/export.csv" "$work/again.csv"
head -n 1 "$fixtures/export.csv" >"$work/short.csv"
printf 'a,b,c\r\n' >>"$work/short.csv"
(cd "$work" && exec "$program" short.csv again.csv) &
program_pid=$!
main=$(xdotool search --sync --onlyvisible --name '^tallyport$' | head -n 1)
[ -n "$main" ] || fail "the window did not appear with files to open"
report=$(wait_for_focus_on_new_window "$main")
echo "failure report: $(xdotool getwindowname "$report")"
# Escape dismisses the report as OK does; only Cancel would end the program.
xdotool key Escape
save_dialog=$(wait_for_focus_on_new_window "$main" "$report")
echo "save dialog for the second file: $(xdotool getwindowname "$save_dialog")"
kill -0 "$program_pid" || fail "tallyport ended after Escape in the failure report"
xdotool key Return
question=$(wait_for_focus_on_new_window "$main" "$report" "$save_dialog")
xdotool key y
for _ in $(seq 300); do
    cmp -s "$work/again.csv" "$fixtures/expected.csv" && break
    sleep 0.1
done
cmp "$work/again.csv" "$fixtures/expected.csv" || fail "the file given on the command line was not converted"
kill -0 "$program_pid" || fail "tallyport ended after saving a file given on the command line"
echo "end_to_end: files given on the command line were opened one after another"
