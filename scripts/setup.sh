#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing, benchmarking and
# fuzzing zntext need, and nothing when they are all there already.
#
#   scripts/setup.sh
#
# Quiet when there is nothing to do; runs apt-get update once, and only when
# something is missing; uses sudo when not run as root.
set -euo pipefail

packages=(
    build-essential g++ cmake ninja-build pkg-config python3 locales
    libicu-dev                    # character properties, and a benchmark peer
    libgtest-dev googletest       # unit tests
    libbenchmark-dev              # benchmarks
    libexpat1-dev libxml2-dev     # XML benchmark peers
    libsimdjson-dev rapidjson-dev # the JSON text parser, and benchmark peers
    libxxhash-dev                 # the JSON loaders' key hash (header only)
    libmsgpack-dev                # binary JSON benchmark peer (optional)
    libpcre2-dev libre2-dev       # regular-expression benchmark peers
    clang libclang-rt-14-dev      # fuzzers and sanitizers with clang
    doxygen                       # the reference documentation (docs target)
    abigail-tools                 # the ABI check against the last release
    pybind11-dev python3-dev python3-pybind11   # the Python module
    python3-pytest python3-dask python3-distributed python3-pip python3-wheel python3-setuptools
)

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [ "$status" = installed ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
        echo "setup: missing packages (${missing[*]}), and not root and no sudo to install them" >&2
        exit 1
    fi
    as_root=(sudo)
fi

echo "setup: installing ${missing[*]}" >&2
log=$(mktemp "${TMPDIR:-/tmp}/zntext-setup.XXXXXX")
trap 'rm -f "$log"' EXIT
if ! { "${as_root[@]}" apt-get update -q &&
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"; } \
    >"$log" 2>&1 </dev/null; then
    cat "$log" >&2
    echo "setup: apt-get failed" >&2
    exit 1
fi
