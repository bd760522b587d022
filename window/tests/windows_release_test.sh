#!/usr/bin/env bash
# Uses the Windows release as a person would, under wine on a virtual X server: unzips it, starts
# tallyport.exe from the unzipped folder, presses the button (it has the keyboard focus), types
# a Japanese-named CP932 export's path into Qt's open dialog, types a new name over the proposed
# one in the save dialog, and compares the saved file byte for byte with the expected
# conversion. Then a file that is not an export (the warning box) and a bad amount (the failure
# report, answered OK) must each leave the window running. With SCREENSHOTS=FOLDER it saves a
# picture of the screen at every step.
# Usage: windows_release_test.sh ZIP FIXTURE_FOLDER
# wine's prefix is WINEPREFIX's, set up (wineboot --init) by the caller.
set -euo pipefail
[ -n "${TRACE:-}" ] && set -x

if [ "${1:-}" != "--inside-x-server" ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" --inside-x-server "$@"
fi
zip=$(realpath "$2")
fixtures=$(realpath "$3")
screenshots=${SCREENSHOTS:-}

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
    echo "windows_release_test: $*" >&2
    exit 1
}

# wine names the Unix root Z:.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

shot() {  # NAME: the whole screen, and the main window alone
    if [ -n "$screenshots" ] && command -v import >/dev/null; then
        mkdir -p "$screenshots"
        import -window root "$screenshots/$1.png"
        import -window "$main" "$screenshots/$1-window.png"
    fi
}

visible_windows() { xdotool search --onlyvisible --name '.' 2>/dev/null | sort; }

# Prints the one visible window that is none of the windows given, once it has stayed for a few
# polls: wine shows and hides short-lived windows of its own while a dialog opens or closes.
wait_for_new_window() {
    local window seen= times=0
    for _ in $(seq 600); do
        window=$(comm -23 <(visible_windows) <(printf '%s\n' "$@" | sort) | head -n 1)
        if [ -n "$window" ] && [ "$window" = "$seen" ]; then
            times=$((times + 1))
        else
            seen=$window
            times=0
        fi
        if [ -n "$seen" ] && [ "$times" -ge 3 ]; then
            echo "$seen"
            return 0
        fi
        sleep 0.1
    done
    fail "no new window appeared"
}

is_visible() { visible_windows | grep -qx "$1"; }


# Without a window manager, keys go to the window under the pointer.
# A window that has just closed is no longer there to point at; accept() then sees it gone.
point_at() { xdotool mousemove --window "$1" 20 20 2>/dev/null || true; }

# Presses Return in a dialog until it closes: the first Return may only close the file name's
# completion list, and under wine a dialog takes a second or two to act on it.
accept() {
    for _ in 1 2 3; do
        point_at "$1"
        xdotool key Return
        for _ in $(seq 60); do
            is_visible "$1" || return 0
            sleep 0.1
        done
    done
    fail "window $1 did not take Return"
}

# Types text into the window under the pointer. Text outside ASCII goes through the clipboard,
# which wine hands to Windows programs, since typed keys can carry only what the keyboard has.
type_text() {
    printf '%s' "$1" | xclip -selection clipboard -i 2>/dev/null
    sleep 0.3
    xdotool key --clearmodifiers ctrl+a ctrl+v
}

unzip -q "$zip" -d "$work/release"
program=$(find "$work/release" -name tallyport.exe | head -n 1)
[ -n "$program" ] || fail "the release holds no tallyport.exe"

mkdir "$work/家計簿"
input="$work/家計簿/収入・支出詳細_2024年.csv"
output="$work/家計簿/変換済み.csv"
cp "$fixtures/export.csv" "$input"
# Converts line by line, but ends in a line of four fields instead of an export's nine or ten.
printf 'date,memo,note,amount\r\n2024/01/05,x,y,"-1500"\r\n' >"$work/not-an-export.csv"
printf '"h"\r\n"1","2024/01/05","x","千円","y","z","w","v","0"\r\n' |
    iconv -f UTF-8 -t CP932 >"$work/bad-amount.csv"

# Qt's windows platform under wine draws typed text only with the FreeType font engine.
WINEQT_QPA_PLATFORM=windows:fontengine=freetype wine "$program" >"$work/wine.log" 2>&1 &
program_pid=$!
main=
for _ in $(seq 300); do
    main=$(xdotool search --onlyvisible --name '^tallyport$' 2>/dev/null | head -n 1 || true)
    [ -n "$main" ] && break
    sleep 0.2
done
[ -n "$main" ] || fail "the window did not appear"
sleep 1
shot 1-window

# Opens INPUT through the button; answer is then the window that answers (the save dialog or a
# box). Runs in this shell, not a subshell, so that a failure ends the test at once.
convert_one() {
    point_at "$main"
    xdotool key space
    local dialog
    dialog=$(wait_for_new_window "$main")
    sleep 0.5
    point_at "$dialog"
    type_text "$(windows_path "$1")"
    shot "2-open-dialog-$(basename "$1" .csv)"
    accept "$dialog"
    answer=$(wait_for_new_window "$main")
}

convert_one "$input"
save_dialog=$answer
sleep 0.5
point_at "$save_dialog"
type_text "$(windows_path "$output")"
shot 3-save-dialog
accept "$save_dialog"
for _ in $(seq 300); do
    cmp -s "$output" "$fixtures/expected.csv" 2>/dev/null && break
    sleep 0.1
done
cmp "$output" "$fixtures/expected.csv" || fail "the saved file differs from the expected conversion"
sleep 1
shot 4-saved
echo "windows_release_test: a Japanese-named CP932 export saved as the expected bytes"

for case in not-an-export bad-amount; do
    convert_one "$work/$case.csv"
    box=$answer
    sleep 1
    shot "5-$case"
    accept "$box"
    sleep 0.5
    kill -0 "$program_pid" 2>/dev/null || fail "tallyport ended after $case"
    visible_windows | grep -qx "$main" || fail "the window is gone after $case"
    echo "windows_release_test: $case answered by a box, the window carries on"
done
[ "$(ls "$work/家計簿")" = "$(printf '%s\n' "$(basename "$input")" "$(basename "$output")" | sort)" ] ||
    fail "files other than the saved one appeared"
