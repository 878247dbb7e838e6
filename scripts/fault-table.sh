#!/usr/bin/env bash
# The fault table of README.md, made from the fault log the tests write (tests/support/fault_log.h):
# every fault a test tried, the sound answer, how many times it was tried and how many times the
# module answered soundly, summed over all test programs.
#   bash scripts/fault-table.sh                 runs CTest on BUILD_DIR (default build) with the
#                                               log on and writes the table into README.md
#   bash scripts/fault-table.sh --update LOG    writes the table of an existing log into README.md
#   bash scripts/fault-table.sh --check LOG     prints the table; fails when a fault was answered
#                                               unsoundly or nothing was logged, and says when
#                                               README.md shows other figures
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
readme="$root/README.md"
begin='<!-- fault-table:begin -->'
end='<!-- fault-table:end -->'

mode=update
log=
case "${1:-}" in
--check | --update)
    mode=${1#--}
    log=${2:?"$1 needs the fault log"}
    ;;
"")
    build_dir="${BUILD_DIR:-build}"
    [[ $build_dir == /* ]] || build_dir="$root/$build_dir"
    log="$build_dir/fault-log.tsv"
    rm -f "$log"
    PANEFILL_FAULT_LOG="$log" ctest --test-dir "$build_dir" -j"${JOBS:-$(nproc)}" >/dev/null
    ;;
*)
    sed -n '2,12p' "$0" >&2
    exit 2
    ;;
esac
[[ -s $log ]] || { echo "fault log $log is empty: no test logged a fault" >&2; exit 1; }

table() {
    echo '| Fault tried | Sound answer | Tries | Sound |'
    echo '|---|---|--:|--:|'
    awk -F'\t' '{ key = $1 "\t" $2; tries[key] += $3; sound[key] += $4 }
        END { for (k in tries) { split(k, f, "\t"); printf "| %s | %s | %d | %d |\n", f[1], f[2], tries[k], sound[k] } }' \
        "$log" | LC_ALL=C sort
}

current=$(table)
if [[ $mode == check ]]; then
    echo "$current"
    unsound=$(awk -F'|' 'NR > 2 && $4 + 0 != $5 + 0' <<<"$current")
    if [[ -n $unsound ]]; then
        printf 'faults answered unsoundly:\n%s\n' "$unsound" >&2
        exit 1
    fi
    shown=$(sed -n "/^$begin\$/,/^$end\$/p" "$readme" | sed '1d;$d')
    [[ $shown == "$current" ]] ||
        echo "note: README.md shows other figures; bash scripts/fault-table.sh brings them up to date"
    exit 0
fi

grep -qx "$begin" "$readme" || { echo "README.md has no $begin line" >&2; exit 1; }
awk -v begin="$begin" -v end="$end" -v table="$current" '
    $0 == begin { print; print table; skipping = 1; next }
    $0 == end { skipping = 0 }
    !skipping { print }' "$readme" >"$readme.new"
mv "$readme.new" "$readme"
echo "README.md: fault table of $(wc -l <"$log") log lines"
