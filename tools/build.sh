#!/bin/bash
# Configures (when needed) and builds the project.
#   tools/build.sh [build-dir [target...]]
# With targets, builds only those (and what they need); else everything.
# BUILD_JOBS=N limits the parallel compile jobs (default: the number of
# processors).
# SANITIZE=1 selects the AddressSanitizer + UndefinedBehaviorSanitizer build
# (default directory build-asan); otherwise the default directory is build.
# BUILD_TYPE=Release configures the optimized build (-O2) that the main job
# and the benchmark use (their directory: build-rel); without it a new
# directory gets the test build (-O1).
# Two commands that build the same directory at once build it one after the
# other: the second says that it waits (tools/build_lock.sh).
USAGE_ARGS="0 +" source "$(dirname "${BASH_SOURCE[0]}")/usage.sh" "$@"
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

if [[ "${SANITIZE:-0}" == "1" ]]; then
  BUILD_DIR="${1:-$ROOT/build-asan}"
  SANITIZE_OPTION=ON
else
  BUILD_DIR="${1:-$ROOT/build}"
  SANITIZE_OPTION=OFF
fi
TARGETS=("${@:2}")
usage_build_jobs
# One build of a tree at a time: another command building it waits.
# shellcheck source=tools/build_lock.sh
source "$ROOT/tools/build_lock.sh"
build_lock "$BUILD_DIR" build

# The compiler cache lives outside the clone; paths are made relative to the
# source root so that a fresh clone in another folder still hits the cache.
export CCACHE_DIR="${CCACHE_DIR:-/var/cache/ccache}"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=true
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-10G}"
mkdir -p "$CCACHE_DIR"

# The configure step runs only for a new build directory (or one configured
# with the other sanitizer setting): the build itself re-runs CMake when a
# CMake file or the set of sources has changed.
CACHE="$BUILD_DIR/CMakeCache.txt"
TYPE_OPTION=()
[[ -n "${BUILD_TYPE:-}" ]] && TYPE_OPTION=(-DCMAKE_BUILD_TYPE="$BUILD_TYPE")
if [[ ! -f "$CACHE" || ! -f "$BUILD_DIR/build.ninja" ]] ||
   ! grep -qx "TTS_SANITIZE:BOOL=$SANITIZE_OPTION" "$CACHE" ||
   { [[ -n "${BUILD_TYPE:-}" ]] &&
     ! grep -qx "CMAKE_BUILD_TYPE:STRING=$BUILD_TYPE" "$CACHE"; }; then
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DTTS_SANITIZE="$SANITIZE_OPTION" \
    "${TYPE_OPTION[@]}"
fi
if ((${#TARGETS[@]})); then
  cmake --build "$BUILD_DIR" -j "${BUILD_JOBS:-$(nproc)}" --target "${TARGETS[@]}"
else
  cmake --build "$BUILD_DIR" -j "${BUILD_JOBS:-$(nproc)}"
fi
