#!/bin/bash
# Configures and builds the project.
#   tools/build.sh [build-dir]
# SANITIZE=1 selects the AddressSanitizer + UndefinedBehaviorSanitizer build
# (default directory build-asan); otherwise the default directory is build.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

if [[ "${SANITIZE:-0}" == "1" ]]; then
  BUILD_DIR="${1:-$ROOT/build-asan}"
  EXTRA=(-DTTS_SANITIZE=ON)
else
  BUILD_DIR="${1:-$ROOT/build}"
  EXTRA=(-DTTS_SANITIZE=OFF)
fi

# The compiler cache lives outside the clone; paths are made relative to the
# source root so that a fresh clone in another folder still hits the cache.
export CCACHE_DIR="${CCACHE_DIR:-/var/cache/ccache}"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=true
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-10G}"
mkdir -p "$CCACHE_DIR"

cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja "${EXTRA[@]}"
cmake --build "$BUILD_DIR" -j "$(nproc)"
