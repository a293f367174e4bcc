#!/bin/sh
# Open + save benchmark: the editing engine (whole process: read, open, save) next to
# `qpdf in.pdf out.pdf` on the same files in the same run, with each side's peak memory.
# Files: pdfsamples-GeoTopo-komprimiert.pdf and a concatenation of ten differently named
# copies of it. Usage: bench/pdfedit-writer/resave_bench.sh [build-folder] [runs]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
runs=${2:-5}
bench=$build/bench/pdfedit_resave_bench
corpus=$root/../shared/corpus
src=$corpus/pdfsamples-GeoTopo-komprimiert.pdf
[ -x "$bench" ] || { echo "build the target pdfedit_resave_bench first ($bench)"; exit 1; }
[ -f "$src" ] || { echo "corpus missing: $src"; exit 1; }

work=$(mktemp -d /tmp/resave-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
for i in 1 2 3 4 5 6 7 8 9 10; do cp "$src" "$work/copy$i.pdf"; done
qpdf --empty --pages "$work"/copy1.pdf "$work"/copy2.pdf "$work"/copy3.pdf "$work"/copy4.pdf \
  "$work"/copy5.pdf "$work"/copy6.pdf "$work"/copy7.pdf "$work"/copy8.pdf "$work"/copy9.pdf \
  "$work"/copy10.pdf -- "$work/ten.pdf"
cp "$src" "$work/one.pdf"

# best wall time (ms) and peak resident memory (kB) of a command over $runs runs
measure() {
  best_ms=""; peak_kb=0
  n=0
  while [ $n -lt "$runs" ]; do
    /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt" || {
      # qpdf exits 3 on warnings; anything else is a failure
      code=$?; [ $code -eq 3 ] || { cat "$work/err.txt"; exit 1; }; }
    read -r secs kb <"$work/time.txt"
    ms=$(awk -v s="$secs" 'BEGIN{printf "%.0f", s*1000}')
    if [ -z "$best_ms" ] || [ "$ms" -lt "$best_ms" ]; then best_ms=$ms; fi
    [ "$kb" -gt "$peak_kb" ] && peak_kb=$kb
    n=$((n + 1))
  done
}

printf "%-5s %10s %10s %14s %10s %12s %7s\n" file bytes engine_ms engine_peakMB qpdf_ms qpdf_peakMB ratio
for f in one ten; do
  in=$work/$f.pdf
  measure "$bench" "$in" "$work/$f.engine.pdf"; e_ms=$best_ms; e_kb=$peak_kb
  measure qpdf "$in" "$work/$f.qpdf.pdf"; q_ms=$best_ms; q_kb=$peak_kb
  awk -v f="$f" -v b="$(stat -c %s "$in")" -v e="$e_ms" -v ek="$e_kb" -v q="$q_ms" -v qk="$q_kb" 'BEGIN{
    printf "%-5s %10d %10d %14.1f %10d %12.1f %7.2f\n", f, b, e, ek/1024, q, qk/1024, (q > 0 ? e/q : 0) }'
  qpdf --check "$work/$f.engine.pdf" >/dev/null 2>&1 && echo "  saved file passes qpdf --check" || echo "  saved file: qpdf --check exit $?"
done
echo "(best of $runs runs; wall time of the whole process; ratio = engine / qpdf)"
