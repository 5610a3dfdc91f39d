#!/usr/bin/env bash
# Builds the script parser's fuzz target with clang in build-fuzz/ and runs it for a while
# (30 seconds, or as many as the first argument says) on a copy of the starting corpus. A crash, a
# broken check or a sanitizer report fails the run; libFuzzer leaves the input in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${1:-30}"

cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DKORVATUN_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-fuzz --target korvatun_script_fuzzer

corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
cp tests/fuzz/corpus/* "$corpus"/
build-fuzz/tests/korvatun_script_fuzzer -max_total_time="$seconds" -timeout=10 \
  -dict=tests/fuzz/script.dict -artifact_prefix=build-fuzz/ "$corpus"
