#!/bin/bash
# Builds the voice data tools and runs them into build/voicedata/en_us/.
# A step runs when its outputs are missing or were made from other programs
# or inputs than those of this run (the stamps below); otherwise it is
# skipped.
#
#   tools/build_voice_data.sh [BUILD_DIR]
USAGE_ARGS="0 1" source "$(dirname "${BASH_SOURCE[0]}")/usage.sh" "$@"
usage_build_jobs
set -euo pipefail

cd "$(dirname "$0")/.."
build=${1:-build}
out=$build/voicedata/en_us
festlex=/usr/share/festival/dicts/cmu/cmudict-0.4.out
# The words the package adds beside its dictionary (contractions, "o'clock").
festlex_extra=/usr/share/festival/dicts/cmu/cmulex.scm
hts_voice=/usr/share/festival/voices/us/cmu_us_slt_arctic_hts/hts/cmu_us_slt_arctic_hts.htsvoice

if [[ ! -f $festlex ]]; then
  echo "build_voice_data: $festlex is missing; install the Debian package" \
       "festlex-cmu (tools/setup.sh)" >&2
  exit 1
fi
if ! command -v festival >/dev/null; then
  echo "build_voice_data: festival is missing (it labels the word classes);" \
       "install the Debian package festival (tools/setup.sh)" >&2
  exit 1
fi

# One command at a time builds a tree's programs and data: another waits
# (tools/build_lock.sh).
# shellcheck source=tools/build_lock.sh
source tools/build_lock.sh
build_lock "$build" build_voice_data
programs=(voicedata_phonology voicedata_convert_lexicon voicedata_g2p_train
          voicedata_g2p_report voicedata_grammars_build hts_convert)
echo "build_voice_data: building ${programs[*]}"
# Through tools/build.sh, so that the compiler cache is shared with every
# other build; ninja's progress shows (a fresh build compiles several hundred
# files). BUILD_JOBS=N sets the parallel jobs (default: the number of
# processors, as tools/build.sh).
build_programs() {
  local sanitize=0
  # A build directory keeps the sanitizer setting it was configured with.
  grep -qx "TTS_SANITIZE:BOOL=ON" "$build/CMakeCache.txt" 2>/dev/null &&
    sanitize=1
  SANITIZE=$sanitize bash tools/build.sh "$build" "$@"
}
build_programs "${programs[@]}"
mkdir -p "$out"

# The steps and their stamps (tools/voice_data_steps.sh).
# shellcheck source=tools/voice_data_steps.sh
source tools/voice_data_steps.sh
bin=$build/src
step_paths "$out" "$bin"
step phonology "phonology" en_us_phonology.pb -- \
  "$bin/voicedata_phonology" -- \
  "$bin/voicedata_phonology" "$out"
step lexicons "lexicons" en_us_lexicon.txt en_us_lexicon.bin \
     en_us_lexicon.kelvo en_us_lexicon_problems.txt festlex-cmu.copyright -- \
  "$bin/voicedata_convert_lexicon" "$out/en_us_phonology.pb" "$festlex" \
  /usr/share/doc/festlex-cmu/copyright "$festlex_extra" -- \
  "$bin/voicedata_convert_lexicon" "$out" "$festlex" \
  /usr/share/doc/festlex-cmu/copyright "$festlex_extra"
# Order 7, one phoneme per grapheme pair, 15 alignment iterations; n-grams
# of four units or more seen once are pruned (about a quarter of the
# unpruned model's size for under 1.5 points of word error rate).
step g2p_model "grapheme-to-phoneme model" en_us_g2p.fst -- \
  "$bin/voicedata_g2p_train" "$out/en_us_phonology.pb" \
  "$out/en_us_lexicon.txt" -- \
  "$bin/voicedata_g2p_train" "$out" 7 1 15 2 4
step g2p_report "grapheme-to-phoneme report" en_us_g2p_report.txt -- \
  "$bin/voicedata_g2p_report" "$out/en_us_phonology.pb" \
  "$out/en_us_lexicon.txt" "$out/en_us_g2p.fst" -- \
  "$bin/voicedata_g2p_report" "$out"
step grammars "text-normalization grammars" en_us_textnorm.far \
     en_us_engine_config.pb en_us_homographs.pb en_us_roman_numerals.pb -- \
  "$bin/voicedata_grammars_build" "$out/en_us_phonology.pb" \
  "$out/en_us_lexicon.txt" -- \
  "$bin/voicedata_grammars_build" "$out" "$out/en_us_lexicon.txt"
# The word classes the HMM voice's trees were trained on: festival labels
# the lexicon's words with its own part-of-speech guess.
step word_classes "word classes (festival)" en_us_word_classes.txt -- \
  tools/festival_word_classes.sh tools/festival.sh "$(command -v festival)" \
  "$hts_voice" "$out/en_us_lexicon.txt" -- \
  bash tools/festival_word_classes.sh "$out/en_us_lexicon.txt" \
    "$out/en_us_word_classes.txt"
# The converter lists every question it mapped to a nearby feature; the list
# goes to a file beside the voice, written new and renamed over the old one
# (as the programs write every voice file), so that a program reading the
# old one keeps its bytes.
#   convert_hts_voice HTS_CONVERT OUT_DIR ARGUMENT...
convert_hts_voice() {
  local list=$2/en_us_slt_hmm.mapping.txt
  if ! "$1" "${@:2}" >"$list.new"; then
    rm -f -- "$list.new"
    return 1
  fi
  mv -f -- "$list.new" "$list"
}
step hmm_voice "HMM voice" en_us_slt_hmm.voice en_us_slt_hmm.params \
     en_us_slt_hmm.mapping.txt COPYRIGHT.festvox-us-slt-hts -- \
  "$bin/hts_convert" "$out/en_us_word_classes.txt" "$hts_voice" \
  /usr/share/doc/festvox-us-slt-hts/copyright -- \
  convert_hts_voice "$bin/hts_convert" "$out" "$out/en_us_word_classes.txt"
echo "build_voice_data: done: $out"
