#!/bin/sh
# Merge benchmark: the merge engine (whole process: read, copy, rewrite, write) next to
# `qpdf --empty --pages A B --` and `pdfunite A B` on the same inputs in the same run, with
# each side's best wall time, peak memory and output size.
# Inputs: GeoTopo + GeoTopo; the three largest classic-table corpus files; a file of ten
# GeoTopo copies (made with qpdf, saved with classic tables) merged with itself.
# Then the command `vellumark merge` (the whole tool: reading, the editing engine's repaired
# copy for inputs the merge engine cannot read, writing through the output-file helper) on
# GeoTopo + GeoTopo and on two pairs that need the repaired copy: GeoTopo saved with object
# streams and a cross-reference stream (by qpdf), twice; the two largest corpus files kept in
# cross-reference streams.
# Usage: bench/merge/merge_bench.sh [build-folder] [runs]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
runs=${2:-3}
bench=$build/bench/merge_bench
tool=$build/vellumark
corpus=$root/../shared/corpus
geo=$corpus/pdfsamples-GeoTopo-komprimiert.pdf
[ -x "$bench" ] || { echo "build the target merge_bench first ($bench)"; exit 1; }
[ -x "$tool" ] || { echo "build the target vellumark first ($tool)"; exit 1; }
[ -f "$geo" ] || { echo "corpus missing: $geo"; exit 1; }

work=$(mktemp -d /tmp/merge-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$geo" "$work/geo.pdf"
cp "$corpus/pypdf-Seige_of_Vicksburg_Sample_OCR.pdf" "$work/seige.pdf"
cp "$corpus/pypdf-indirect-rotation.pdf" "$work/rotation.pdf"
for i in 1 2 3 4 5 6 7 8 9 10; do cp "$geo" "$work/copy$i.pdf"; done
qpdf --empty --object-streams=disable --pages "$work"/copy1.pdf "$work"/copy2.pdf "$work"/copy3.pdf \
  "$work"/copy4.pdf "$work"/copy5.pdf "$work"/copy6.pdf "$work"/copy7.pdf "$work"/copy8.pdf \
  "$work"/copy9.pdf "$work"/copy10.pdf -- "$work/ten.pdf"
qpdf --object-streams=generate "$geo" "$work/geo-objstm.pdf"
cp "$corpus/pdfsamples-pdflatex-image.pdf" "$work/latex-image.pdf"
cp "$corpus/pdfjs-page_with_number_and_link.pdf" "$work/link.pdf"

# best wall time (ms) and peak resident memory (kB) of a command over $runs runs
measure() {
  best_ms=""; peak_kb=0
  n=0
  while [ $n -lt "$runs" ]; do
    /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt" || {
      code=$?; [ $code -eq 3 ] || { cat "$work/err.txt"; exit 1; }; }  # qpdf: 3 = warnings
    read -r secs kb <"$work/time.txt"
    ms=$(awk -v s="$secs" 'BEGIN{printf "%.0f", s*1000}')
    if [ -z "$best_ms" ] || [ "$ms" -lt "$best_ms" ]; then best_ms=$ms; fi
    [ "$kb" -gt "$peak_kb" ] && peak_kb=$kb
    n=$((n + 1))
  done
}

echo "load: $(uptime)"
printf "%-14s %9s | %8s %8s %9s | %8s %8s %9s | %8s %8s %9s | %6s %6s %7s\n" \
  inputs in_kB eng_ms eng_MB eng_kB qpdf_ms qpdf_MB qpdf_kB unite_ms unite_MB unite_kB e/q e/u out/in
run_case() {
  label=$1; shift
  insize=0; for f in "$@"; do insize=$((insize + $(stat -c %s "$f"))); done
  if [ "$mode" = tool ]; then
    measure "$tool" merge "$@" -o "$work/$label.engine.pdf"
  else
    measure "$bench" "$work/$label.engine.pdf" "$@"
  fi
  e_ms=$best_ms; e_kb=$peak_kb
  measure qpdf --empty --pages "$@" -- "$work/$label.qpdf.pdf"; q_ms=$best_ms; q_kb=$peak_kb
  measure pdfunite "$@" "$work/$label.unite.pdf"; u_ms=$best_ms; u_kb=$peak_kb
  e_out=$(stat -c %s "$work/$label.engine.pdf"); q_out=$(stat -c %s "$work/$label.qpdf.pdf")
  u_out=$(stat -c %s "$work/$label.unite.pdf")
  awk -v l="$label" -v i="$insize" -v em="$e_ms" -v ek="$e_kb" -v eo="$e_out" -v qm="$q_ms" -v qk="$q_kb" \
      -v qo="$q_out" -v um="$u_ms" -v uk="$u_kb" -v uo="$u_out" 'BEGIN{
    printf "%-14s %9d | %8d %8.1f %9d | %8d %8.1f %9d | %8d %8.1f %9d | %6.2f %6.2f %7.2f\n", l, i/1024,
      em, ek/1024, eo/1024, qm, qk/1024, qo/1024, um, uk/1024, uo/1024,
      (qm > 0 ? em/qm : 0), (um > 0 ? em/um : 0), eo/i }'
  qpdf --check "$work/$label.engine.pdf" >/dev/null 2>&1 && echo "  merged file passes qpdf --check" \
    || echo "  merged file: qpdf --check exit $?"
}
mode=engine
run_case geo+geo "$work/geo.pdf" "$work/geo.pdf"
run_case largest3 "$work/geo.pdf" "$work/seige.pdf" "$work/rotation.pdf"
run_case ten+ten "$work/ten.pdf" "$work/ten.pdf"
echo "vellumark merge (eng_* columns = the command):"
mode=tool
run_case geo+geo "$work/geo.pdf" "$work/geo.pdf"
run_case objstm+objstm "$work/geo-objstm.pdf" "$work/geo-objstm.pdf"
run_case xrefstm-pair "$work/latex-image.pdf" "$work/link.pdf"
echo "(best of $runs runs; wall time and peak memory of the whole process; e/q, e/u = engine time over"
echo " qpdf's and pdfunite's; out/in = engine output over the sum of the inputs; figures are noisy"
echo " on a shared machine)"
