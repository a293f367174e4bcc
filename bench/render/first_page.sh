#!/bin/sh
# Opening a 2,000-page document in the window: how soon page 1 shows and how long until the strip
# is full, next to what showing page 1 alone costs (bench_render_loop rendering page 1 only, and
# a bare QtPdf load + page 1 in the same process as the window) and, when a build of the
# previous open command is given, next to that command. Each figure is printed with the load
# average when it was taken (the machine may be shared: compare the ratios of one run).
# Input: pdfsamples-GeoTopo-komprimiert.pdf joined by qpdf to 2,000 pages.
# Usage: bench/render/first_page.sh [BUILD_DIR] [OLD_BENCH_RENDER] [ROUNDS]
#   BUILD_DIR configured with -DVM_BENCH=ON, targets bench_render and bench_render_loop built;
#   OLD_BENCH_RENDER: a bench_render built from an earlier commit (optional).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
old=${2:-}
rounds=${3:-1}
corpus=${VM_CORPUS_DIR:-$root/../shared/corpus}
src=$corpus/pdfsamples-GeoTopo-komprimiert.pdf
for tool in "$build/bench/bench_render" "$build/bench/bench_render_loop"; do
    [ -x "$tool" ] || { echo "missing $tool (configure with -DVM_BENCH=ON and build it)"; exit 1; }
done
command -v qpdf >/dev/null || { echo "missing qpdf"; exit 1; }

work=$(mktemp -d /tmp/vm-first-page.XXXXXX)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
. "$(dirname "$0")/../join_geotopo.sh"
join_geotopo "$src" "$work"
qpdf --empty --pages "$work/joined.pdf" 1-2000 -- "$work/geo2000.pdf"
rm "$work/joined.pdf"
in=$work/geo2000.pdf

load() { awk '{ print $1 }' /proc/loadavg; }

# The reference process: open + page 1 at 96 PPI, best of 5 wall times in milliseconds.
best=""
k=0
while [ $k -lt 5 ]; do
    t0=$(date +%s%N)
    "$build/bench/bench_render_loop" "$in" 96 1 >/dev/null 2>&1
    t1=$(date +%s%N)
    ms=$(( (t1 - t0) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
    k=$((k + 1))
done
echo "bench_render_loop, open + page 1 (process):  ${best} ms   load $(load)"

echo "--- open command now (load $(load))"
"$build/bench/bench_render" "$in" "$rounds" 2>/dev/null | tee "$work/new.txt"
echo "load $(load)"
if [ -n "$old" ]; then
    echo "--- open command before (load $(load))"
    "$old" "$in" "$rounds" 2>/dev/null | tee "$work/old.txt"
    echo "load $(load)"
    awk '/open command, strip full:/ { n = $5 } END { print n }' "$work/new.txt" > "$work/n"
    awk '/^open command:/ { sub(/.*\(/, ""); sub(/ ms\)/, ""); print }' "$work/old.txt" > "$work/o"
    awk -v n="$(cat "$work/n")" -v o="$(cat "$work/o")" \
        'BEGIN { printf "whole open now / before: %.0f ms / %.0f ms = %.2f\n", n, o, n / o }'
fi
awk -v b="$best" '/first page shown:/ { printf "first page / bench_render_loop page 1: %.0f ms / %.0f ms = %.2f\n", $4, b, $4 / b }' "$work/new.txt"
echo "uptime: $(uptime)"
