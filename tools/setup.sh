#!/bin/bash
# Installs the Debian packages that the build and the tests need.
# Only missing packages are installed; run as root on Debian 12.
#
#   tools/setup.sh
USAGE_ARGS="0 0" source "$(dirname "${BASH_SOURCE[0]}")/usage.sh" "$@"
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config lld
  libprotobuf-dev protobuf-compiler
  libfst-dev libfst-tools
  libre2-dev libmarisa-dev libgemmlowp-dev libeigen3-dev
  libsamplerate0-dev libminizip-dev zlib1g-dev libssl-dev
  libfarmhash-dev libcurl4-openssl-dev libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev
  # The tests hold a program's writes back with it (en_us_speak_test).
  strace
  # Source data of the US English voice (tools/build_voice_data.sh).
  festlex-cmu festvox-us-slt-hts
  # Peers the English voice is measured against (tools/reference_check.sh,
  # tools/benchmark.sh).
  festival flite
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "setup: all packages present"
fi
