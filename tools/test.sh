#!/bin/bash
# Installs what is missing, builds everything, builds the US English voice's
# data from the Debian packages and runs every test: the unit tests (those
# of the real voice included: TTS_REQUIRE_VOICEDATA=1 makes missing voice
# data a failure, not a skip), a short run of the main job (the page program
# speaking a sentence over the served voice, tools/speech_check.sh) and the
# fuzz targets over their seeds (built with clang into a third tree,
# build-fuzz/).
#
# BUILD_JOBS=N sets the parallelism of every step: the compile jobs of the
# three builds and the tests that ctest runs at once (default: the number
# of processors, at most one for each 1.5 GB of memory).
#
#   [BUILD_JOBS=N] [SANITIZE=1] [FUZZ_REPLAY=0] tools/test.sh
#
# SANITIZE=1 builds and tests in build-asan/ (AddressSanitizer and
# UndefinedBehaviorSanitizer) instead of build/; FUZZ_REPLAY=0 leaves the
# fuzz targets out.
USAGE_ARGS="0 0" source "$(dirname "${BASH_SOURCE[0]}")/usage.sh" "$@"
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# By default as many jobs as processors, but no more than one for each 1.5 GB
# of memory: the tests of the voice and the sanitized builds' jobs take up
# to that much each, and a machine may offer more processors than that.
if [[ -n "${BUILD_JOBS:-}" ]]; then
  usage_number BUILD_JOBS= "$BUILD_JOBS" 1 1000
else
  memory_kb=$(awk '/^MemTotal:/ {print $2}' /proc/meminfo)
  BUILD_JOBS=$(( memory_kb / 1572864 ))
  if (( BUILD_JOBS < 1 )); then BUILD_JOBS=1; fi
  if (( BUILD_JOBS > $(nproc) )); then BUILD_JOBS=$(nproc); fi
fi
export BUILD_JOBS
bash "$ROOT/tools/setup.sh"
if [[ "${SANITIZE:-0}" == "1" ]]; then
  BUILD_DIR="$ROOT/build-asan"
else
  BUILD_DIR="$ROOT/build"
fi
bash "$ROOT/tools/build.sh" "$BUILD_DIR"
# The voice data, into BUILD_DIR/voicedata/en_us/ (steps whose programs
# and inputs are those of the last run are skipped).
bash "$ROOT/tools/build_voice_data.sh" "$BUILD_DIR"
export TTS_REQUIRE_VOICEDATA=1
cd "$BUILD_DIR"
ctest -j "$BUILD_JOBS" --output-on-failure
bash "$ROOT/tools/speech_check.sh" "$BUILD_DIR"
# The fuzz targets, built with clang, run over their seeds and saved crash
# inputs (seconds), the English tokenizer's over the voice data built above.
# FUZZ_REPLAY=0 leaves them out.
if [[ "${FUZZ_REPLAY:-1}" == "1" ]]; then
  TTS_FUZZ_VOICEDATA_DIR="$BUILD_DIR/voicedata/en_us" \
    bash "$ROOT/tools/fuzz.sh" --replay
fi
