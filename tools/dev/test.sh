#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
#   tools/dev/test.sh            optimised build with debug info (build/)
#   tools/dev/test.sh --asan     AddressSanitizer + UBSan build (build-asan/)
# Extra arguments after the build option go to ctest (for example -R pack).
# The whole suite (no option, no ctest arguments: what CI runs) also builds
# the fuzz targets with clang and runs each briefly (tools/dev/fuzz.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
"$root/tools/dev/install-deps.sh"

opt=()
case "${1:-}" in --asan|--tsan|--debug) opt=("$1"); shift ;; esac
dir=$("$root/tools/dev/build.sh" "${opt[@]}")

if [[ ${#opt[@]} -eq 0 && $# -eq 0 ]]; then
  "$root/tools/dev/fuzz.sh" "${VELKORA_FUZZ_RUNS:-2000}"
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$dir"
ctest --output-on-failure -j "$(nproc)" "$@"
