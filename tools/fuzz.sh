#!/bin/bash
# Builds the libFuzzer targets (files ending in _fuzzer.cc) with clang into
# build-fuzz/ and runs them.
#
#   tools/fuzz.sh [options] [target...]
#
# With no target named, every target is run, one after the other (or -p at a
# time). Options:
#   -s, --seconds N   run each target for N seconds (default 600)
#   -p, --parallel N  run up to N targets at once (default 1)
#   -j, --jobs N      build with N jobs (default: BUILD_JOBS, else the
#                     number of processors, as tools/build.sh)
#   -k, --keep-going  do not stop a target at its first crash, hang or
#                     out-of-memory (libFuzzer's fork mode)
#   --replay          run each target once over its seed corpus and its saved
#                     crash inputs only, and fail if any of them fails
#   --seeds LIB...    rebuild the seed corpora: build the named libraries'
#                     tests in build/ and run them with TTS_WRITE_FUZZ_SEEDS=1
#   --list            list the targets and their sources
#   -h, --help        this text
#
# Corpora. Beside a target's source <target>.cc sit:
#   <target>_corpus/   seed inputs, written by the library's tests
#                      (TTS_WRITE_FUZZ_SEEDS=1) and kept small;
#   <target>_crashes/  inputs that once crashed, hung or exhausted memory,
#                      kept as regression inputs and replayed by --replay.
# A run reads the seeds and keeps the inputs it finds in
# build-fuzz/fuzz/<target>/corpus/; the inputs of its crashes, hangs and
# out-of-memory failures are saved in build-fuzz/fuzz/<target>/ (crash-*,
# timeout-*, oom-*, leak-*), and its output in build-fuzz/fuzz/<target>/log.
# Every run uses -rss_limit_mb=2048 -timeout=60. A run leaves out what the
# target itself writes (-close_fd_mask=3: the engine's records of every
# refused input would fill gigabytes), so its log holds libFuzzer's lines and
# the reports of its crashes; running the target on a saved input shows the
# records. --replay keeps them. The grammar targets and
# the grapheme-to-phoneme target read, rewrite and decode with budgets far
# smaller than the engine's (values that no bytes back, work of one piece of
# text: grm_fuzz_ops.h), the latter's loads within the engine's load bound,
# so that each input takes milliseconds under the sanitizers.
#
# The English tokenizer's target reads text through the US English voice's
# front end: it loads the voice's files from TTS_FUZZ_VOICEDATA_DIR
# (default build/voicedata/en_us, written by tools/build_voice_data.sh)
# with the definition TTS_FUZZ_PIPELINE (default
# data/en_us_voice/en_us.pipeline), and fails at once without them.
USAGE_OPTIONS="-s --seconds -p --parallel -j --jobs -k --keep-going --replay
  --seeds --list" \
  source "$(dirname "${BASH_SOURCE[0]}")/usage.sh" "$@"
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
OUT_DIR="$BUILD_DIR/fuzz"

seconds=600
parallel=1
jobs="${BUILD_JOBS:-$(nproc)}"
usage_number BUILD_JOBS= "$jobs" 1 1000
keep_going=0
mode=run
targets=()

usage() { usage_print "${BASH_SOURCE[0]}"; }

# The value of option $1, from $2, into option_value as it stands (a
# command substitution would drop its trailing line feeds); one line and
# status 2 when it is missing.
value_of() {
  if (($# < 2)) || [[ $2 == -* ]]; then
    usage_refuse "$1 needs a value"
  fi
  option_value=$2
}

while (($#)); do
  case "$1" in
    -s|--seconds) value_of "$@"; seconds=$option_value
                  usage_number "$1" "$seconds" 1 999999999; shift 2 ;;
    -p|--parallel) value_of "$@"; parallel=$option_value
                   usage_number "$1" "$parallel" 1 1000; shift 2 ;;
    -j|--jobs) value_of "$@"; jobs=$option_value
               usage_number "$1" "$jobs" 1 1000; shift 2 ;;
    -k|--keep-going) keep_going=1; shift ;;
    --replay) mode=replay; shift ;;
    --seeds) mode=seeds; shift ;;
    --list) mode=list; shift ;;
    -h|--help) usage; exit 0 ;;
    -*) echo "fuzz: unknown option $1 (tools/fuzz.sh --help tells the" \
             "usage)" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done

export CCACHE_DIR="${CCACHE_DIR:-/var/cache/ccache}"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=true
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-10G}"

if [[ "$mode" == seeds ]]; then
  # The seeds are written by the tests, from the libraries' own writers, in
  # the ordinary build.
  ((${#targets[@]})) || { echo "fuzz: --seeds needs library names" >&2; exit 2; }
  cmake -S "$ROOT" -B "$ROOT/build" -G Ninja >/dev/null || exit 1
  tests=()
  for lib in "${targets[@]}"; do tests+=("${lib}_test"); done
  cmake --build "$ROOT/build" -j "$jobs" -t "${tests[@]}" || exit 1
  status=0
  for lib in "${targets[@]}"; do
    TTS_WRITE_FUZZ_SEEDS=1 TEST_SRCDIR="$ROOT/src" \
      "$ROOT/build/src/${lib}_test" --gtest_brief=1 || status=1
  done
  exit $status
fi

# Configure the clang build.
if [[ ! -f "$BUILD_DIR/CMakeCache.txt" ]]; then
  CC="${FUZZ_CC:-clang-14}" CXX="${FUZZ_CXX:-clang++-14}" \
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DTTS_FUZZ=ON >/dev/null || exit 1
else
  cmake -S "$ROOT" -B "$BUILD_DIR" >/dev/null || exit 1
fi

declare -A source_of
all=()
while read -r name src; do
  [[ -n "$name" ]] || continue
  all+=("$name")
  source_of[$name]="$src"
done <"$BUILD_DIR/fuzzers.txt"

if [[ "$mode" == list ]]; then
  for t in "${all[@]}"; do echo "$t ${source_of[$t]#$ROOT/}"; done
  exit 0
fi

if ((${#targets[@]} == 0)); then
  targets=("${all[@]}")
fi
for t in "${targets[@]}"; do
  if [[ -z "${source_of[$t]:-}" ]]; then
    echo "fuzz: no fuzz target named $t (see tools/fuzz.sh --list)" >&2
    exit 2
  fi
done
if ((${#targets[@]} == 0)); then
  echo "fuzz: no fuzz targets"
  exit 0
fi

# Only the fuzz targets (and the libraries they link) are built.
cmake --build "$BUILD_DIR" -j "$jobs" -t "${targets[@]}" || exit 1

seed_dir() { echo "$(dirname "${source_of[$1]}")/$1_corpus"; }
crash_dir() { echo "$(dirname "${source_of[$1]}")/$1_crashes"; }

# The voice's files of the English tokenizer's target.
export TTS_FUZZ_VOICEDATA_DIR="${TTS_FUZZ_VOICEDATA_DIR:-$ROOT/build/voicedata/en_us}"
export TTS_FUZZ_PIPELINE="${TTS_FUZZ_PIPELINE:-$ROOT/data/en_us_voice/en_us.pipeline}"

# The libFuzzer options of every run.
COMMON=(-rss_limit_mb=2048 -timeout=60)
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

if [[ "$mode" == replay ]]; then
  status=0
  passed=0
  failures=0
  for t in "${targets[@]}"; do
    inputs=()
    for d in "$(seed_dir "$t")" "$(crash_dir "$t")"; do
      [[ -d "$d" ]] || continue
      while IFS= read -r -d '' f; do inputs+=("$f"); done \
        < <(find "$d" -type f ! -name '.*' -print0 | sort -z)
    done
    mkdir -p "$OUT_DIR/$t"
    log="$OUT_DIR/$t/replay.log"
    if ((${#inputs[@]} == 0)); then
      # Still run it once, over the empty input.
      : >"$OUT_DIR/$t/empty"
      inputs=("$OUT_DIR/$t/empty")
    fi
    if "$BUILD_DIR/$t" "${COMMON[@]}" "${inputs[@]}" >"$log" 2>&1; then
      echo "fuzz: $t: ${#inputs[@]} inputs pass"
      passed=$((passed + 1))
    else
      status=1
      failures=$((failures + 1))
      failed="$(grep -ao 'Running: .*' "$log" | tail -1 | sed 's/Running: //')"
      echo "fuzz: $t: FAILED on ${failed:-?} (log: ${log#$ROOT/})"
      grep -a -m3 -E 'ERROR: (AddressSanitizer|libFuzzer|LeakSanitizer)|runtime error' "$log" \
        | sed 's/^/  /'
    fi
  done
  echo "fuzz: $passed passed, $failures failed"
  exit $status
fi

# One run of target $1; its summary line goes to $OUT_DIR/$1/summary.
run_one() {
  local t="$1"
  local dir="$OUT_DIR/$t"
  mkdir -p "$dir/corpus"
  rm -f "$dir/summary"
  # Inputs saved by an earlier run move aside, so that only this run's count.
  local old
  for old in "$dir"/crash-* "$dir"/timeout-* "$dir"/oom-* "$dir"/leak-* "$dir"/slow-unit-*; do
    [[ -e "$old" ]] && mkdir -p "$dir/earlier" && mv "$old" "$dir/earlier/"
  done
  local dirs=("$dir/corpus")
  local d
  for d in "$(seed_dir "$t")" "$(crash_dir "$t")"; do
    [[ -d "$d" ]] && dirs+=("$d")
  done
  local extra=()
  if ((keep_going)); then
    extra=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  fi
  local start=$SECONDS
  # The target's own output (the engine's records) is dropped; libFuzzer
  # and the sanitizers write to a copy of standard error, kept in the log.
  "$BUILD_DIR/$t" "${COMMON[@]}" -max_total_time="$seconds" \
    -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$dir/" "${extra[@]}" \
    "${dirs[@]}" >"$dir/log" 2>&1
  local rc=$?
  local took=$((SECONDS - start))
  # The last status line holds the counts: "#N ... cov: C ft: F ...".
  local last execs cov ft
  last="$(grep -aE '^#[0-9]+' "$dir/log" | tail -1)"
  execs="$(grep -ao 'stat::number_of_executed_units: [0-9]*' "$dir/log" | tail -1 | grep -o '[0-9]*$')"
  [[ -n "$execs" ]] || execs="$(sed -E 's/^#([0-9]+).*/\1/' <<<"$last")"
  cov="$(grep -oE 'cov: [0-9]+' <<<"$last" | grep -o '[0-9]*')"
  ft="$(grep -oE 'ft: [0-9]+' <<<"$last" | grep -o '[0-9]*')"
  local findings=()
  local f
  for f in "$dir"/crash-* "$dir"/timeout-* "$dir"/oom-* "$dir"/leak-* "$dir"/slow-unit-*; do
    [[ -e "$f" ]] && findings+=("${f#$ROOT/}")
  done
  local verdict=ok
  if ((rc != 0)) || ((${#findings[@]})); then verdict=FINDINGS; fi
  {
    echo "$t: $verdict, ${execs:-?} executions, cov ${cov:-?} ft ${ft:-?}, ${took}s (exit $rc, log ${dir#$ROOT/}/log)"
    for f in "${findings[@]}"; do echo "  saved input: $f"; done
    if ((rc != 0)); then
      grep -a -m3 -E 'ERROR: (AddressSanitizer|libFuzzer|LeakSanitizer)|runtime error|SUMMARY' "$dir/log" \
        | sed 's/^/  /'
    fi
  } >"$dir/summary"
}

echo "fuzz: running ${#targets[@]} targets for ${seconds}s each, $parallel at a time"
running=0
for t in "${targets[@]}"; do
  run_one "$t" &
  running=$((running + 1))
  if ((running >= parallel)); then
    wait -n
    running=$((running - 1))
  fi
done
wait

status=0
for t in "${targets[@]}"; do
  if [[ -f "$OUT_DIR/$t/summary" ]]; then
    cat "$OUT_DIR/$t/summary"
    grep -q "^$t: FINDINGS" "$OUT_DIR/$t/summary" && status=1
  else
    echo "$t: no summary (see ${OUT_DIR#$ROOT/}/$t/log)"
    status=1
  fi
done
if ((status)); then
  echo "fuzz: to keep a saved input as a regression input, copy it into the" \
       "target's <target>_crashes/ directory beside its source."
fi
exit $status
