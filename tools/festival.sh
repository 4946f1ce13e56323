# shellcheck shell=bash
# Sourced by the scripts that run festival (Debian packages festival and
# festvox-us-slt-hts) as a black box over Scheme scripts they write.
#
#   source tools/festival.sh
#   festival_require NAME   # exits 1 with "NAME: ..." when festival is absent

# Run rather than sourced, it only answers "--help" (or "-h") with the
# comment above.
if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  source "$(dirname "${BASH_SOURCE[0]}")/usage.sh" "$@"
  echo "$(basename "$0"): a file that other scripts source (--help)" >&2
  exit 2
fi

# Exits the script with a message naming it when festival is not installed.
festival_require() {
  if ! command -v festival >/dev/null; then
    echo "$1: festival is not installed (tools/setup.sh)" >&2
    exit 1
  fi
}
