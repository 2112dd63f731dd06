#!/usr/bin/env bash
# Configures (once) and builds Velkora incrementally. Build output goes to
# standard error; the build folder is printed on standard output, so scripts
# can write dir=$(tools/dev/build.sh).
#   tools/dev/build.sh [--asan|--tsan|--debug] [extra cmake args...]
# Build folders: build/ (RelWithDebInfo), build-asan/ (ASan+UBSan),
# build-tsan/ (ThreadSanitizer), build-debug/ (Debug).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)

type=RelWithDebInfo
dir="$root/build"
case "${1:-}" in
  --asan) type=Sanitize; dir="$root/build-asan"; shift ;;
  --tsan) type=Tsan; dir="$root/build-tsan"; shift ;;
  --debug) type=Debug; dir="$root/build-debug"; shift ;;
esac
if [[ -n "${VELKORA_SANITIZE:-}" && "$type" == RelWithDebInfo ]]; then
  type=Sanitize; dir="$root/build-asan"
fi

{
  if [[ ! -f "$dir/build.ninja" ]]; then
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@"
  fi
  cmake --build "$dir" -j "$(nproc)"
} >&2
echo "$dir"
