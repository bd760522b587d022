#!/usr/bin/env bash
# Times tallyport-convert against two references on the same generated export, in one run:
# dd copying the file (only moving the bytes) and mawk doing the same conversion with a naive
# comma split. Reports median wall time, throughput and peak memory of each, and the ratios.
# Usage: bench/run_benchmark.sh [BUILD_DIR] [SIZES...]   (sizes in bytes; default 100 KB,
# 100 MB and 1 GB). Needs mawk and GNU time (Debian packages mawk and time).
set -euo pipefail

build=${1:-build}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(100000 100000000 1000000000)
converter=$(realpath "$build/tallyport-convert")
generator=$(realpath "$build/generate_export")
work=$(mktemp -d "${TMPDIR:-/tmp}/tallyport-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

mawk_program='
NR == 1 { print $0 ",\"Income\",\"Outgo\""; next }
{
    amount = substr($4, 2, length($4) - 2) + 0
    if (amount > 0) print $0 ",\"" amount "\",\"\""
    else print $0 ",\"\",\"" (-amount) "\""
}'

run_tallyport() { "$converter" "$1" "$2"; }
run_dd() { dd if="$1" of="$2" bs=64k status=none; }
run_mawk() {
    LC_ALL=C mawk -v FS=, -v 'RS=\r\n|\n|\r' -v 'ORS=\r\n' "$mawk_program" "$1" >"$2"
}

# Prints "SECONDS KILOBYTES" for one run: wall time from the clock, peak RSS from GNU time.
measure() {
    local tool=$1 input=$2 output=$3
    rm -f "$output"
    sync
    local start end
    start=$(date +%s%N)
    /usr/bin/time -f '%M' -o "$work/rss" bash -c "$(declare -f "run_$tool"); \
        converter='$converter'; mawk_program='$mawk_program'; run_$tool '$input' '$output'"
    end=$(date +%s%N)
    echo "$(( (end - start) / 1000 )) $(cat "$work/rss")"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%-10s %-9s %12s %10s %12s %10s %10s\n' size tool median_ms MB/s peak_RSS_MB time/dd time/mawk
for size in "${sizes[@]}"; do
    input="$work/export-$size.csv"
    "$generator" 42 "$size" "$input"
    bytes=$(stat -c %s "$input")
    runs=5
    [ "$bytes" -lt 10000000 ] && runs=21
    [ "$bytes" -gt 500000000 ] && runs=3
    cat "$input" >/dev/null  # into the page cache, as a just-downloaded file would be
    declare -A time_us rss_kb
    for tool in dd mawk tallyport; do
        : >"$work/times"
        : >"$work/rsses"
        for ((i = 0; i < runs; i++)); do
            read -r us kb < <(measure "$tool" "$input" "$work/out.csv")
            echo "$us" >>"$work/times"
            echo "$kb" >>"$work/rsses"
        done
        time_us[$tool]=$(median <"$work/times")
        rss_kb[$tool]=$(sort -n "$work/rsses" | tail -1)
    done
    # The conversion must agree with mawk on this file (it has no quoted commas in amounts).
    run_tallyport "$input" "$work/ours.csv"
    run_mawk "$input" "$work/theirs.csv"
    cmp -s "$work/ours.csv" "$work/theirs.csv" || echo "warning: outputs differ at size $size"
    rm -f "$work/ours.csv" "$work/theirs.csv" "$work/out.csv"
    for tool in dd mawk tallyport; do
        awk -v size="$bytes" -v tool="$tool" -v us="${time_us[$tool]}" -v kb="${rss_kb[$tool]}" \
            -v dd="${time_us[dd]}" -v mawk="${time_us[mawk]}" 'BEGIN {
                printf "%-10d %-9s %12.1f %10.1f %12.1f %10.2f %10.2f\n", size, tool, us / 1000,
                    size / us, kb / 1024, us / dd, us / mawk }'
    done
    rm -f "$input"
    unset time_us rss_kb
done
