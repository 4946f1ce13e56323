# shellcheck shell=bash
# Sourced by tools/build_voice_data.sh: the steps of the voice data, each run
# only when what it is made from changed.
#
#   source tools/voice_data_steps.sh
#   step_paths OUT_DIR BIN_DIR
#   step ID NAME OUTPUT... -- INPUT... -- COMMAND...
#
# Each step writes a stamp beside the data, OUT_DIR/stamps/ID.sha256: a hash
# of its command line and of the contents of the programs, scripts and files
# it reads (the outputs of earlier steps among them). A step runs again when
# one of its outputs is missing or its stamp is missing or differs: after a
# voice-data tool was changed and rebuilt, after an input changed, or when
# the data was built by an older tool. A step whose inputs read as before is
# skipped, so a run with nothing changed runs nothing, and a step that
# writes what it wrote before leaves the steps after it alone. The folders
# OUT_DIR and BIN_DIR count in the command line by their role, not their
# path, so a relative and an absolute path to the same build give the same
# stamps.

# Run rather than sourced, it only answers "--help" (or "-h") with the
# comment above.
if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  source "$(dirname "${BASH_SOURCE[0]}")/usage.sh" "$@"
  echo "$(basename "$0"): a file that other scripts source (--help)" >&2
  exit 2
fi

# The data folder that the outputs are in and the programs' folder.
step_paths() {
  step_out=$1
  step_bin=$2
  mkdir -p "$step_out/stamps"
}

# step_hash COMMAND... -- FILE...: the hash of the command line and of the
# files' contents.
step_hash() {
  {
    local word
    while [[ $1 != -- ]]; do
      word=${1//"$step_out"/OUT_DIR}
      printf '%q ' "${word//"$step_bin"/BIN_DIR}"
      shift
    done
    shift
    echo
    local file
    for file in "$@"; do
      sha256sum <"$file"
    done
  } | sha256sum | cut -d' ' -f1
}

# step ID NAME OUTPUT... -- INPUT... -- COMMAND...: runs the command unless
# every output (in the data folder) exists and the stamp of ID holds the
# hash of the command and its inputs; the stamp is written once the command
# succeeded. A missing input ends the script with a message.
step() {
  local id=$1 name=$2
  shift 2
  local inputs=() missing=0
  while [[ $1 != -- ]]; do
    [[ -e $step_out/$1 ]] || missing=1
    shift
  done
  shift
  while [[ $1 != -- ]]; do
    if [[ ! -f $1 ]]; then
      echo "build_voice_data: $name: $1 is missing" >&2
      exit 1
    fi
    inputs+=("$1")
    shift
  done
  shift
  local hash stamp=$step_out/stamps/$id.sha256
  hash=$(step_hash "$@" -- "${inputs[@]}")
  if ((missing == 0)) && [[ -f $stamp && $(cat "$stamp") == "$hash" ]]; then
    echo "build_voice_data: $name: up to date"
    return
  fi
  echo "build_voice_data: $name"
  rm -f "$stamp"
  "$@"
  echo "$hash" >"$stamp"
}
