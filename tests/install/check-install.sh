#!/usr/bin/env bash
# Usage: tests/install/check-install.sh BUILD_DIR
#
# Installs the (built) tree in BUILD_DIR into a temporary prefix, then builds
# and runs, outside the source tree and against that prefix only:
#   1. tests/install/consumer through find_package(ZnText) -> ZnText::zntext,
#   2. the same program through pkg-config zntext,
#   3. examples/ through find_package, run on the sample file,
#   4. the installed zntext tool on the sample file.
# Prints one line per step; exits non-zero on the first failure.
set -euo pipefail

if [ $# -ne 1 ] || [ ! -f "$1/CMakeCache.txt" ]; then
    echo "usage: $0 BUILD_DIR (a configured and built zntext tree)" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/zntext-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

# Runs a command quietly; shows its output only when it fails.
quiet() {
    local log=$work/step.log
    if ! "$@" >"$log" 2>&1; then
        echo "check-install: failed: $*" >&2
        cat "$log" >&2
        exit 1
    fi
}

quiet cmake --install "$build" --prefix "$prefix"
for header in core.h codecs.h global.h; do
    [ -f "$prefix/include/zntext/$header" ] || { echo "check-install: include/zntext/$header not installed" >&2; exit 1; }
done
if find "$prefix/include" -name '*_p.h' | grep -q .; then
    echo "check-install: internal headers were installed:" >&2
    find "$prefix/include" -name '*_p.h' >&2
    exit 1
fi
echo "install: $(find "$prefix" -type f | wc -l) files"

# Only the prefix may provide zntext: no build tree, no source include path.
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
quiet cmake -S "$src/tests/install/consumer" -B "$work/cmake" "${generator[@]}" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix"
quiet cmake --build "$work/cmake"
echo "find_package: $("$work/cmake/consumer")"

pc=$(find "$prefix" -name zntext.pc -print -quit)
[ -n "$pc" ] || { echo "check-install: zntext.pc not installed" >&2; exit 1; }
export PKG_CONFIG_PATH=$(dirname "$pc")
libdir=$(pkg-config --variable=libdir zntext)
[ -d "$libdir" ] || { echo "check-install: zntext.pc names libdir $libdir, which does not exist" >&2; exit 1; }
# shellcheck disable=SC2046 # pkg-config output is a list of flags
quiet "${CXX:-c++}" "$src/tests/install/consumer/main.cpp" -o "$work/consumer-pc" \
    $(pkg-config --cflags zntext) $(pkg-config --libs zntext) "-Wl,-rpath,$libdir"
echo "pkg-config: $("$work/consumer-pc")"

quiet cmake -S "$src/examples" -B "$work/examples" "${generator[@]}" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix"
quiet cmake --build "$work/examples"
expected=$(python3 -c 'import sys; print(open(sys.argv[1], "rb").read().decode("utf-16"), end="")' \
    "$src/examples/data/greeting-utf16.txt")
actual=$("$work/examples/hello" "$src/examples/data/greeting-utf16.txt" 2>/dev/null)
[ "$actual" = "$expected" ] || { echo "check-install: examples/hello printed the wrong text:" >&2; echo "$actual" >&2; exit 1; }
echo "examples: hello ok"

if [ -x "$prefix/bin/zntext" ]; then
    # No LD_LIBRARY_PATH: the installed tool must find the library by itself.
    actual=$("$prefix/bin/zntext" transcode -f UTF-16 -t UTF-8 \
        "$src/examples/data/greeting-utf16.txt")
    [ "$actual" = "$expected" ] || { echo "check-install: the installed zntext tool printed the wrong text" >&2; exit 1; }
    echo "tool: zntext transcode ok"
fi
