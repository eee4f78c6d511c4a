#!/usr/bin/env bash
# The fuzzers' share of the test command: builds the fuzz preset, replays every target's corpus
# and its past findings (fuzz/regressions/<target>/), then fuzzes each target for
# FUZZ_SMOKE_SECONDS (default 10) without touching the committed corpus. Fails on any finding.
# The mutations come from a fixed seed (FUZZ_SMOKE_SEED) and Qt's hashing is unseeded, so runs
# walk nearly the same sequence and a longer local run covers what CI's 10 s will try; campaigns
# (scripts/fuzz.sh) seed afresh and are where new findings should come from.
set -euo pipefail
cd "$(dirname "$0")/.."

SMOKE_SECONDS=${FUZZ_SMOKE_SECONDS:-10}
SMOKE_SEED=${FUZZ_SMOKE_SEED:-1}
export QT_HASH_SEED=0
JOBS=${FUZZ_JOBS:-$(( $(nproc) > 4 ? 4 : $(nproc) ))}
cmake --preset fuzz
cmake --build --preset fuzz
command -v llvm-symbolizer-14 >/dev/null && export ASAN_SYMBOLIZER_PATH=$(command -v llvm-symbolizer-14)

BIN=build/fuzz/fuzz
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT

smoke_target() {
  local t=$1
  local dirs=("fuzz/corpus/$t") dict=()
  [ -d "fuzz/regressions/$t" ] && dirs+=("fuzz/regressions/$t")
  [ -f "fuzz/dict/$t.dict" ] && dict=(-dict="fuzz/dict/$t.dict")
  mkdir -p "$OUT/$t.new" "$OUT/$t.findings"
  local flags=(-rss_limit_mb=2048 -timeout=10 -artifact_prefix="$OUT/$t.findings/")
  if ! "$BIN/fuzz_$t" "${flags[@]}" -runs=0 "${dirs[@]}" >"$OUT/$t.log" 2>&1 ||
     ! "$BIN/fuzz_$t" "${flags[@]}" "${dict[@]}" -seed="$SMOKE_SEED" -max_total_time="$SMOKE_SECONDS" -max_len=65536 \
       "$OUT/$t.new" "${dirs[@]}" >>"$OUT/$t.log" 2>&1; then
    echo "fuzz target $t FAILED:"
    tail -n 60 "$OUT/$t.log"
    return 1
  fi
  echo "fuzz target $t: corpus replayed, ${SMOKE_SECONDS} s without findings"
}
export -f smoke_target
export BIN OUT SMOKE_SECONDS SMOKE_SEED

targets=()
for dir in fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
printf '%s\n' "${targets[@]}" | xargs -P "$JOBS" -I{} bash -c 'smoke_target "$1"' _ {}
