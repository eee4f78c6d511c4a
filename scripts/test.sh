#!/usr/bin/env bash
# Builds and runs every test: the suites under the sanitizers and again optimised, since some
# faults show in only one of the two builds; then checks an install of the optimised build, and
# every fuzz target replays its corpus and its past findings and fuzzes briefly.
set -euo pipefail
cd "$(dirname "$0")/.."

for preset in dev opt; do
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
./scripts/check-install.sh build/opt
./scripts/fuzz-smoke.sh
