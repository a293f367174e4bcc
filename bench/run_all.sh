#!/bin/sh
# The command-line tool against its references, whole processes, each pair measured one after
# the other in the same run, with the load average at that moment (the machine may be shared):
#   stamp --all-pages            vs  a bare QtPdf render loop of every page (bench_render_loop)
#   stamp --page 1 --keep 1      vs  qpdf --empty --pages IN 1 -- OUT
#   resave                       vs  qpdf IN OUT
#   info                         vs  qpdf --check IN
#   info of a one-page file      vs  qpdf --show-npages (start-up)
#   peak memory of stamping      vs  the render loop
#   output size of a 2000-page text document stamped on every page vs its source
#   stamp --mode overlay --all-pages  vs  the render loop and vs qpdf IN OUT (2000 pages), and
#   its output size vs the source plus one copy of each distinct mark
#   the size of stamp --page 1 --keep 1 (without marks, and stamped) vs qpdf's output of that page
#   output size of stamping every page in patch mode vs the source (text, and GeoTopo 117 p)
#   resave vs mutool clean; merge vs qpdf --empty --pages (GeoTopo twice; ten mixed corpus
#   files); start-up: --version vs qpdf --version
# Inputs are made in a temporary folder: copies of pdfsamples-GeoTopo-komprimiert.pdf joined by
# qpdf to 500 and 2000 pages, and a generated 2000-page text document (bench_text_pdf).
# Not a test: figures depend on the machine and its load. Short commands count the best of
# RUNS runs (default 5), long ones run once.
# Usage: bench/run_all.sh [BUILD_DIR] [RUNS] [overlay|compact|scaling]
#   (overlay: only the overlay rows; compact: only the rows of output size, resave, merge and
#   start-up; scaling: only the scaling rows)
#   (BUILD_DIR configured with -DVM_BENCH=ON and the targets vellumark, bench_render_loop,
#   bench_text_pdf and bench_distinct_pdf built)
# Scaling rows: stamp --all-pages of generated 1,000 / 5,000 / 20,000-page documents, a text one
# and one whose every page gives a different patch (bench_distinct_pdf): CPU time per page and
# peak memory, CPU per page at 20,000 against 1,000 pages, and memory growth per page beyond the
# patch bytes each page adds to the output. With VM_BEFORE=/path/to/an/older/vellumark the same
# rows run that program too, one after the other, as the reference ("before").
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-5}
only=${3:-}
vm=$build/vellumark
loop=$build/bench/bench_render_loop
textpdf=$build/bench/bench_text_pdf
distinctpdf=$build/bench/bench_distinct_pdf
before=${VM_BEFORE:-}
corpus=${VM_CORPUS_DIR:-$root/../shared/corpus}
src=$corpus/pdfsamples-GeoTopo-komprimiert.pdf
for tool in "$vm" "$loop" "$textpdf" "$distinctpdf"; do
    [ -x "$tool" ] || { echo "missing $tool (configure with -DVM_BENCH=ON and build it)"; exit 1; }
done
for tool in qpdf mutool /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done
[ -f "$src" ] || { echo "corpus file missing: $src"; exit 1; }

work=$(mktemp -d /tmp/vm-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

# Inputs.
. "$(dirname "$0")/join_geotopo.sh"
join_geotopo "$src" "$work"
qpdf --empty --pages "$work/joined.pdf" 1-500 -- "$work/geo500.pdf"
qpdf --empty --pages "$work/joined.pdf" 1-2000 -- "$work/geo2000.pdf"
rm "$work/joined.pdf"
qpdf --empty --pages "$work/geo117.pdf" 1 -- "$work/one.pdf"
"$textpdf" 2000 "$work/text2000.pdf"

# measure N CMD...: best wall time (s) and the peak resident memory (MB) of that run over N runs,
# in $secs and $mb; qpdf's exit status 3 (warnings) counts as success. The wall time is read
# from the clock in nanoseconds around the run (time's own figure has 10 ms steps, too coarse
# for the short commands).
measure() {
    n=$1
    shift
    secs=""
    mb=""
    k=0
    while [ $k -lt "$n" ]; do
        t0=$(date +%s%N)
        /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt" || {
            code=$?
            [ $code -eq 3 ] || { echo "failed ($code): $*"; cat "$work/err.txt"; exit 1; }
        }
        t1=$(date +%s%N)
        read -r s kb <<EOT
$(tail -n 1 "$work/time.txt")
EOT
        s=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')
        if [ -z "$secs" ] || awk -v a="$s" -v b="$secs" 'BEGIN { exit !(a < b) }'; then
            secs=$s
            mb=$(awk -v k="$kb" 'BEGIN { printf "%.1f", k / 1024 }')
        fi
        k=$((k + 1))
    done
}

load() { awk '{ print $1 }' /proc/loadavg; }

printf '%-34s %9s %9s %7s %7s %8s %8s %5s\n' measurement ours_s ref_s ratio aim ours_MB ref_MB load
row() {  # name ours_s ref_s aim ours_mb ref_mb
    awk -v n="$1" -v a="$2" -v b="$3" -v aim="$4" -v am="$5" -v bm="$6" -v l="$(load)" \
        'BEGIN { printf "%-34s %9.4f %9.4f %7.2f %7s %8s %8s %5s\n", n, a, b, (b > 0 ? a / b : 0), aim, am, bm, l }'
}

size_row() {  # name ours_file ref_file aim
    awk -v n="$1" -v a="$(stat -c %s "$2")" -v b="$(stat -c %s "$3")" -v aim="$4" -v l="$(load)" \
        'BEGIN { printf "%-34s %9s %9s %7.2f %7s %8s %8s %5s\n", n, a, b, a / b, aim, "-", "-", l }'
}

# Overlay: nothing is rendered, each page gets the same marks drawn over it. Against qpdf both
# sides count the best of RUNS runs; the render loop runs once.
overlay_rows() {
    for in in "$work/text2000.pdf" "$work/geo2000.pdf"; do
        name=$(basename "$in" .pdf)
        measure "$runs" "$vm" stamp "$in" --all-pages --mode overlay -q -o "$work/$name-overlay.pdf"; s1=$secs; m1=$mb
        measure 1 "$loop" "$in"; s2=$secs; m2=$mb
        row "overlay --all-pages vs loop, $name" "$s1" "$s2" "<=0.1" "$m1" "$m2"
        measure "$runs" qpdf "$in" "$work/$name-qpdf.pdf"; s2=$secs; m2=$mb
        row "overlay --all-pages vs qpdf, $name" "$s1" "$s2" "<=2" "$m1" "$m2"
        # The marks' own bytes: one page stamped less the same copy with nothing stamped.
        "$vm" stamp "$in" --page 1 --mode overlay -q -o "$work/one-mark.pdf"
        "$vm" stamp "$in" --page 1 --no-image --no-text -q -o "$work/no-mark.pdf"
        awk -v a="$(stat -c %s "$work/$name-overlay.pdf")" -v b="$(stat -c %s "$in")" \
            -v m="$(stat -c %s "$work/one-mark.pdf")" -v n="$(stat -c %s "$work/no-mark.pdf")" -v l="$(load)" \
            'BEGIN { printf "%-34s %9s %9s %7.3f %7s %8s %8s %5s\n", "overlay size / (source + marks)", "-", "-", a / (b + m - n), "<=1.05", a, b + m - n, l }'
    done
}

# Output sizes and the short commands: page extraction, patch stamping, resave, merge, start-up.
compact_rows() {
    for pages in 117 500 2000; do
        in=$work/geo$pages.pdf
        measure "$runs" "$vm" stamp "$in" --page 1 --keep 1 -q -o "$work/kept.pdf"; s1=$secs; m1=$mb
        measure "$runs" qpdf --empty --pages "$in" 1 -- "$work/kept-qpdf.pdf"; s2=$secs; m2=$mb
        row "stamp --page 1 --keep 1, $pages p" "$s1" "$s2" "<=2" "$m1" "$m2"
        # Without marks the two files hold the same page; with them ours also holds the patches.
        "$vm" stamp "$in" --page 1 --keep 1 --no-image --no-text -q -o "$work/kept-plain.pdf"
        size_row "kept page size / qpdf's, $pages p" "$work/kept-plain.pdf" "$work/kept-qpdf.pdf" "<=1.3"
        size_row "kept page, stamped / qpdf's, $pages p" "$work/kept.pdf" "$work/kept-qpdf.pdf" "-"
    done
    for in in "$work/text2000.pdf" "$work/geo117.pdf"; do
        name=$(basename "$in" .pdf)
        "$vm" stamp "$in" --all-pages -q -o "$work/$name-patched.pdf"
        size_row "patch size / source, $name" "$work/$name-patched.pdf" "$in" "<=1.4"
    done
    in=$work/geo2000.pdf
    measure "$runs" "$vm" resave "$in" -o "$work/resaved.pdf"; s1=$secs; m1=$mb
    measure "$runs" qpdf "$in" "$work/resaved-qpdf.pdf"; s2=$secs; m2=$mb
    row "resave vs qpdf, 2000 p" "$s1" "$s2" "<=0.3" "$m1" "$m2"
    measure "$runs" mutool clean "$in" "$work/resaved-mutool.pdf"; s2=$secs; m2=$mb
    row "resave vs mutool clean, 2000 p" "$s1" "$s2" "<=1.2" "$m1" "$m2"
    measure "$runs" "$vm" merge "$src" "$src" -q -o "$work/merged.pdf"; s1=$secs; m1=$mb
    measure "$runs" qpdf --empty --pages "$src" "$src" -- "$work/merged-qpdf.pdf"; s2=$secs; m2=$mb
    row "merge vs qpdf, GeoTopo x 2" "$s1" "$s2" "<=1.0" "$m1" "$m2"
    set -- "$src"
    for f in pypdf-GeoBase_NHNC1_Data_Model_UML_EN.pdf pypdf-test_Orient.pdf pypdf-Seige_of_Vicksburg_Sample_OCR.pdf \
             pypdf-indirect-rotation.pdf pdfsamples-mistitled_outlines_example.pdf pdfsamples-google-doc-document.pdf \
             pdfsamples-pdflatex-image.pdf pdfjs-page_with_number_and_link.pdf qpdf-11-pages-with-labels.pdf; do
        set -- "$@" "$corpus/$f"
    done
    measure "$runs" "$vm" merge "$@" -q -o "$work/merged10.pdf"; s1=$secs; m1=$mb
    measure "$runs" qpdf --empty --pages "$@" -- "$work/merged10-qpdf.pdf"; s2=$secs; m2=$mb
    row "merge vs qpdf, 10 mixed files" "$s1" "$s2" "<=1.0" "$m1" "$m2"
    measure "$runs" "$vm" --version; s1=$secs; m1=$mb
    measure "$runs" qpdf --version; s2=$secs; m2=$mb
    row "start-up: --version vs qpdf's" "$s1" "$s2" "<=1.3" "$m1" "$m2"
    measure "$runs" "$vm" info "$work/one.pdf"; s1=$secs; m1=$mb
    measure "$runs" qpdf --show-npages "$work/one.pdf"; s2=$secs; m2=$mb
    row "start-up: info vs --show-npages" "$s1" "$s2" "<=1.3" "$m1" "$m2"
}

# measure_cpu CMD...: one run; CPU seconds (user + system) in $cpu, peak resident memory (KB) in $kb.
measure_cpu() {
    /usr/bin/time -f "%U %S %M" -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt" || {
        echo "failed: $*"; cat "$work/err.txt"; exit 1; }
    read -r u s kb <<EOT
$(tail -n 1 "$work/time.txt")
EOT
    cpu=$(awk -v u="$u" -v s="$s" 'BEGIN { printf "%.3f", u + s }')
}

# Scaling: for each kind of document and each program (ours, then "before" when given), CPU per
# page and peak memory at 1,000, 5,000 and 20,000 pages; then per program the CPU per page at
# 20,000 against 1,000 (aim: flat, 0.9 to 1.1) and the memory growth per page from 1,000 to
# 20,000 pages less the output bytes each page adds (its compressed patches; aim <= 5 KB).
# Columns: ours and before in place of ours and ref.
scaling_rows() {
    for kind in text distinct; do
        for pages in 1000 5000 20000; do
            if [ "$kind" = text ]; then "$textpdf" "$pages" "$work/scale.pdf"; else "$distinctpdf" "$pages" "$work/scale.pdf"; fi
            insize=$(stat -c %s "$work/scale.pdf")
            for who in ours before; do
                prog=$vm
                if [ "$who" = before ]; then
                    [ -n "$before" ] || continue
                    prog=$before
                fi
                measure_cpu "$prog" stamp "$work/scale.pdf" --all-pages -q -o "$work/scale-out.pdf"
                added=$(( $(stat -c %s "$work/scale-out.pdf") - insize ))
                eval "cpu_${who}_$pages=$cpu kb_${who}_$pages=$kb added_${who}_$pages=$added"
            done
            eval "c1=\$cpu_ours_$pages k1=\$kb_ours_$pages"
            c2=0 k2=0
            [ -n "$before" ] && eval "c2=\$cpu_before_$pages k2=\$kb_before_$pages"
            awk -v n="stamp $kind $pages p, CPU ms/page" -v a="$c1" -v b="$c2" -v p="$pages" -v am="$k1" -v bm="$k2" -v l="$(load)" \
                'BEGIN { printf "%-34s %9.3f %9.3f %7.2f %7s %8.1f %8.1f %5s\n", n, 1000 * a / p, 1000 * b / p, (b > 0 ? a / b : 0), "-", am / 1024, bm / 1024, l }'
        done
        for who in ours before; do
            [ "$who" = before ] && [ -z "$before" ] && continue
            eval "a=\$cpu_${who}_20000 b=\$cpu_${who}_1000 ka=\$kb_${who}_20000 kb=\$kb_${who}_1000"
            eval "da=\$added_${who}_20000 db=\$added_${who}_1000"
            awk -v n="$kind $who: CPU/page 20k/1k" -v a="$a" -v b="$b" -v l="$(load)" \
                'BEGIN { x = (a / 20000) / (b / 1000); printf "%-34s %9.3f %9.3f %7.2f %7s %8s %8s %5s\n", n, 1000 * a / 20000, 1000 * b / 1000, x, "0.9-1.1", "-", "-", l }'
            # KB of resident memory per extra page, and the output bytes per extra page.
            awk -v n="$kind $who: RSS KB/p - patch" -v ka="$ka" -v kb="$kb" -v da="$da" -v db="$db" -v l="$(load)" \
                'BEGIN { g = (ka - kb) / 19000; p = (da - db) / 19000 / 1024; printf "%-34s %9.2f %9.2f %7.2f %7s %8.1f %8.1f %5s\n", n, g, p, g - p, "<=5", ka / 1024, kb / 1024, l }'
        done
    done
    echo "scaling: ms/page is CPU (user + system) of one run; the ours_s / ref_s columns hold ours / before;"
    echo "the RSS rows hold growth KB/page, patch KB/page and their difference (the aim), then peak MB at"
    echo "20,000 and 1,000 pages."
}

if [ "$only" = scaling ]; then
    scaling_rows
    echo "uptime: $(uptime)"
    exit 0
fi

if [ "$only" = compact ]; then
    compact_rows
    echo "ratio = ours / reference (sizes: bytes / bytes); times are whole processes, best of $runs;"
    echo "load = 1-minute load average when the row was printed."
    exit 0
fi

if [ "$only" = overlay ]; then
    overlay_rows
    echo "ratio = ours / reference; times are whole processes (best of $runs against qpdf, one run"
    echo "against the render loop); load = 1-minute load average when the row was printed."
    exit 0
fi

for pages in 117 2000; do
    in=$work/geo$pages.pdf
    measure 1 "$vm" stamp "$in" --all-pages -q -o "$work/stamped.pdf"; s1=$secs; m1=$mb
    measure 1 "$loop" "$in"; s2=$secs; m2=$mb
    row "stamp --all-pages, $pages p" "$s1" "$s2" "<=0.5" "$m1" "$m2"
    [ "$pages" = 2000 ] && awk -v a="$m1" -v b="$m2" -v l="$(load)" \
        'BEGIN { printf "%-34s %9s %9s %7.2f %7s %8s %8s %5s\n", "peak memory, stamp vs loop, 2000 p", "-", "-", a / b, "<=1.5", a, b, l }'
done

for pages in 117 500 2000; do
    in=$work/geo$pages.pdf
    measure "$runs" "$vm" stamp "$in" --page 1 --keep 1 -q -o "$work/kept.pdf"; s1=$secs; m1=$mb
    measure "$runs" qpdf --empty --pages "$in" 1 -- "$work/kept-qpdf.pdf"; s2=$secs; m2=$mb
    row "stamp --page 1 --keep 1, $pages p" "$s1" "$s2" "<=2" "$m1" "$m2"
done

in=$work/text2000.pdf
measure 1 "$vm" stamp "$in" --all-pages -q -o "$work/text-stamped.pdf"; s1=$secs; m1=$mb
measure 1 "$loop" "$in"; s2=$secs; m2=$mb
row "stamp --all-pages, text 2000 p" "$s1" "$s2" "<=0.5" "$m1" "$m2"
awk -v a="$(stat -c %s "$work/text-stamped.pdf")" -v b="$(stat -c %s "$in")" -v l="$(load)" \
    'BEGIN { printf "%-34s %9s %9s %7.2f %7s %8s %8s %5s\n", "output size, text 2000 p (bytes)", a, b, a / b, "<=1.2", "-", "-", l }'

overlay_rows

for pages in 117 2000; do
    in=$work/geo$pages.pdf
    measure "$runs" "$vm" resave "$in" -o "$work/resaved.pdf"; s1=$secs; m1=$mb
    measure "$runs" qpdf "$in" "$work/resaved-qpdf.pdf"; s2=$secs; m2=$mb
    row "resave, $pages p" "$s1" "$s2" "<=0.3" "$m1" "$m2"
    measure "$runs" "$vm" info "$in"; s1=$secs; m1=$mb
    measure "$runs" qpdf --check "$in"; s2=$secs; m2=$mb
    row "info vs qpdf --check, $pages p" "$s1" "$s2" "<=0.1" "$m1" "$m2"
done

measure "$runs" "$vm" info "$work/one.pdf"; s1=$secs; m1=$mb
measure "$runs" qpdf --show-npages "$work/one.pdf"; s2=$secs; m2=$mb
row "start-up: info vs --show-npages" "$s1" "$s2" "<=2" "$m1" "$m2"

scaling_rows

echo "ratio = ours / reference; times are whole processes (best of $runs for short commands, one"
echo "run for stamping every page); load = 1-minute load average when the row was printed."
echo "uptime: $(uptime)"
