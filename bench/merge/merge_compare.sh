#!/bin/sh
# Before/after comparison of the merge: two builds' `vellumark merge` (the whole process) on the
# same inputs in the same run, their runs interleaved so that both see the same machine load.
# Prints the best and mean wall time and the mean CPU time (user + system) of each, and after
# over before. Inputs: GeoTopo + GeoTopo; the three largest classic-table corpus files; GeoTopo
# saved with object streams (by qpdf), twice, which goes through the editing engine's copy.
# Usage: bench/merge/merge_compare.sh BEFORE-build-folder AFTER-build-folder [runs]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
before=${1:?before build folder}/vellumark
after=${2:?after build folder}/vellumark
runs=${3:-15}
corpus=$root/../shared/corpus
for tool in "$before" "$after"; do [ -x "$tool" ] || { echo "no vellumark at $tool"; exit 1; }; done

work=$(mktemp -d /tmp/merge-compare.XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$corpus/pdfsamples-GeoTopo-komprimiert.pdf" "$work/geo.pdf"
cp "$corpus/pypdf-Seige_of_Vicksburg_Sample_OCR.pdf" "$work/seige.pdf"
cp "$corpus/pypdf-indirect-rotation.pdf" "$work/rotation.pdf"
qpdf --object-streams=generate "$work/geo.pdf" "$work/geo-objstm.pdf"

# one run: appends "wall user sys" (seconds) of `vellumark merge` to $2
once() {
  tool=$1; log=$2; shift 2
  /usr/bin/time -f "%e %U %S" -a -o "$log" "$tool" merge "$@" -o "$work/out.pdf" >/dev/null
}

summary() {
  awk '{ w = $1 * 1000; c = ($2 + $3) * 1000; n++; sw += w; sc += c; if (n == 1 || w < best) best = w }
       END { printf "%s %.1f %.1f %.1f\n", n, best, sw / n, sc / n }' "$1"
}

echo "load: $(cat /proc/loadavg)"
printf "%-28s | %8s %8s %8s | %8s %8s %8s | %6s %6s\n" inputs b_best b_mean b_cpu a_best a_mean a_cpu mean cpu
compare() {
  label=$1; shift
  : >"$work/b.txt"; : >"$work/a.txt"
  i=0
  while [ $i -lt "$runs" ]; do
    if [ $((i % 2)) -eq 0 ]; then once "$before" "$work/b.txt" "$@"; once "$after" "$work/a.txt" "$@"
    else once "$after" "$work/a.txt" "$@"; once "$before" "$work/b.txt" "$@"; fi
    i=$((i + 1))
  done
  set -- $(summary "$work/b.txt") $(summary "$work/a.txt")
  awk -v l="$label" -v bb="$2" -v bm="$3" -v bc="$4" -v ab="$6" -v am="$7" -v ac="$8" 'BEGIN {
    printf "%-28s | %8.1f %8.1f %8.1f | %8.1f %8.1f %8.1f | %6.3f %6.3f\n", l, bb, bm, bc, ab, am, ac, am / bm, ac / bc }'
}
compare geo+geo "$work/geo.pdf" "$work/geo.pdf"
compare largest3 "$work/geo.pdf" "$work/seige.pdf" "$work/rotation.pdf"
compare objstm+objstm "$work/geo-objstm.pdf" "$work/geo-objstm.pdf"
echo "load: $(cat /proc/loadavg)"
echo "(milliseconds per run over $runs interleaved runs each; mean and cpu columns: after over before;"
echo " /usr/bin/time counts in hundredths of a second, so single runs are coarse)"
