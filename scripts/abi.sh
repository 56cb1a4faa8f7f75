#!/usr/bin/env bash
# Usage: scripts/abi.sh dump | check
#
# The shared object's ABI, as libabigail sees it through the public headers:
#   dump   builds the library (build/abi, RelWithDebInfo) and writes its ABI
#          to abi/libzntext-VERSION.abi.xz, VERSION being the project version;
#          a release commits that file before it is tagged vVERSION.
#   check  compares the library built from this tree with the dump the
#          previous release (the newest tag v* reachable from HEAD) recorded.
#          Passes when there is no release yet. While the SONAME stays the
#          same an incompatible change fails; a new SONAME (a new 0.MINOR, or
#          a new MAJOR) may break the ABI, and the changes are only listed.
set -euo pipefail

cd "$(dirname "$0")/.."
mode=${1:-}
if [ "$mode" != dump ] && [ "$mode" != check ]; then
    echo "usage: $0 dump|check" >&2
    exit 2
fi

tag=
if [ "$mode" = check ]; then
    tag=$(git describe --tags --abbrev=0 --match 'v[0-9]*' HEAD 2>/dev/null || true)
    if [ -z "$tag" ]; then
        if [ "$(git rev-parse --is-shallow-repository)" = true ]; then
            echo "abi: a shallow clone holds no release tags: fetch them (git fetch --unshallow --tags)" >&2
            exit 1
        fi
        echo "abi: no previous release (no tag v* before HEAD): nothing to compare against"
        exit 0
    fi
fi

build=build/abi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZNTEXT_BUILD_TESTS=OFF -DZNTEXT_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" --target zntext >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
library=$(find "$build" -maxdepth 1 -name 'libzntext.so.*.*.*' -print -quit)
[ -n "$library" ] || { echo "abi: no libzntext.so built in $build" >&2; exit 1; }
# The XML of the public types and exported symbols, compressed (about 300 kB).
dump() {
    abidw --headers-dir include/zntext --header-file "$build/include/zntext/version.h" --drop-private-types \
        --drop-undefined-syms --no-corpus-path --no-show-locs "$library" | xz -9 >"$1"
}

if [ "$mode" = dump ]; then
    mkdir -p abi
    dump "abi/libzntext-$version.abi.xz"
    echo "abi: wrote abi/libzntext-$version.abi.xz; commit it with the release, then tag v$version"
    exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
recorded="abi/libzntext-${tag#v}.abi.xz"
if ! git show "$tag:$recorded" 2>/dev/null | xz -dc >"$work/old.abi" 2>/dev/null; then
    echo "abi: release $tag recorded no $recorded (scripts/abi.sh dump before tagging)" >&2
    exit 1
fi
dump "$work/new.abi.xz"
xz -d "$work/new.abi.xz"
old_soname=$(sed -n 's/.*soname=.\([^"'"'"']*\).*/\1/p' "$work/old.abi" | head -1)
new_soname=$(sed -n 's/.*soname=.\([^"'"'"']*\).*/\1/p' "$work/new.abi" | head -1)
status=0
abidiff --no-added-syms "$work/old.abi" "$work/new.abi" >"$work/report" || status=$?
cat "$work/report"
# abidiff's status bits: 1 error, 2 usage, 4 a change, 8 an incompatible change.
if [ $((status & 3)) -ne 0 ]; then
    echo "abi: abidiff failed ($status)" >&2
    exit 1
fi
if [ $((status & 8)) -ne 0 ]; then
    if [ "$old_soname" = "$new_soname" ]; then
        echo "abi: incompatible change against $tag while the SONAME stays $new_soname" >&2
        exit 1
    fi
    echo "abi: incompatible changes against $tag, allowed by the new SONAME ($old_soname -> $new_soname)"
else
    echo "abi: compatible with $tag ($old_soname -> $new_soname)"
fi
