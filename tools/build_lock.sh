# shellcheck shell=bash
# Sourced by tools/build.sh and tools/build_voice_data.sh: the lock of a
# build tree, so that two commands started together (tools/run.sh and
# tools/speak.sh on a fresh clone, each building build-rel/) build it one
# after the other instead of writing the same files at once.
#
#   source tools/build_lock.sh
#   build_lock BUILD_DIR NAME
#
# build_lock makes BUILD_DIR when it is missing and takes the lock of
# BUILD_DIR/.build.lock (flock) for the rest of the script and the programs
# it runs; while another command holds it, one line on standard error
# ("NAME: waiting for another build of BUILD_DIR to finish") says so, and
# the script waits. A script run by one that holds the lock of the same
# tree (tools/build_voice_data.sh runs tools/build.sh) takes it as its own.

# Run rather than sourced, it only answers "--help" (or "-h") with the
# comment above.
if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  source "$(dirname "${BASH_SOURCE[0]}")/usage.sh" "$@"
  echo "$(basename "$0"): a file that other scripts source (--help)" >&2
  exit 2
fi

build_lock() {
  local lock
  mkdir -p "$1"
  lock="$(cd "$1" && pwd)/.build.lock"
  [[ ${TTS_BUILD_LOCK:-} == "$lock" ]] && return 0
  exec {build_lock_fd}>>"$lock"
  if ! flock -n "$build_lock_fd"; then
    echo "$2: waiting for another build of $1 to finish" >&2
    flock "$build_lock_fd"
  fi
  export TTS_BUILD_LOCK=$lock
}
