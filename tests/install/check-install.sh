#!/usr/bin/env bash
# Usage: tests/install/check-install.sh BUILD_DIR
#
# Installs the (built) tree in BUILD_DIR into a temporary prefix, then builds
# and runs, outside the source tree and against that prefix only:
#   1. tests/install/consumer through find_package(ZnText) -> ZnText::zntext,
#   2. the same program through pkg-config zntext, as C++17 and as C++20,
#   3. examples/ through find_package, as C++17 and as C++20, each example
#      run on its sample in examples/data,
#   4. the installed zntext tool on the sample file.
# It also checks the shared object's SONAME against the installed version.h.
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

# Below 1.0 each minor version may break the ABI: SONAME libzntext.so.0.MINOR.
version_h=$prefix/include/zntext/version.h
[ -f "$version_h" ] || { echo "check-install: include/zntext/version.h not installed" >&2; exit 1; }
major=$(sed -n 's/^#define ZNTEXT_VERSION_MAJOR //p' "$version_h")
minor=$(sed -n 's/^#define ZNTEXT_VERSION_MINOR //p' "$version_h")
if [ "$major" = 0 ]; then want_soname=libzntext.so.0.$minor; else want_soname=libzntext.so.$major; fi
library=$(find "$prefix" -name 'libzntext.so' -print -quit)
soname=$(objdump -p "$library" | sed -n 's/^ *SONAME *//p')
[ "$soname" = "$want_soname" ] || { echo "check-install: SONAME $soname, expected $want_soname" >&2; exit 1; }
echo "soname: $soname"

# Only the prefix may provide zntext: no build tree, no source include path.
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
quiet cmake -S "$src/tests/install/consumer" -B "$work/cmake" "${generator[@]}" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix"
quiet cmake --build "$work/cmake"
echo "find_package: $("$work/cmake/consumer")"
# The package asks its users for C++17 as a usage requirement, not a flag.
grep -rqs "INTERFACE_COMPILE_FEATURES \"cxx_std_17\"" "$prefix" ||
    { echo "check-install: ZnText::zntext does not require cxx_std_17 of its users" >&2; exit 1; }

pc=$(find "$prefix" -name zntext.pc -print -quit)
[ -n "$pc" ] || { echo "check-install: zntext.pc not installed" >&2; exit 1; }
export PKG_CONFIG_PATH=$(dirname "$pc")
libdir=$(pkg-config --variable=libdir zntext)
[ -d "$libdir" ] || { echo "check-install: zntext.pc names libdir $libdir, which does not exist" >&2; exit 1; }
# The user's -std must stand: the .pc file may not bring one of its own.
for std in 17 20; do
    # shellcheck disable=SC2046 # pkg-config output is a list of flags
    quiet "${CXX:-c++}" -std=c++$std -DZN_EXPECT_CPLUSPLUS=20${std}00L "$src/tests/install/consumer/main.cpp" \
        -o "$work/consumer-pc$std" $(pkg-config --cflags zntext) $(pkg-config --libs zntext) "-Wl,-rpath,$libdir"
    echo "pkg-config, C++$std: $("$work/consumer-pc$std")"
done

expected=$(python3 -c 'import sys; print(open(sys.argv[1], "rb").read().decode("utf-16"), end="")' \
    "$src/examples/data/greeting-utf16.txt")
data=$src/examples/data

# Runs example NAME with ARGS...; its standard output and error go to
# $work/out and $work/err; fails unless it exits with STATUS.
run_example() {
    local status=$1 name=$2 got=0
    shift 2
    "$bin/$name" "$@" >"$work/out" 2>"$work/err" || got=$?
    if [ "$got" != "$status" ]; then
        echo "check-install: examples/$name $* exited with $got, not $status" >&2
        cat "$work/out" "$work/err" >&2
        exit 1
    fi
}
# Fails unless FILE holds the text TEXT (a fixed string).
expect_in() {
    grep -qF -- "$2" "$work/$1" || { echo "check-install: expected \"$2\" in:" >&2; cat "$work/$1" >&2; exit 1; }
}

for std in 17 20; do
    bin=$work/examples$std
    quiet cmake -S "$src/examples" -B "$bin" "${generator[@]}" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_STANDARD=$std -DCMAKE_CXX_EXTENSIONS=OFF
    quiet cmake --build "$bin"
    grep -rqs -- "-std=c++$std" "$bin" || { echo "check-install: the examples were not compiled as C++$std" >&2; exit 1; }

    actual=$("$bin/hello" "$data/greeting-utf16.txt" 2>/dev/null)
    [ "$actual" = "$expected" ] || { echo "check-install: examples/hello printed the wrong text:" >&2; echo "$actual" >&2; exit 1; }

    # A lead byte without its continuation, a stray continuation byte and a
    # sequence cut off by the end of the file.
    run_example 1 transcode UTF-8 UTF-16LE "$data/broken-utf8.txt"
    expect_in err "2 invalid UTF-8 sequences, the first at byte 16"
    expect_in err "the input ends inside a UTF-8 sequence"
    run_example 0 transcode UTF-8 ISO-8859-1 "$data/catalogue.xml"

    run_example 0 count_elements "$data/catalogue.xml"
    expect_in out "7 elements, 6 attributes" # xmlns:p is a namespace declaration
    expect_in out "price: 2"
    run_example 0 count_elements "$data/duplicate-attribute.xml"
    run_example 1 count_elements --strict "$data/duplicate-attribute.xml"
    expect_in err "duplicate-attribute.xml:2:"

    run_example 0 json_block "$data/inventory.json" "$work/inventory.zbjs"
    expect_in out '"name": "Zuckerdose'
    [ -s "$work/inventory.zbjs" ] || { echo "check-install: examples/json_block wrote no block" >&2; exit 1; }

    run_example 0 string_refs "$data/settings.conf"
    expect_in out "colour = grün  (line 5"
    expect_in out "timeout = 30  (line 3"

    run_example 0 find_matches '([a-z]+) += ([0-9a-z]+)' "$data/settings.conf"
    expect_in out '\1=timeout  \2=30'
    run_example 1 find_matches 'absent' "$data/settings.conf"

    echo "examples, C++$std: $(find "$bin" -maxdepth 1 -type f -executable | wc -l) programs built and run"
done

if [ -x "$prefix/bin/zntext" ]; then
    # No LD_LIBRARY_PATH: the installed tool must find the library by itself.
    actual=$("$prefix/bin/zntext" transcode -f UTF-16 -t UTF-8 \
        "$src/examples/data/greeting-utf16.txt")
    [ "$actual" = "$expected" ] || { echo "check-install: the installed zntext tool printed the wrong text" >&2; exit 1; }
    echo "tool: zntext transcode ok"
fi
