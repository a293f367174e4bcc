#!/usr/bin/env bash
# Takes docs/screenshot.png: the real main window under a virtual X server (Xvfb), with a PDF
# from the corpus opened and both watermarks placed, grabbed with ImageMagick's `import`.
# Usage: scripts/screenshot.sh [file.pdf] [page]
# Builds the demo into build/ (or $BUILD_DIR) first when it is missing.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
pdf="${1:-$top/../shared/corpus/pdfsamples-pdflatex-4-pages.pdf}"
page="${2:-0}"
build="${BUILD_DIR:-$top/build}"
demo="$build/tools/ZelVellumarkDemo"
if [ ! -x "$demo" ]; then
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target ZelVellumarkDemo -j "$(nproc 2>/dev/null || echo 2)"
fi
for tool in Xvfb import; do
  command -v "$tool" >/dev/null || { echo "screenshot.sh: $tool is missing (packages xvfb, imagemagick)" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'kill "${demo_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
# A free display number.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 1
mkdir -p "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
# Fresh settings so the window shows its defaults plus what the demo sets.
DISPLAY=":$display" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb \
  "$demo" "$pdf" 12 "$page" >/dev/null 2>&1 &
demo_pid=$!
sleep 7
mkdir -p "$top/docs"
DISPLAY=":$display" import -window root "$top/docs/screenshot.png"
echo "wrote $top/docs/screenshot.png"
