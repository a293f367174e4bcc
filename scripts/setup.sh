#!/usr/bin/env bash
# Shared set-up for ./run and ./test: install missing Debian packages, then configure and build
# with CMake into build/ (Release). Quiet: with nothing to build it prints nothing; a build says
# so in one line and writes its output to build/setup-build.log, shown (its tail) only when the
# build fails.
#
#   setup.sh                 build everything (./run, ./test); announces a build in one line
#   setup.sh --quiet TARGET  build only TARGET and print nothing unless the build fails: the fast
#                            path of `./run ARGS`, which starts within about a second when
#                            nothing changed
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$top/build"
log="$build/setup-build.log"

quiet=0
target=all
if [ "${1:-}" = "--quiet" ]; then
  quiet=1
  target="${2:?setup.sh --quiet needs a target}"
fi

wanted_packages() {
  local pkg
  while read -r pkg; do
    pkg="${pkg%%#*}"; pkg="${pkg//[[:space:]]/}"
    [ -n "$pkg" ] && printf '%s\n' "$pkg"
  done < "$top/scripts/packages.txt"
}

install_missing_packages() {
  local wanted=() missing=() pkg
  mapfile -t wanted < <(wanted_packages)
  # One dpkg-query for the whole list: the installed ones are named back.
  local installed
  installed="$(dpkg-query -W -f='${Package} ${Status}\n' "${wanted[@]}" 2>/dev/null | awk '/ install ok installed$/ {print $1}')" || true
  for pkg in "${wanted[@]}"; do
    grep -qxF "$pkg" <<<"$installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  mkdir -p "$build"
  local apt_log="$build/setup-packages.log"
  echo "Installing missing Debian packages (log: $apt_log): ${missing[*]}" >&2
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  if ! { "${sudo[@]}" apt-get update -qq &&
         DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"; } \
       >"$apt_log" 2>&1; then
    tail -n 20 "$apt_log" >&2
    echo "Installing the packages failed (the whole log: $apt_log)." >&2
    exit 1
  fi
}

configure() {
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release
}

# The folders and files whose change may need a build of TARGET.
build_inputs() {
  printf '%s\n' "$top/src" "$top/translations" "$top/data" "$top/CMakeLists.txt" "$top/scripts"
  if [ "$target" = all ]; then
    printf '%s\n' "$top/tests" "$top/bench"
  fi
}

# True when TARGET was built by this script and no file it may depend on changed since: then
# even make's own check (several seconds on a busy machine) is skipped.
target_up_to_date() {
  local stamp="$build/.setup-stamp-$target"
  [ -f "$stamp" ] && [ -f "$build/CMakeCache.txt" ] || return 1
  local inputs=()
  mapfile -t inputs < <(build_inputs)
  [ -z "$(find "${inputs[@]}" -newer "$stamp" -print -quit 2>/dev/null)" ]
}

build_project() {
  target_up_to_date && return 0
  local jobs
  jobs="$(nproc 2>/dev/null || echo 2)"
  mkdir -p "$build"
  if [ $quiet -eq 0 ]; then
    echo "Building ZelVellumark into build/ (log: $log) ..." >&2
  fi
  # The stamp takes the time the build started: a file saved during the build counts as changed.
  local started
  started="$(mktemp "$build/.setup-started.XXXXXX")"
  # A configured tree reconfigures itself when a CMakeLists.txt changed.
  if ! { { [ -f "$build/CMakeCache.txt" ] || configure; } &&
         cmake --build "$build" -j "$jobs" --target "$target"; } >"$log" 2>&1; then
    rm -f "$started"
    tail -n 50 "$log" >&2
    echo "The build failed (the whole log: $log)." >&2
    exit 1
  fi
  # A whole build also built every single target.
  if [ "$target" = all ]; then
    local stamp
    for stamp in "$build"/.setup-stamp-*; do
      [ -f "$stamp" ] && touch -r "$started" "$stamp"
    done
  fi
  mv "$started" "$build/.setup-stamp-$target"
}

install_missing_packages
build_project
