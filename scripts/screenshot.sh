#!/usr/bin/env bash
# Drives the real main window under a virtual X server (Xvfb), once in English and once in
# Chinese, and refreshes docs/screenshot-en.png and docs/screenshot-zh.png.
#
# For each language, with fresh settings in a temporary folder:
#   1. the window starts; 文件 → 打开pdf文件 and the file dialog open a copy of the PDF; both
#      watermarks are changed (positions, scale, transparency, rotation, text, shadow, and the
#      font through the font dialog); 保存pdf, the page dialog and the save dialog write the
#      watermarked PDF; the window closes (the settings are saved);
#   2. the window starts again: every changed control must show its value again; the PDF is
#      opened from 最近打开的文件 and the screen is grabbed.
# The saved PDF is checked with qpdf and pdfinfo. Everything goes to a temporary folder except
# the two pictures in docs/. Needs the build (build/, or $BUILD_DIR) with ZelVellumarkDemo.
# Usage: scripts/screenshot.sh [file.pdf]
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
pdf="${1:-$top/../shared/corpus/pdfsamples-pdflatex-4-pages.pdf}"
build="${BUILD_DIR:-$top/build}"
demo="$build/tools/ZelVellumarkDemo"
if [ ! -x "$demo" ]; then
  echo "screenshot.sh: $demo is missing; build it first: cmake --build build --target ZelVellumarkDemo" >&2
  exit 1
fi
for tool in Xvfb qpdf pdfinfo; do
  command -v "$tool" >/dev/null || { echo "screenshot.sh: $tool is missing (packages xvfb, qpdf, poppler-utils)" >&2; exit 1; }
done
[ -f "$pdf" ] || { echo "screenshot.sh: no such file: $pdf" >&2; exit 1; }

work="$(mktemp -d)"
trap 'kill "${xvfb_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
# A free display number.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done

mkdir -p "$top/docs"
for lang in en zh; do
  case "$lang" in
    en) locale=en_US.UTF-8 ;;
    zh) locale=zh_CN.UTF-8 ;;
  esac
  dir="$work/$lang"
  mkdir -p "$dir/config" "$dir/runtime" "$dir/files"
  chmod 700 "$dir/runtime"
  cp "$pdf" "$dir/files/document.pdf"
  run() {
    env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG="$locale" DISPLAY=":$display" QT_QPA_PLATFORM=xcb \
      XDG_CONFIG_HOME="$dir/config" XDG_RUNTIME_DIR="$dir/runtime" TMPDIR="$dir" \
      timeout 180 "$demo" "$@" 2> "$dir/stderr.txt" || { cat "$dir/stderr.txt" >&2; return 1; }
  }
  echo "== $lang: edit, save, close"
  run edit "$dir/files/document.pdf" "$dir/files/watermarked.pdf"
  qpdf --check "$dir/files/watermarked.pdf" >/dev/null
  pages_in=$(pdfinfo "$dir/files/document.pdf" | awk '/^Pages:/ {print $2}')
  pages_out=$(pdfinfo "$dir/files/watermarked.pdf" | awk '/^Pages:/ {print $2}')
  [ "$pages_in" = "$pages_out" ] || { echo "screenshot.sh: $pages_out pages saved, $pages_in expected" >&2; exit 1; }
  echo "saved PDF: $pages_out pages, qpdf --check passes"
  echo "== $lang: start again, check the settings, grab the screen"
  run check "$dir/files/document.pdf" "$dir/screenshot.png"
  cp "$dir/screenshot.png" "$top/docs/screenshot-$lang.png"
  echo "wrote docs/screenshot-$lang.png"
done
