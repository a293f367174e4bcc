#!/bin/sh
# Copies for recipients against one stamp of the same document, whole processes, measured one
# after the other in the same run with the load average: 100 copies of a 10-page document in
# patch mode (one process, and -j 2) against the best of RUNS single stamps (aim: ≤ 50 ×).
# The document is the first 10 pages of pdfsamples-GeoTopo-komprimiert.pdf (pictures and
# text: every page is rendered under its marks). Not a test: figures depend on the machine.
# Usage: bench/cli/recipients.sh [BUILD_DIR] [RUNS]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-5}
vm=$build/vellumark
corpus=${VM_CORPUS_DIR:-$root/../shared/corpus}
src=$corpus/pdfsamples-GeoTopo-komprimiert.pdf
[ -x "$vm" ] || { echo "missing $vm"; exit 1; }
command -v qpdf >/dev/null || { echo "missing qpdf"; exit 1; }
[ -f "$src" ] || { echo "corpus file missing: $src"; exit 1; }

work=$(mktemp -d /tmp/vm-bench-recipients.XXXXXX)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
qpdf --empty --pages "$src" 1-10 -- "$work/ten.pdf"
{
    echo "name,email"
    i=1
    while [ $i -le 100 ]; do echo "Recipient $i,r$i@example.org"; i=$((i + 1)); done
} > "$work/list.csv"

now() { date +%s.%N; }
load() { cut -d' ' -f1 /proc/loadavg; }
marks="--all-pages --mode patch --text-x 40 --text-y 60"

best=""
i=0
while [ $i -lt "$runs" ]; do
    t0=$(now)
    "$vm" stamp "$work/ten.pdf" -o "$work/one.pdf" $marks --text "For Recipient 1 <r1@example.org>" -q --warning-exit-0
    t=$(echo "$(now) - $t0" | bc)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc)" = 1 ]; then best=$t; fi
    i=$((i + 1))
done
printf '%-40s %9s %9s %7s %6s\n' measurement seconds reference ratio load
printf '%-40s %9.3f %9s %7s %6s\n' "one stamp, 10 pages (best of $runs)" "$best" - - "$(load)"
for jobs in 1 2; do
    rm -rf "$work/out"
    t0=$(now)
    "$vm" stamp "$work/ten.pdf" --recipients "$work/list.csv" --output-dir "$work/out" -j $jobs $marks \
        --text "For {name} <{email}>" -q --warning-exit-0
    t=$(echo "$(now) - $t0" | bc)
    printf '%-40s %9.3f %9.3f %6.1fx %6s\n' "100 copies, -j $jobs (aim <= 50x)" "$t" "$best" "$(echo "$t / $best" | bc -l)" "$(load)"
done
