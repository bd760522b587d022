#!/usr/bin/env bash
# Times tallyport-convert (the plain save, to standard output, by institution, as OFX
# statements, and as a QIF file, alone and keeping a record of the transactions saved) against three references on the same generated export, in one run:
# dd copying the file (only moving the bytes), dd copying it with conv=fsync (the durable floor:
# the bytes moved and flushed to disk), and mawk doing the same conversion with a naive comma
# split. Reports median wall time, throughput, peak memory and median system time of each, and
# every ratio, and the OFX save's time against the plain save's. The tools take turns run after
# run, each writing over its own last output.
# Usage: bench/run_benchmark.sh [BUILD_DIR] [SIZES...]   (sizes in bytes; default 100 KB,
# 100 MB and 1 GB). Needs mawk and GNU time (Debian packages mawk and time).
set -euo pipefail

build=${1:-build}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(100000 100000000 1000000000)
converter=$(realpath "$build/tallyport-convert")
generator=$(realpath "$build/generate_export")
stream_convert=$(realpath "$build/stream_convert")
work=$(mktemp -d "${TMPDIR:-/tmp}/tallyport-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

mawk_program='
NR == 1 { print $0 ",\"Income\",\"Outgo\""; next }
{
    amount = substr($4, 2, length($4) - 2) + 0
    if (amount > 0) print $0 ",\"" amount "\",\"\""
    else print $0 ",\"\",\"" (-amount) "\""
}'

# Each tool runs under GNU time, which records its peak RSS and system time; the wall time is
# taken around it.
run_tool() {
    local tool=$1 input=$2 output=$3
    local time=(/usr/bin/time -f '%M %S' -o "$work/rss")
    case $tool in
        dd) "${time[@]}" dd if="$input" of="$output" bs=64k status=none ;;
        dd-fsync) "${time[@]}" dd if="$input" of="$output" bs=1M conv=fsync status=none ;;
        mawk) "${time[@]}" env LC_ALL=C mawk -v FS=, -v 'RS=\r\n|\n|\r' -v 'ORS=\r\n' \
            "$mawk_program" "$input" >"$output" ;;
        # The saved file is flushed to disk before it replaces anything: that is the safe save.
        tallyport) "${time[@]}" "$converter" "$input" "$output" ;;
        # The same conversion written to standard output, unflushed like the references.
        tallyport-) "${time[@]}" "$converter" "$input" - >"$output" ;;
        # The same save dealt into one file per institution (seven in the generated export).
        tallyport-split) "${time[@]}" "$converter" --by-institution "$input" "$output" >/dev/null ;;
        # The export's statements saved as one OFX file, each institution's spooled aside first.
        ofx) "${time[@]}" "$converter" --ofx "$input" "$output" ;;
        # What an OFX save moves without converting anything: the OFX file of this export written
        # to a spool in the temporary folder, read back and written over the last output, flushed.
        ofx-io) "${time[@]}" sh -c 'dd if="$1" of="$2" bs=1M status=none &&
            dd if="$2" of="$3" bs=1M conv=fsync status=none && rm "$2"' \
            sh "$work/statements.ofx" "$work/spool" "$output" ;;
        # The export as one QIF file, each institution's records spooled aside first.
        qif) "${time[@]}" "$converter" --qif "$input" "$output" ;;
        # The same keeping a record of what it saved, begun anew each run: every transaction is
        # new, and the record holds every identity.
        qif-record) rm -f "$work/record"
            "${time[@]}" "$converter" --skip-saved "$work/record" --qif "$input" "$output" 2>/dev/null ;;
        # The conversion alone: the streaming engine's text thrown away as it comes.
        engine) "${time[@]}" "$stream_convert" "$input" >/dev/null ;;
    esac
}

# Prints "MICROSECONDS KILOBYTES SYSTEM_SECONDS" for one run. Each tool writes over its own
# output of the run before, as a user saving again does: how much the kernel works for a write
# depends on what the file system has to free and find, so every tool meets the same state.
measure() {
    sync
    local start end
    start=$(date +%s%N)
    run_tool "$@"
    end=$(date +%s%N)
    echo "$(((end - start) / 1000)) $(cat "$work/rss")"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

tools=(dd dd-fsync mawk tallyport tallyport- tallyport-split ofx ofx-io qif qif-record engine)
# time/dd and time/dd-fsync: how many times the copy's time; mawk/time: how many times mawk's speed.
# system_s: the median system time, which shows when the disk's state rather than the tool made
# a time what it is.
printf '%-10s %-15s %12s %10s %12s %9s %10s %14s %10s\n' size tool median_ms MB/s peak_RSS_MB \
    system_s time/dd time/dd-fsync mawk/time
for size in "${sizes[@]}"; do
    input="$work/export-$size.csv"
    "$generator" 42 "$size" "$input"
    bytes=$(stat -c %s "$input")
    runs=5
    [ "$bytes" -lt 10000000 ] && runs=21
    cat "$input" >/dev/null  # into the page cache, as a just-downloaded file would be
    "$converter" --ofx "$input" "$work/statements.ofx"
    declare -A time_us rss_kb sys_s
    for tool in "${tools[@]}"; do
        : >"$work/times-$tool"
        : >"$work/rsses-$tool"
        : >"$work/systems-$tool"
    done
    # The tools take turns, run after run, so that a slow spell of the disk falls on all of them.
    for ((i = 0; i < runs; i++)); do
        for tool in "${tools[@]}"; do
            read -r us kb sys < <(measure "$tool" "$input" "$work/out-$tool.csv")
            echo "$us" >>"$work/times-$tool"
            echo "$kb" >>"$work/rsses-$tool"
            echo "$sys" >>"$work/systems-$tool"
        done
    done
    for tool in "${tools[@]}"; do
        time_us[$tool]=$(median <"$work/times-$tool")
        rss_kb[$tool]=$(sort -n "$work/rsses-$tool" | tail -1)
        sys_s[$tool]=$(median <"$work/systems-$tool")
    done
    # The conversion must agree with mawk on this file (it has no quoted commas in amounts).
    run_tool tallyport "$input" "$work/ours.csv"
    run_tool mawk "$input" "$work/theirs.csv"
    cmp -s "$work/ours.csv" "$work/theirs.csv" || echo "warning: outputs differ at size $size"
    "$stream_convert" "$input" >"$work/engine.csv"
    cmp -s "$work/ours.csv" "$work/engine.csv" || echo "warning: the engine differs at size $size"
    rm -f "$work/ours.csv" "$work/theirs.csv" "$work/engine.csv" "$work"/out-*.csv
    for tool in "${tools[@]}"; do
        awk -v size="$bytes" -v tool="$tool" -v us="${time_us[$tool]}" -v kb="${rss_kb[$tool]}" \
            -v sys="${sys_s[$tool]}" -v dd="${time_us[dd]}" -v fsync="${time_us[dd-fsync]}" \
            -v mawk="${time_us[mawk]}" \
            'BEGIN { printf "%-10d %-15s %12.1f %10.1f %12.1f %9.2f %10.2f %14.2f %10.2f\n", size,
                tool, us / 1000, size / us, kb / 1024, sys, us / dd, us / fsync, mawk / us }'
    done
    awk -v ofx="${time_us[ofx]}" -v io="${time_us[ofx-io]}" -v plain="${time_us[tallyport]}" \
        'BEGIN { printf "ofx/tallyport: %.2f (its spool and durable write alone, ofx-io/tallyport: %.2f)\n",
                 ofx / plain, io / plain }'
    awk -v qif="${time_us[qif]}" -v record="${time_us[qif-record]}" -v plain="${time_us[tallyport]}" \
        'BEGIN { printf "qif/tallyport: %.2f, qif-record/tallyport: %.2f\n", qif / plain, record / plain }'
    rm -f "$input" "$work/statements.ofx"
    unset time_us rss_kb sys_s
done
