#!/bin/bash
# Checks the converted US English HMM voice against festival rendering the
# same sentences with the same HTS voice (festvox-us-slt-hts), over two sets
# of 20 sentences:
#
#   tuning    tools/reference/sentences.txt: 16 of its sentences are CMU
#             ARCTIC prompts, which the voice was trained on, and all 20
#             guided the converter's fixes;
#   held-out  tools/reference/heldout.txt: ordinary prose with commas,
#             numbers, heteronyms and Roman numerals, neither training
#             prompts of the voice nor used for any fix.
#
# For each set: the phones matched both ways (the share of festival's phones
# the engine says and the share of the engine's phones festival has, so the
# engine's extra phones count too), the mean absolute duration difference of
# the matched phones, overall and for the phones before commas, the standard
# mel-cepstral distortion (order 24, alpha 0.42, analysed as 16 kHz speech,
# c0 left out, time-aligned) and the earlier warped log-spectral distortion.
#
#   tools/reference_check.sh [BUILD_DIR]
#
# Builds the voice data (tools/build_voice_data.sh) and the two programs it
# runs, renders every sentence with festival and with the engine into
# BUILD_DIR/reference_check/<set>/{festival,engine}/ and prints the
# comparison; the figures of both sets also go to
# BUILD_DIR/reference_check/report.txt.
#
# Then the verdict: the check fails (exit status 1) when the voice has
# drifted from festival's, that is when in either set fewer than
# MIN_PHONES_MATCHED percent of the phones are matched either way, or when
# the held-out set's mel-cepstral distortion exceeds MAX_HELDOUT_MCD_DB. The
# voice matched, when the limits were last looked at, 98.9% of the tuning
# set's phones both ways and 99.4% of the held-out set's, at 2.49 dB on the
# held-out set (2.69 dB on the tuning set; the report gives them for the
# data built); the limits leave room for a reading or two that changes (a
# few phones each) but not for a voice, a lexicon or a synthesizer gone
# wrong.
USAGE_ARGS="0 1" source "$(dirname "${BASH_SOURCE[0]}")/usage.sh" "$@"
usage_build_jobs
set -euo pipefail
MIN_PHONES_MATCHED=96.0
MAX_HELDOUT_MCD_DB=3.0
cd "$(dirname "$0")/.."
build=${1:-build}
out=$build/reference_check

bash tools/setup.sh
bash tools/build_voice_data.sh "$build"
echo "reference_check: building en_us_speak voice_compare"
# Through tools/build.sh, with the compiler cache and ninja's progress, as
# tools/build_voice_data.sh builds its programs.
sanitize=0
grep -qx "TTS_SANITIZE:BOOL=ON" "$build/CMakeCache.txt" 2>/dev/null &&
  sanitize=1
SANITIZE=$sanitize bash tools/build.sh "$build" en_us_speak voice_compare

rm -rf "$out"
mkdir -p "$out"
{
  echo "reference check of the US English voice against festival's HTS voice"
  echo "engine: $(git log -1 --format='%h %s' 2>/dev/null || echo unknown)"
} >"$out/report.txt"
for set in tuning heldout; do
  case $set in
    tuning)
      sentences=tools/reference/sentences.txt
      title="tuning set ($sentences: 16 of 20 are training prompts of"
      title+=" the voice, all 20 guided the converter's fixes)" ;;
    heldout)
      sentences=tools/reference/heldout.txt
      title="held-out set ($sentences: no training prompt, used for no fix)" ;;
  esac
  dir=$out/$set
  mkdir -p "$dir/festival" "$dir/engine"
  echo "reference_check: $set: festival renders" \
       "$(grep -c . "$sentences") sentences"
  bash tools/reference/festival_render.sh "$sentences" "$dir/festival" \
    >"$dir/festival.log" 2>&1 || { cat "$dir/festival.log" >&2; exit 1; }
  echo "reference_check: $set: the engine renders them"
  "$build/src/en_us_speak" --pipeline=data/en_us_voice/en_us.pipeline \
    --prefix="$build/voicedata/en_us" --sentences="$sentences" \
    --out="$dir/engine" 2>"$dir/engine.log" ||
    { tail -20 "$dir/engine.log" >&2; exit 1; }
  while IFS=$'\t' read -r id _; do
    [[ -z $id ]] && continue
    echo "$id $dir/festival/$id.wav $dir/festival/$id.segs" \
         "$dir/engine/$id.wav $dir/engine/$id.segs $dir/festival/$id.commas"
  done <"$sentences" >"$dir/list.txt"
  {
    echo
    echo "== $title"
    "$build/src/voice_compare" "$dir/list.txt"
  } | tee -a "$out/report.txt" "$dir/figures.txt"
done

# The verdict, from the totals of each set.
below() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }
failures=()
drifted() { failures+=("$*"); }
for set in tuning heldout; do
  figures=$out/$set/figures.txt
  engine_says=$(sed -n \
    "s/^  of the reference's phones the engine says \([0-9.]*\)%.*/\1/p" \
    "$figures")
  reference_has=$(sed -n \
    "s/^  of the engine's phones the reference has \([0-9.]*\)%.*/\1/p" \
    "$figures")
  mcd=$(sed -n \
    's/^mel-cepstral distortion (standard.*): \([0-9.]*\) dB .*/\1/p' \
    "$figures")
  if [[ -z $engine_says || -z $reference_has || -z $mcd ]]; then
    drifted "$set: the totals are missing from $figures"
    continue
  fi
  below "$engine_says" "$MIN_PHONES_MATCHED" &&
    drifted "$set: the engine says $engine_says% of festival's phones" \
            "(at least $MIN_PHONES_MATCHED%)"
  below "$reference_has" "$MIN_PHONES_MATCHED" &&
    drifted "$set: festival has $reference_has% of the engine's phones" \
            "(at least $MIN_PHONES_MATCHED%)"
  [[ $set == heldout ]] && below "$MAX_HELDOUT_MCD_DB" "$mcd" &&
    drifted "$set: mel-cepstral distortion $mcd dB" \
            "(at most $MAX_HELDOUT_MCD_DB dB)"
done
{
  echo
  if ((${#failures[@]})); then
    echo "verdict: FAILED, the voice has drifted from festival's:"
    printf '  %s\n' "${failures[@]}"
  else
    echo "verdict: passed (phones matched both ways at least" \
         "$MIN_PHONES_MATCHED% in both sets, held-out mel-cepstral" \
         "distortion at most $MAX_HELDOUT_MCD_DB dB)"
  fi
} | tee -a "$out/report.txt"
echo "reference_check: the figures are in $out/report.txt"
((${#failures[@]} == 0)) || exit 1
