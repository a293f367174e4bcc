#!/usr/bin/env bash
# Builds the Debian package zelvellumark from a clean copy of the sources (the files git tracks,
# as they are in the work tree), checks that it holds exactly what `cmake --install` installs,
# and runs lintian on it: any error or warning fails. The package lands in build-deb/.
#
#   scripts/build-deb.sh                          build, run the package's tests, check
#   DEB_BUILD_OPTIONS=nocheck scripts/build-deb.sh   the same without building or running tests
#
# Needs root or sudo for the Debian packages it installs (dpkg-dev, debhelper, lintian and the
# package's Build-Depends).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$top/build-deb"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

say() { printf '== %s\n' "$*" >&2; }

# ---- a clean copy: the tracked files as they are in the work tree, no build trees ----
rm -rf "$out"
mkdir -p "$out"
version="$(dpkg-parsechangelog -l "$top/debian/changelog" -S Version 2>/dev/null ||
           sed -n '1s/^[^(]*(\([^)]*\)).*/\1/p' "$top/debian/changelog")"
src="$out/zelvellumark-$version"
say "copying the sources to $src"
mkdir -p "$src"
# `git stash create` makes a commit of the work tree's tracked changes without touching anything
# (nothing when there are none).
tree="$(git -C "$top" stash create)"
git -C "$top" archive "${tree:-HEAD}" | tar -xf - -C "$src"
# The tests read the real-world PDFs from ../shared/corpus beside the sources.
[ -d "$top/../shared" ] && ln -s "$(cd "$top/../shared" && pwd)" "$out/shared"

# ---- tools and Build-Depends ----
missing=()
for p in dpkg-dev debhelper lintian; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q ' installed$' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  say "installing ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi
if ! (cd "$src" && dpkg-checkbuilddeps >/dev/null 2>&1); then
  say "installing the Build-Depends"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get build-dep -y -qq --no-install-recommends "$src" >&2
fi

# ---- build ----
# A second build of the same sources is quick when ccache is there (CMake reads the launcher
# from the environment); the package itself does not depend on it.
if command -v ccache >/dev/null; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_BASEDIR="$out"
fi
export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:-parallel=$(nproc 2>/dev/null || echo 2)}"
say "dpkg-buildpackage -b -us -uc (DEB_BUILD_OPTIONS=$DEB_BUILD_OPTIONS; log: $out/build.log)"
if ! (cd "$src" && dpkg-buildpackage -b -us -uc) >"$out/build.log" 2>&1; then
  tail -n 60 "$out/build.log" >&2
  say "the package build failed (whole log: $out/build.log)"
  exit 1
fi
deb="$(ls "$out"/zelvellumark_"$version"_*.deb)"
say "built $deb"

# ---- the package holds what cmake --install installs ----
# Differences allowed by Debian's layout: manual pages are compressed, and the package adds
# its changelog and copyright under /usr/share/doc.
staged="$out/cmake-install"
DESTDIR="$staged" cmake --install "$src/debian/build" --prefix /usr >/dev/null
(cd "$staged" && find . ! -type d | sed 's|^\.||' | sort) >"$out/cmake-install.txt"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\.||' |
  grep -v '^/usr/share/doc/zelvellumark/' | sed 's|^\(/usr/share/man/.*\)\.gz$|\1|' | sort >"$out/deb-contents.txt"
if ! diff -u "$out/cmake-install.txt" "$out/deb-contents.txt" >"$out/contents.diff"; then
  cat "$out/contents.diff" >&2
  say "the package's files differ from cmake --install (- only installed, + only packaged)"
  exit 1
fi
say "contents: the same $(wc -l <"$out/deb-contents.txt") files as cmake --install"

# ---- lintian ----
say "lintian"
if ! lintian --fail-on error,warning --display-info "$deb" >"$out/lintian.txt" 2>&1; then
  cat "$out/lintian.txt" >&2
  say "lintian found errors or warnings"
  exit 1
fi
cat "$out/lintian.txt" >&2
say "lintian: no error, no warning"
say "install with: sudo apt install $deb"
