#!/bin/sh
# Keeping one page of a long document: `vellumark stamp --page 1 --keep 1` against
# `qpdf --empty --pages IN 1 --`, whole process, at several page counts (copies of one file
# joined by qpdf), with output sizes. Not a test: figures depend on the machine's load.
# Usage: keep_one_bench.sh VELLUMARK_BINARY SOURCE.pdf [PAGE_COUNTS...]
set -eu
bin=$1
src=$2
shift 2
counts=${*:-"117 500 2000"}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
pages=$(qpdf --show-npages "$src")
echo "load: $(uptime)"
printf '%8s %10s %10s %7s %12s %12s\n' pages vellumark_s qpdf_s ratio vellumark_B qpdf_B
for want in $counts; do
    in="$tmp/in_$want.pdf"
    copies=$(( (want + pages - 1) / pages ))
    set --
    i=0
    while [ $i -lt $copies ]; do set -- "$@" "$src"; i=$((i + 1)); done
    qpdf --empty --pages "$@" -- "$tmp/joined.pdf"
    qpdf --empty --pages "$tmp/joined.pdf" "1-$want" -- "$in"
    t0=$(date +%s.%N)
    QT_QPA_PLATFORM=offscreen "$bin" stamp "$in" --page 1 --keep 1 --no-image -o "$tmp/vm.pdf" >/dev/null
    t1=$(date +%s.%N)
    qpdf --empty --pages "$in" 1 -- "$tmp/q.pdf"
    t2=$(date +%s.%N)
    awk -v a="$t0" -v b="$t1" -v c="$t2" -v n="$want" -v s1="$(stat -c %s "$tmp/vm.pdf")" -v s2="$(stat -c %s "$tmp/q.pdf")" \
        'BEGIN { printf "%8d %10.2f %10.2f %7.2f %12d %12d\n", n, b - a, c - b, (b - a) / (c - b), s1, s2 }'
done
