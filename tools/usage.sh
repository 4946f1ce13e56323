# shellcheck shell=bash
# tools/usage.sh: sourced first thing by the scripts in tools/, with the
# script's arguments. It answers "--help" and "-h" and refuses a command
# line that the script does not take, before the script does anything else.
#
#   USAGE_ARGS="0 1" source "$(dirname "${BASH_SOURCE[0]}")/usage.sh" "$@"
#   usage_print FILE   # the comment at the top of FILE, without its '#'
#   usage_number WHAT VALUE LOW HIGH  # refuses a VALUE that is no number
#   usage_build_jobs   # refuses a BUILD_JOBS that is given and no number
#
# set for the source command alone:
#   USAGE_OPTIONS="-s --replay"  the options the script takes (default none)
#   USAGE_ARGS="0 1"             it takes 0 to 1 other arguments ("2 +": 2 or
#                                more; default: any number)
#   USAGE_TEXT=1                 its arguments after its options are text
#
# "--help" or "-h" as an option prints the script's usage (the comment at
# its top) on standard output and ends the script (status 0). Any other
# argument that starts with "-" and is none of USAGE_OPTIONS, and a number
# of other arguments outside USAGE_ARGS, get one line on standard error and
# status 2. Without USAGE_TEXT every argument that starts with "-" is an
# option, wherever it stands: the scripts take folders, files and target
# names, none of which starts with "-". With USAGE_TEXT=1 only the leading
# ones are: the first argument that does not start with "-", or "--", ends
# them, and every word after it is text, "-h" and "--help" among them (the
# script drops that "--" itself; one whose text may be long gives usage.sh
# only the leading words and the one that ends them, since sourcing a file
# with many thousands of arguments takes seconds).

# The comment lines at the top of FILE, after its "#!" line and shellcheck
# directives, up to the first line that is no comment.
usage_print() {
  sed -n '1{/^#!/d}; /^# shellcheck/d; /^#/!q; s/^# \{0,1\}//; p' "$1"
}

# The script as the README names it: tools/NAME or tools/reference/NAME.
usage_script=${BASH_SOURCE[1]:-${BASH_SOURCE[0]}}
usage_name=$usage_script
usage_tools=$(CDPATH='' cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
usage_dir=$(CDPATH='' cd "$(dirname "$usage_script")" && pwd)
if [[ $usage_dir == "$usage_tools" || $usage_dir == "$usage_tools"/* ]]; then
  usage_name=tools${usage_dir#"$usage_tools"}/$(basename "$usage_script")
fi

# TEXT with each control character (a line feed among them) written as
# "\xHH", as the programs of src/ write them, so that a message that quotes
# a value stays on one line.
usage_printable() {
  local text=$1 out='' char k
  if [[ $text != *[[:cntrl:]]* ]]; then
    printf '%s' "$text"
    return
  fi
  local LC_ALL=C
  for ((k = 0; k < ${#text}; k++)); do
    char=${text:k:1}
    [[ $char == [[:cntrl:]] ]] && printf -v char '\\x%02X' "'$char"
    out+=$char
  done
  printf '%s' "$out"
}

# Ends the script with one line on standard error and status 2; the values
# it quotes are written printable.
usage_refuse() {
  echo "$usage_name: $(usage_printable "$*") ($usage_name --help tells the" \
    "usage)" >&2
  exit 2
}

# Ends the script with one line on standard error and status 2 unless VALUE,
# given as WHAT (an option, "-s", or a variable, "BUILD_JOBS="), is a whole
# number from LOW to HIGH written in decimal digits alone (no sign, no
# blank, not empty); HIGH is at most 999999999, so that the shell's
# arithmetic never overflows.
usage_number() {
  if [[ ! $2 =~ ^[0-9]{1,9}$ ]] || ((10#$2 < $3 || 10#$2 > $4)); then
    local given="$1 $2"
    [[ $1 == *= ]] && given="$1$2"
    usage_refuse "$given: not a whole number from $3 to $4"
  fi
}

# Ends the script with one line and status 2 unless PATH, its argument WHAT
# ("LEXICON"), names a file that can be read through: not empty, not a
# folder, a regular file (a device such as /dev/zero would be read without
# end) that may be read.
usage_input_file() {
  [[ -n $2 ]] || usage_refuse "$1 needs a path"
  [[ ! -d $2 ]] || usage_refuse "cannot read $2: it is a folder"
  [[ -e $2 ]] || usage_refuse "cannot read $2: there is no such file, or" \
    "its folder may not be read"
  [[ -f $2 ]] || usage_refuse "cannot read $2: it is no regular file"
  [[ -r $2 ]] || usage_refuse "cannot read $2: it may not be read"
}

# A script that builds, itself or through the scripts it runs, reads
# BUILD_JOBS (tools/build.sh's compile jobs): given (not empty), it is a whole
# number from 1 to 1000, else refused before the script does anything else.
usage_build_jobs() {
  [[ -z ${BUILD_JOBS:-} ]] || usage_number BUILD_JOBS= "$BUILD_JOBS" 1 1000
}

usage_count=0
usage_in_options=1
for usage_arg in "$@"; do
  if ((usage_in_options)) && [[ $usage_arg == -* ]]; then
    if [[ $usage_arg == --help || $usage_arg == -h ]]; then
      usage_print "$usage_script"
      exit 0
    fi
    if [[ ${USAGE_TEXT:-0} == 1 && $usage_arg == -- ]]; then
      usage_in_options=0
      continue
    fi
    usage_known=0
    for usage_option in ${USAGE_OPTIONS:-}; do
      [[ $usage_arg == "$usage_option" ]] && usage_known=1
    done
    if ((!usage_known)); then
      if [[ ${USAGE_TEXT:-0} == 1 ]]; then
        usage_refuse "unknown option $usage_arg; a text that starts with" \
                     "\"-\" goes after \"--\""
      fi
      usage_refuse "unknown option $usage_arg"
    fi
    continue
  fi
  [[ ${USAGE_TEXT:-0} == 1 ]] && usage_in_options=0
  usage_count=$((usage_count + 1))
done
if [[ -n ${USAGE_ARGS:-} ]]; then
  read -r usage_least usage_most <<<"$USAGE_ARGS"
  if ((usage_count < usage_least)); then
    usage_refuse "too few arguments ($usage_count; it takes at least" \
                 "$usage_least)"
  fi
  if [[ $usage_most != + ]] && ((usage_count > usage_most)); then
    if ((usage_most == 0)); then
      usage_refuse "it takes no arguments, not $usage_count"
    fi
    usage_refuse "too many arguments ($usage_count; it takes at most" \
                 "$usage_most)"
  fi
fi
unset usage_arg usage_option usage_known usage_count usage_in_options \
  usage_least usage_most usage_dir usage_tools usage_script
