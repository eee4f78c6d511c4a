#!/usr/bin/env bash
# Fuzzing campaign: `scripts/fuzz.sh [SECONDS] [TARGET...]` builds the fuzz preset and runs every
# target (or the named ones) for SECONDS (default 600), FUZZ_JOBS at a time (default: half the
# cores, at most 4). A run that finds something is started again for the time left. New
# coverage is merged into fuzz/corpus/<target>/ (-merge=1); findings are kept in
# build/fuzz/findings/<target>/. Prints one line per target: executions, coverage, findings.
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_PER_TARGET=${1:-600}
shift || true
cores=$(nproc)
JOBS=${FUZZ_JOBS:-$(( cores / 2 > 4 ? 4 : (cores / 2 < 1 ? 1 : cores / 2) ))}

if [ -z "${FUZZ_NO_BUILD:-}" ]; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz >/dev/null
fi
BIN=build/fuzz/fuzz
OUT=build/fuzz/campaign
mkdir -p "$OUT"
command -v llvm-symbolizer-14 >/dev/null && export ASAN_SYMBOLIZER_PATH=$(command -v llvm-symbolizer-14)

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for dir in fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

run_target() {
  local t=$1 secs=$2
  local log="$OUT/$t.log" new="$OUT/$t.new" findings="build/fuzz/findings/$t"
  rm -rf "$new" "$log"
  mkdir -p "$new" "$findings" "fuzz/regressions/$t"
  local dict=() end=$(( $(date +%s) + secs )) left runs=0
  [ -f "fuzz/dict/$t.dict" ] && dict=(-dict="fuzz/dict/$t.dict")
  while left=$(( end - $(date +%s) )); [ "$left" -gt 0 ] && [ "$runs" -lt 50 ]; do
    runs=$((runs + 1))
    timeout -k 10 $((left + 120)) "$BIN/fuzz_$t" -max_total_time="$left" -rss_limit_mb=2048 -timeout=10 \
      -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/" "${dict[@]}" \
      "$new" "fuzz/corpus/$t" "fuzz/regressions/$t" >>"$log" 2>&1 || true
  done
  "$BIN/fuzz_$t" -merge=1 -rss_limit_mb=2048 -timeout=10 "fuzz/corpus/$t" "$new" >>"$OUT/$t.merge.log" 2>&1 || true
  local execs cov found
  execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | awk '{s += $2} END {print s + 0}')
  cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1 | awk '{print $2 " edges, " $4 " features"}')
  found=$(find "$findings" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  printf '%-18s %12s executions  %-28s %3s findings\n' "$t" "$execs" "${cov:-no coverage}" "$found" >"$OUT/$t.summary"
}
export -f run_target
export BIN OUT

printf '%s\n' "${targets[@]}" | xargs -P "$JOBS" -I{} bash -c 'run_target "$1" "$2"' _ {} "$SECONDS_PER_TARGET"
printf '%-18s %12s %-40s %s\n' target executions coverage findings
for t in "${targets[@]}"; do cat "$OUT/$t.summary"; done
