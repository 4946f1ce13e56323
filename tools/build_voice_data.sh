#!/bin/bash
# Builds the voice data tools and runs them into build/voicedata/en_us/.
# A step whose output files already exist is skipped; delete a file (or the
# directory) to build it again.
#
#   tools/build_voice_data.sh [BUILD_DIR]
set -euo pipefail

cd "$(dirname "$0")/.."
build=${1:-build}
out=$build/voicedata/en_us
festlex=/usr/share/festival/dicts/cmu/cmudict-0.4.out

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

# step NAME OUTPUT... -- COMMAND...: runs the command unless every output
# exists.
step() {
  local name=$1
  shift
  local outputs=() missing=0
  while [[ $1 != -- ]]; do
    outputs+=("$1")
    [[ -e $out/$1 ]] || missing=1
    shift
  done
  shift
  if ((missing)); then
    echo "build_voice_data: $name"
    "$@"
  else
    echo "build_voice_data: $name: up to date"
  fi
}

step "phonology" en_us_phonology.pb -- \
  "$build/src/voicedata_phonology" "$out"
# Lexicons written before the heteronym readings that festlex-cmu lacks were
# added (read_v and the like, which the homograph definitions name) are
# written again, and the homograph definitions made from them too.
# So are lexicons written before the -s forms got the verb readings of
# their bases (winds_v).
if [[ -f $out/en_us_lexicon.txt ]] &&
   { ! grep -q '^w {id: "read_v"' "$out/en_us_lexicon.txt" ||
     ! grep -q '^w {id: "winds_v"' "$out/en_us_lexicon.txt"; }; then
  rm -f "$out/en_us_lexicon.txt" "$out/en_us_lexicon.bin" \
        "$out/en_us_lexicon.kelvo" "$out/en_us_homographs.pb"
fi
step "lexicons" en_us_lexicon.txt en_us_lexicon.bin en_us_lexicon.kelvo \
     festlex-cmu.copyright -- \
  "$build/src/voicedata_convert_lexicon" "$out"
# Order 7, one phoneme per grapheme pair, 15 alignment iterations; n-grams
# of four units or more seen once are pruned (about a quarter of the
# unpruned model's size for under 1.5 points of word error rate).
# A newer lexicon trains the model (and its report) again.
if [[ $out/en_us_lexicon.txt -nt $out/en_us_g2p.fst ]]; then
  rm -f "$out/en_us_g2p.fst" "$out/en_us_g2p_report.txt"
fi
step "grapheme-to-phoneme model" en_us_g2p.fst -- \
  "$build/src/voicedata_g2p_train" "$out" 7 1 15 2 4
step "grapheme-to-phoneme report" en_us_g2p_report.txt -- \
  "$build/src/voicedata_g2p_report" "$out"
# Homograph definitions written before the inflected heteronyms had their
# own (the context "just deserts" among them) are written again.
# Those written before the role rules (the word class "plural_determiner"
# among them) too.
if [[ -f $out/en_us_homographs.pb ]] &&
   { ! grep -q 'just deserts' "$out/en_us_homographs.pb" ||
     ! grep -q 'plural_determiner' "$out/en_us_homographs.pb"; }; then
  rm -f "$out/en_us_homographs.pb"
fi
# A grammar tool newer than the grammars (rebuilt since they were written)
# writes them again: it takes seconds, and the grammars follow its code.
if [[ $build/src/voicedata_grammars_build -nt $out/en_us_textnorm.far ]]; then
  rm -f "$out/en_us_textnorm.far" "$out/en_us_engine_config.pb" \
        "$out/en_us_homographs.pb" "$out/en_us_roman_numerals.pb"
fi
step "text-normalization grammars" en_us_textnorm.far en_us_engine_config.pb \
     en_us_homographs.pb en_us_roman_numerals.pb -- \
  "$build/src/voicedata_grammars_build" "$out" "$out/en_us_lexicon.txt"
# The word classes the HMM voice's trees were trained on: festival labels
# the lexicon's words with its own part-of-speech guess. A newer lexicon
# labels them again.
if [[ $out/en_us_lexicon.txt -nt $out/en_us_word_classes.txt ]]; then
  rm -f "$out/en_us_word_classes.txt"
fi
step "word classes (festival)" en_us_word_classes.txt -- \
  bash tools/festival_word_classes.sh "$out/en_us_lexicon.txt" \
    "$out/en_us_word_classes.txt"
# The converter lists every question it mapped to a nearby feature; the list
# goes to a file beside the voice. Newer word classes convert the voice
# again.
if [[ $out/en_us_word_classes.txt -nt $out/en_us_slt_hmm.params ]]; then
  rm -f "$out/en_us_slt_hmm.params"
fi
convert_hts_voice() {
  "$build/src/hts_convert" "$out" "$out/en_us_word_classes.txt" \
    >"$out/en_us_slt_hmm.mapping.txt"
}
step "HMM voice" en_us_slt_hmm.voice en_us_slt_hmm.params \
     COPYRIGHT.festvox-us-slt-hts -- convert_hts_voice
echo "build_voice_data: done: $out"
