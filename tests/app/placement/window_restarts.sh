#!/usr/bin/env bash
# The main window and its dialogs under a real window manager (openbox on Xvfb, 1600 x 1000):
# placed once by hand, then started five times; every start must show each window exactly where
# the previous run left it (frame and client geometry), with fresh settings in a temporary folder.
# Usage: window_restarts.sh DRIVER
set -euo pipefail
driver="$1"
for tool in Xvfb openbox; do
  command -v "$tool" >/dev/null || { echo "window_restarts.sh: $tool is missing (scripts/packages.txt)" >&2; exit 1; }
done
work="$(mktemp -d)"
cleanup() {
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
display=120
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
mkdir -p "$work/config" "$work/runtime" "$work/openbox"
chmod 700 "$work/runtime"
export DISPLAY=":$display" QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
unset QT_SCALE_FACTOR
HOME="$work/openbox" openbox >/dev/null 2>&1 &
wm_pid=$!
# Time for openbox to take the screen (a window mapped before would get no frame; the check
# after the first run catches that).
sleep 1

run() { timeout 120 "$driver" "$@" 2>"$work/stderr.txt" || { cat "$work/stderr.txt" >&2; return 1; }; }

# One attempt: place the windows, then start five times and compare. A window that climbs (or
# drifts in any way) on every start fails every attempt; a second attempt is allowed because a
# dialog restored just after it is shown races the window manager's mapping of it, which on rare
# runs applies the dialog's first size after ours (seen about once in ten runs, not understood
# yet), and one such start must not fail the whole suite.
attempt() {
  rm -rf "$work/config"/* 2>/dev/null || true
  expected="$(run place)"
  echo "placed:"
  echo "$expected"
  # The window manager gave each window a title bar: the frame is taller than the client.
  echo "$expected" | awk '{ split($3, f, ","); split($6, c, ","); if (f[2] + 0 >= c[2] + 0) bad = 1 } END { exit bad }' \
    || { echo "window_restarts.sh: no window frame seen (is openbox running?)" >&2; return 1; }
  local status=0
  for n in 1 2 3 4 5; do
    got="$(run check)"
    if [ "$got" != "$expected" ]; then
      echo "start $n: the windows moved:" >&2
      diff <(echo "$expected") <(echo "$got") >&2 || true
      status=1
    else
      echo "start $n: the same places"
    fi
  done
  return $status
}

attempt && exit 0
echo "window_restarts.sh: attempt 1 failed; trying once more" >&2
attempt
