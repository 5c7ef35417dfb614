#!/usr/bin/env bash
# Builds the fuzz targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer into
# build/fuzz, seeds each target's corpus and runs it. Usage:
#   fuzz/run.sh [TARGET] [SECONDS] [extra libFuzzer options...]
# TARGET defaults to fuzz_tightsave, SECONDS to 300. The corpus grows in build/fuzz/corpus/TARGET;
# a crash is written to build/fuzz/artifacts/ and the script exits non-zero. Rerun one input with
#   build/fuzz/fuzz/TARGET build/fuzz/artifacts/crash-...
set -euo pipefail
cd "$(dirname "$0")/.."
target="${1:-fuzz_tightsave}"
seconds="${2:-300}"
shift $(( $# > 2 ? 2 : $# ))

scripts/setup
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
# The targets work in a directory of their own, so every path given to them is absolute.
root="$(pwd)"
if [ ! -f build/fuzz/CMakeCache.txt ]; then
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUORVANE_FUZZ=ON -DQUORVANE_TESTS=OFF -DQUORVANE_BENCH=OFF \
    -DCMAKE_C_FLAGS="$sanitizers -fsanitize=fuzzer-no-link" \
    -DCMAKE_CXX_FLAGS="$sanitizers -fsanitize=fuzzer-no-link -Wno-unknown-warning-option" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
fi
cmake --build build/fuzz --target "$target" --parallel "$(nproc)"

corpus="$root/build/fuzz/corpus/$target"
mkdir -p "$corpus" "$root/build/fuzz/artifacts"
# Seeds: the fixture saves, real files of the game's format, both whole and decompressed.
if [ "$target" = fuzz_tightsave ]; then
  for save in tests/fixtures/saves/*.sts; do
    cp "$save" "$corpus/seed-$(basename "$save" .sts)-gz"
    gzip -dc <"$save" >"$corpus/seed-$(basename "$save" .sts)" 2>/dev/null || true
  done
fi
exec "$root/build/fuzz/fuzz/$target" "$corpus" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=4096 \
  -artifact_prefix="$root/build/fuzz/artifacts/" -print_final_stats=1 "$@"
