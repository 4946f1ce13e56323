# shellcheck shell=bash
# Sourced by the scripts that run festival (Debian packages festival and
# festvox-us-slt-hts) as a black box over Scheme scripts they write.
#
#   source tools/festival.sh
#   festival_require NAME   # exits 1 with "NAME: ..." when festival is absent

# Exits the script with a message naming it when festival is not installed.
festival_require() {
  if ! command -v festival >/dev/null; then
    echo "$1: festival is not installed (tools/setup.sh)" >&2
    exit 1
  fi
}
