#!/usr/bin/env bash
# Builds every fuzz target as a libFuzzer program with clang (ASan + UBSan,
# build-fuzz/), runs each over its corpus and then for a fixed number of
# mutated inputs, so that the fuzz build cannot break unnoticed and every
# target runs. The seed is fixed, so a run finds the same inputs every time
# (CI stays deterministic); 60 seconds per target is the ceiling.
#   tools/dev/fuzz.sh [RUNS]     inputs per target, corpus included (default 2000)
# New inputs and crash reproducers go to a scratch folder, never into
# fuzz/corpus/; a crash is printed with its reproducer and fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-2000}
dir="$root/build-fuzz"

targets=()
for src in "$root"/fuzz/fuzz_*.cpp; do
  targets+=("$(basename "$src" .cpp)")
done

{
  if [[ ! -f "$dir/build.ninja" ]]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja \
      -DCMAKE_BUILD_TYPE=Sanitize -DVELKORA_LIBFUZZER=ON
  fi
  cmake --build "$dir" -j "$(nproc)" --target "${targets[@]}"
} >&2

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
passed=0
failed=0
for target in "${targets[@]}"; do
  corpus="$root/fuzz/corpus/${target#fuzz_}"
  mkdir -p "$scratch/$target"
  if "$dir/fuzz/$target" "$scratch/$target" "$corpus" -seed=1 -runs="$runs" -max_total_time=60 -timeout=30 \
      -rss_limit_mb=4096 -artifact_prefix="$scratch/$target/crash-" >"$scratch/$target.log" 2>&1; then
    echo "fuzz: $target ok ($(grep -o 'Done [0-9]* runs' "$scratch/$target.log" | tail -1))"
    passed=$((passed + 1))
  else
    echo "fuzz: $target FAILED"
    tail -60 "$scratch/$target.log"
    failed=$((failed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
((failed == 0))
