#!/usr/bin/env bash
# Builds the fuzz targets in their own folder with clang and runs each for SECONDS:
#   fuzz/run.sh SECONDS [TARGET ...]      (every target when none is named)
# Corpora grow in $FUZZ_BUILD/corpus/<target>, seeded from fuzz/seeds and the run folder's
# sample files; a finding stops the run, keeps its input in $FUZZ_BUILD/findings and prints
# how the target failed. One summary line per target: executions, speed, corpus, findings.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?seconds per target}
shift
build=${FUZZ_BUILD:-build-fuzz}
jobs=${JOBS:-2}

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
[ -f "$build/CMakeCache.txt" ] ||
  cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$jobs" >/dev/null

# Seeds: the reports of fuzz/seeds, the sample HEX files and chip maps of the run folder.
seeds="$build/seeds"
mkdir -p "$seeds/hex" "$seeds/chipmap"
for f in runtime/products/*/*.hex runtime/products/*/*map; do
  case "$f" in *.hex) kind=hex ;; *) kind=chipmap ;; esac
  cp "$f" "$seeds/$kind/$(basename "$(dirname "$f")")-$(basename "$f")"
done
seeds_of() {
  case "$1" in
    fuzz_report | fuzz_payloads) echo fuzz/seeds/reports ;;
    fuzz_intelhex | fuzz_hexfile | fuzz_targetimage) echo "$seeds/hex" ;;
    fuzz_chipmap) echo "$seeds/chipmap" ;;
  esac
}

targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=($(cd "$build/bin" && ls fuzz_*))
mkdir -p "$build/findings" "$build/logs"
failed=0
printf '%-20s %12s %10s %8s %s\n' target executions exec/s corpus findings
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  log="$build/logs/$t.log"
  mkdir -p "$corpus"
  status=0
  # Standard output closed: the readers name refused records there.
  "$build/bin/$t" -max_total_time="$seconds" -timeout=10 -close_fd_mask=1 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$t-" "$corpus" $(seeds_of "$t") >"$log" 2>&1 || status=$?
  runs=$(grep -a 'stat::number_of_executed_units' "$log" | awk '{print $2}')
  speed=$(grep -a 'stat::average_exec_per_sec' "$log" | awk '{print $2}')
  found=0
  if [ $status -ne 0 ]; then
    found=1
    failed=1
  fi
  printf '%-20s %12s %10s %8s %s\n' "$t" "${runs:-?}" "${speed:-?}" "$(ls "$corpus" | wc -l)" "$found"
  if [ $status -ne 0 ]; then
    grep -a -E 'check failed|ERROR|runtime error|SUMMARY|Test unit written' "$log" | head -8
  fi
done
exit $failed
