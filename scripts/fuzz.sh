#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a short while
# (FUZZ_SECONDS, default 20). Any crash fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-20}
if [ ! -f build-fuzz/CMakeCache.txt ]; then
  CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DTIRO_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build-fuzz -j "$(nproc)"
status=0
while read -r fuzzer; do
  [ -n "$fuzzer" ] || continue
  exe=$(find build-fuzz/fuzz -type f -name "$fuzzer" -perm -u+x | head -n1)
  corpus=build-fuzz/corpus/$fuzzer
  mkdir -p "$corpus"
  seeds=()
  # Seed inputs, when a target has any, live in fuzz/seeds/<target>/.
  [ -d "fuzz/seeds/$fuzzer" ] && seeds=("fuzz/seeds/$fuzzer")
  echo "fuzz: $fuzzer for ${seconds}s"
  if ! "$exe" -max_total_time="$seconds" -print_final_stats=0 "$corpus" "${seeds[@]}" >"build-fuzz/$fuzzer.log" 2>&1; then
    echo "fuzz: $fuzzer FAILED; see build-fuzz/$fuzzer.log" >&2
    tail -n 40 "build-fuzz/$fuzzer.log" >&2
    status=1
  fi
done < build-fuzz/fuzzers.txt
exit $status
