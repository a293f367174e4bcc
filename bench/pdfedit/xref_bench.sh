#!/bin/sh
# Whole-process time of loading every object and decoding every stream with the editing
# engine, next to `qpdf --check` (which also reads every object and decodes every stream),
# on GeoTopo and on a 10-copy concatenation of it. Best of N runs each; prints the ratio.
#
#   bench/pdfedit/xref_bench.sh [build-folder] [runs]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
runs=${2:-5}
src=$root/../shared/corpus/pdfsamples-GeoTopo-komprimiert.pdf
bin=$build/bench/pdfedit/pdfedit_xref_bench

cmake --build "$build" --target pdfedit_xref_bench -j2 >/dev/null
work=$(mktemp -d /tmp/xref-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

# Ten differently named copies: qpdf shares objects between pages of the same file name.
copies=""
for i in 1 2 3 4 5 6 7 8 9 10; do
  cp "$src" "$work/c$i.pdf"
  copies="$copies $work/c$i.pdf"
done
# shellcheck disable=SC2086
qpdf --empty --pages $copies -- "$work/ten.pdf" 2>/dev/null || [ $? -eq 3 ]

now() { date +%s.%N; }
best() {   # best wall time in seconds of running "$@" $runs times
  b=""
  i=0
  while [ $i -lt "$runs" ]; do
    t0=$(now)
    "$@" >/dev/null 2>&1 || true
    t1=$(now)
    t=$(echo "$t1 - $t0" | bc -l)
    if [ -z "$b" ] || [ "$(echo "$t < $b" | bc -l)" = 1 ]; then b=$t; fi
    i=$((i + 1))
  done
  echo "$b"
}

printf '%-36s %10s %10s %8s\n' file engine_s qpdf_s ratio
for f in "$src" "$work/ten.pdf"; do
  "$bin" "$f" | sed 's/^/# /'
  e=$(best "$bin" "$f")
  q=$(best qpdf --check "$f")
  r=$(echo "$e / $q" | bc -l)
  printf '%-36s %10.3f %10.3f %8.3f\n' "$(basename "$f")" "$e" "$q" "$r"
done
