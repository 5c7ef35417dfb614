#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang, libFuzzer, AddressSanitizer (with LeakSanitizer)
# and UndefinedBehaviorSanitizer into build/fuzz, seeds their corpora and runs them. Usage:
#   fuzz/run.sh [TARGET|all|build|coverage] [SECONDS] [extra libFuzzer options...]
# TARGET is a file name of fuzz/ without .cpp (fuzz_options, ...); "all" (the default) runs every
# target at once, each for SECONDS (default 300), and prints one summary line per target; "build"
# only builds them; "coverage" replays every corpus in a build with clang's source coverage
# (build/fuzz-cov) and prints how much of each loader the corpora reach. Each target's corpus
# grows in build/fuzz/corpus/TARGET, on top of the seeds made from the game's files and the test
# fixtures (build/fuzz/seeds/TARGET) and the inputs kept in fuzz/corpus/TARGET. A crash is
# written to build/fuzz/artifacts/ and the script exits non-zero; replay one with
#   build/fuzz/fuzz/TARGET build/fuzz/artifacts/TARGET-crash-...
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
mode="${1:-all}"
seconds="${2:-300}"
shift $(( $# > 2 ? 2 : $# ))
build="$root/build/fuzz"
targets=()
for source in fuzz/*.cpp; do targets+=("$(basename "$source" .cpp)"); done

# Configures (once) and builds the given targets into a clang build tree with the given
# instrumentation; the build's output is shown only when it fails.
build_targets() {
  local dir="$1" flags="$2" link="$3"
  shift 3
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DQUORVANE_FUZZ=ON -DQUORVANE_TESTS=OFF -DQUORVANE_BENCH=OFF \
      -DCMAKE_C_FLAGS="$flags -fsanitize=fuzzer-no-link" \
      -DCMAKE_CXX_FLAGS="$flags -fsanitize=fuzzer-no-link -Wno-unknown-warning-option" \
      -DCMAKE_EXE_LINKER_FLAGS="$link" >/dev/null
  fi
  if ! cmake --build "$dir" --target "$@" --parallel "$(nproc)" >"$dir/build.log" 2>&1; then
    cat "$dir/build.log"
    exit 1
  fi
}

scripts/setup
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
case "$mode" in
  all | build) build_targets "$build" "$sanitizers" "-fsanitize=address,undefined" "${targets[@]}" ;;
  coverage) ;;
  *) build_targets "$build" "$sanitizers" "-fsanitize=address,undefined" "$mode" ;;
esac
[ "$mode" = build ] && exit 0

# Copies the game's own files of a target's format into its seed directory.
seed() {
  local target="$1" dir="$build/seeds/$1"
  rm -rf "$dir"
  mkdir -p "$dir"
  case "$target" in
    fuzz_tightsave)
      for save in tests/fixtures/saves/*.sts; do
        cp "$save" "$dir/$(basename "$save" .sts)-gz"
        # shellcheck disable=SC2094 # reads the save, writes its decompressed copy beside the seeds
        gzip -dc <"$save" >"$dir/$(basename "$save" .sts)" 2>/dev/null || true
      done ;;
    fuzz_materials)
      cp config/text/materials "$dir/game"
      cp tests/fixtures/data/materials "$dir/fixture"
      # One material more than the table can count.
      for id in $(seq 1 255); do echo "$id 0 1 1 1 1 1 0 0 0 0 1 2 3 255 s G"; done >"$dir/limit" ;;
    fuzz_components)
      cp tests/fixtures/data/components "$dir/fixture"
      # The game's catalogue in parts of 40 entries (every entry loads a model, which takes
      # time), its models replaced in turn by the target's own.
      awk -v dir="$dir" 'BEGIN { part = 0; split("cube dot half ball short old empty", m, " ") }
           /^#/ || NF == 0 { print > (dir "/game-" part); next }
           { $8 = m[n % 7 + 1]; print > (dir "/game-" part); if (++n % 40 == 0) part++ }' \
        config/text/components ;;
    fuzz_graphics3mp)
      # Models of the game, when they have been generated (scripts/build).
      for model in plating lamp_white window beacon_dim antenna; do
        if [ -f "config/graphics/components/$model.3mp" ]; then
          cp "config/graphics/components/$model.3mp" "$dir/$model"
        fi
      done ;;
    fuzz_language)
      cp config/language/english "$dir/game"
      cp tests/fixtures/data/language "$dir/fixture"
      # More GUI lines than are kept.
      { for _ in $(seq 1 1030); do echo; done; printf '0 #MatStart\n0 #ComStart\n0 #CatStart\n'; } >"$dir/limit" ;;
    fuzz_images)
      cp tests/fixtures/images/*.png tests/fixtures/images/*.tga "$dir/" ;;
    fuzz_shadertext)
      cp config/shaders/*.txt tests/fixtures/shaders/*.txt "$dir/" ;;
    fuzz_vox)
      cp tests/fixtures/vox/*.vox "$dir/" ;;
  esac
}

# The longest input each target is given: a whole catalogue, model or image of the game fits.
max_len() {
  case "$1" in
    fuzz_options | fuzz_shadertext) echo 4096 ;;
    fuzz_materials | fuzz_language) echo 16384 ;;
    fuzz_components) echo 8192 ;;
    fuzz_graphics3mp) echo 20000 ;;
    *) echo 65536 ;;
  esac
}

# The sources of the loaders a target is meant to reach.
sources() {
  case "$1" in
    fuzz_options) echo src/core/options.cpp ;;
    fuzz_materials) echo src/data/materials.cpp src/data/catalogue.cpp ;;
    fuzz_components) echo src/data/components.cpp src/data/catalogue.cpp ;;
    fuzz_graphics3mp) echo src/data/graphics3mp.cpp ;;
    fuzz_language) echo src/data/language.cpp src/gui/tutorial.cpp ;;
    fuzz_images) echo src/render/images.cpp ;;
    fuzz_shadertext) echo src/render/shaders.cpp ;;
    fuzz_tightsave) echo src/persistence/tightsave.cpp ;;
    fuzz_vox) echo src/export/vox.cpp ;;
  esac
}

# The directories a target reads its inputs from, its growing corpus first.
corpora() {
  echo "$build/corpus/$1" "$build/seeds/$1"
  [ -d "fuzz/corpus/$1" ] && echo "$root/fuzz/corpus/$1"
  true
}

# Runs one target for the given seconds with the remaining arguments as extra options.
run() {
  local target="$1" time="$2"
  shift 2
  local dict=()
  mkdir -p "$build/corpus/$target" "$build/artifacts"
  seed "$target"
  [ -f "fuzz/$target.dict" ] && dict=(-dict="$root/fuzz/$target.dict")
  # A single allocation over 512 MiB is a finding: no input of a few kilobytes needs one, and
  # the limit on resident memory misses one whose pages are never touched.
  # shellcheck disable=SC2046
  "$build/fuzz/$target" $(corpora "$target") -max_total_time="$time" -max_len="$(max_len "$target")" \
    -timeout=20 -rss_limit_mb=2048 -malloc_limit_mb=512 -artifact_prefix="$build/artifacts/$target-" -print_final_stats=1 \
    "${dict[@]}" "$@"
}

# Every corpus replayed once with source coverage; one report line per loader source.
if [ "$mode" = coverage ]; then
  covered="$root/build/fuzz-cov"
  build_targets "$covered" "-fprofile-instr-generate -fcoverage-mapping" \
    "-fprofile-instr-generate -fcoverage-mapping" "${targets[@]}"
  mkdir -p "$covered/profiles"
  printf '%-18s %-32s %8s %8s\n' target source regions lines
  for target in "${targets[@]}"; do
    mkdir -p "$build/corpus/$target"
    seed "$target"
    # shellcheck disable=SC2046
    LLVM_PROFILE_FILE="$covered/profiles/$target.profraw" "$covered/fuzz/$target" $(corpora "$target") \
      -runs=0 -max_len="$(max_len "$target")" >/dev/null 2>&1
    llvm-profdata merge -o "$covered/profiles/$target.profdata" "$covered/profiles/$target.profraw"
    for file in $(sources "$target"); do
      llvm-cov report "$covered/fuzz/$target" -instr-profile="$covered/profiles/$target.profdata" "$file" |
        awk -v t="$target" -v f="$file" '$1 == "TOTAL" { printf "%-18s %-32s %8s %8s\n", t, f, $4, $10 }'
    done
  done
  echo "Uncovered lines: llvm-cov show $covered/fuzz/TARGET -instr-profile=$covered/profiles/TARGET.profdata SOURCE"
  exit
fi

if [ "$mode" != all ]; then
  run "$mode" "$seconds" "$@"
  exit
fi

# Every target at once; each one's output goes to build/fuzz/logs/TARGET.log.
mkdir -p "$build/logs"
pids=()
for target in "${targets[@]}"; do
  run "$target" "$seconds" "$@" >"$build/logs/$target.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  target="${targets[$i]}"
  log="$build/logs/$target.log"
  status=0
  wait "${pids[$i]}" || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  inputs=$(find "$build/corpus/$target" -type f | wc -l)
  if [ "$status" -eq 0 ]; then
    echo "fuzz: $target ok: ${runs:-?} runs, ${speed:-?} exec/s, $inputs inputs in its corpus"
  else
    failed=1
    echo "fuzz: $target FAILED (exit $status), log $log:"
    grep -E 'ERROR|SUMMARY|check failed|Test unit written|artifact' "$log" | head -20 || true
  fi
done
exit "$failed"
