#!/usr/bin/env bash
# Runs one libFuzzer target for a number of seconds:  scripts/fuzz.sh TARGET SECONDS
# TARGET: pdfedit_load, document_check, merge_reader, merge_files, tokenizer, content_stream, codecs,
# burn_content, bmp or ini (the files tests/fuzz/fuzz_TARGET.cpp).
# Builds with clang, libFuzzer, ASan and UBSan into build-fuzz/ (never part of ./test). PDF
# targets start from the corpus ../shared/corpus and the regression fixtures, every target from its
# small kept corpus tests/fuzz/corpus/TARGET; the working corpus
# grows in build-fuzz/corpus/TARGET, and crashes land in build-fuzz/artifacts/TARGET/ (each
# one belongs in a regression test).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ $# -ne 2 ]; then
  echo "usage: $0 TARGET SECONDS   (TARGET: pdfedit_load, document_check, merge_reader, merge_files, tokenizer, content_stream, codecs, burn_content, bmp, ini)" >&2
  exit 2
fi
target="$1"
seconds="$2"
[ -f "$top/tests/fuzz/fuzz_$target.cpp" ] || { echo "no fuzz target '$target'" >&2; exit 2; }

# clang and its libFuzzer runtime (Debian: clang and libclang-rt-dev, or clang-NN with
# libclang-rt-NN-dev on older releases).
if ! command -v clang++ >/dev/null; then
  echo "clang++ is missing: apt-get install clang" >&2
  exit 1
fi
probe="$(mktemp -d)"
trap 'rm -rf "$probe"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' > "$probe/p.cpp"
if ! clang++ -fsanitize=fuzzer "$probe/p.cpp" -o "$probe/p" 2>/dev/null; then
  version="$(clang++ --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p')"
  echo "clang++ cannot link libFuzzer: apt-get install libclang-rt-${version}-dev (or libclang-rt-dev)" >&2
  exit 1
fi

build="$top/build-fuzz"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$top")}"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVM_FUZZ=ON \
  "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target "fuzz_$target" >&2

corpus="$build/corpus/$target"
artifacts="$build/artifacts/$target"
mkdir -p "$corpus" "$artifacts"
seeds=()
case "$target" in
  pdfedit_load|document_check|merge_reader|merge_files|tokenizer)
    seeds+=("$top/../shared/corpus" "$top/tests/fuzz/regressions/pdf") ;;
  burn_content) seeds+=("$top/tests/fuzz/regressions/content") ;;
  bmp) seeds+=("$top/tests/fuzz/regressions/bmp") ;;
  ini) seeds+=("$top/tests/fuzz/regressions/ini") ;;
esac
seeds+=("$top/tests/fuzz/corpus/$target")
existing=()
# Targets that run whole commands stay fast on small inputs; larger ones teach them little more.
max_len=4000000
case "$target" in merge_files|content_stream) max_len=65536 ;; esac
# The whole merge finds tens of thousands of features; the entropic schedule's bookkeeping of
# them costs several times the run itself, so that target goes without it.
extra=()
case "$target" in merge_files) extra+=(-entropic=0) ;; esac
for s in "${seeds[@]}"; do [ -d "$s" ] && existing+=("$s"); done

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
"$build/fuzz/fuzz_$target" "$corpus" "${existing[@]}" \
  -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -max_len="$max_len" \
  -artifact_prefix="$artifacts/" -print_final_stats=1 "${extra[@]}"
