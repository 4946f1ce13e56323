#!/bin/bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$ROOT/tools/setup.sh"
if [[ "${SANITIZE:-0}" == "1" ]]; then
  BUILD_DIR="$ROOT/build-asan"
else
  BUILD_DIR="$ROOT/build"
fi
bash "$ROOT/tools/build.sh" "$BUILD_DIR"
cd "$BUILD_DIR"
ctest -j8 --output-on-failure
# The fuzz targets, built with clang, run over their seeds and saved crash
# inputs (seconds). FUZZ_REPLAY=0 leaves them out.
if [[ "${FUZZ_REPLAY:-1}" == "1" ]]; then
  bash "$ROOT/tools/fuzz.sh" --replay
fi
