#!/usr/bin/env bash
# Shared set-up for ./run and ./test: install missing Debian packages, then configure and build
# with CMake into build/ (Release).
#
#   setup.sh                 configure when needed and build everything (build output on stderr)
#   setup.sh --quiet TARGET  build only TARGET and print nothing unless the build fails: the fast
#                            path of `./run ARGS`, which starts within about a second when
#                            nothing changed
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$top/build"

quiet=0
target=""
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
  echo "Installing missing Debian packages: ${missing[*]}" >&2
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

configure() {
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
}

# True when TARGET was built by this script and no file it may depend on changed since: then
# even make's own check (several seconds on a busy machine) is skipped.
target_up_to_date() {
  local stamp="$build/.setup-stamp-$target"
  [ -f "$stamp" ] && [ -f "$build/CMakeCache.txt" ] || return 1
  [ -z "$(find "$top/src" "$top/CMakeLists.txt" "$top/scripts" "$top/data" -newer "$stamp" -print -quit 2>/dev/null)" ]
}

build_project() {
  local jobs
  jobs="$(nproc 2>/dev/null || echo 2)"
  if [ $quiet -eq 1 ]; then
    target_up_to_date && return 0
    # A configured tree reconfigures itself when a CMakeLists.txt changed.
    [ -f "$build/CMakeCache.txt" ] || configure
    local started
    started="$(mktemp)"
    local log
    log="$(mktemp)"
    if ! cmake --build "$build" -j "$jobs" --target "$target" >"$log" 2>&1; then
      cat "$log" >&2
      rm -f "$log"
      echo "The build failed." >&2
      rm -f "$started"
      exit 1
    fi
    rm -f "$log"
    # The stamp takes the time the build started: a file saved during the build counts as changed.
    mv "$started" "$build/.setup-stamp-$target"
  else
    configure
    # Build output goes to stderr, so `./test | tail` and the tool's own output stay apart.
    cmake --build "$build" -j "$jobs" >&2
  fi
}

install_missing_packages
build_project
