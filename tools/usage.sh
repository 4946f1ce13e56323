# shellcheck shell=bash
# tools/usage.sh: sourced first thing by the scripts in tools/, with the
# script's arguments. When one of them is "--help" or "-h", the script's
# usage (the comment at its top) goes to standard output and the script
# ends (status 0) before it does anything else.
#
#   source "$(dirname "${BASH_SOURCE[0]}")/usage.sh" "$@"
#   usage_print FILE   # the comment at the top of FILE, without its '#'

# The comment lines at the top of FILE, after its "#!" line and shellcheck
# directives, up to the first line that is no comment.
usage_print() {
  sed -n '1{/^#!/d}; /^# shellcheck/d; /^#/!q; s/^# \{0,1\}//; p' "$1"
}

for usage_arg in "$@"; do
  if [[ $usage_arg == --help || $usage_arg == -h ]]; then
    usage_print "${BASH_SOURCE[1]:-${BASH_SOURCE[0]}}"
    exit 0
  fi
done
unset usage_arg
