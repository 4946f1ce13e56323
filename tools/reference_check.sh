#!/bin/bash
# Checks the converted US English HMM voice against festival rendering the
# same sentences with the same HTS voice (festvox-us-slt-hts): phone
# sequences, phone durations and mel-cepstral distortion after time
# alignment, over the sentences of tools/reference/sentences.txt.
#
#   tools/reference_check.sh [BUILD_DIR]
#
# Builds the voice data (tools/build_voice_data.sh) and the two programs it
# runs, renders every sentence with festival and with the engine into
# BUILD_DIR/reference_check/{festival,engine}/ and prints the comparison;
# the figures also go to BUILD_DIR/reference_check/report.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=$build/reference_check
sentences=tools/reference/sentences.txt

bash tools/setup.sh
bash tools/build_voice_data.sh "$build"
echo "reference_check: building en_us_speak voice_compare"
cmake --build "$build" -j4 -t en_us_speak voice_compare >/dev/null

rm -rf "$out"
mkdir -p "$out/festival" "$out/engine"
echo "reference_check: festival renders $(grep -c . "$sentences") sentences"
bash tools/reference/festival_render.sh "$sentences" "$out/festival" \
  >"$out/festival.log" 2>&1 || { cat "$out/festival.log" >&2; exit 1; }
echo "reference_check: the engine renders them"
"$build/src/en_us_speak" --pipeline=data/en_us_voice/en_us.pipeline \
  --prefix="$build/voicedata/en_us" --sentences="$sentences" \
  --out="$out/engine" 2>"$out/engine.log" ||
  { tail -20 "$out/engine.log" >&2; exit 1; }

while IFS=$'\t' read -r id _; do
  [[ -z $id ]] && continue
  echo "$id $out/festival/$id.wav $out/festival/$id.segs" \
       "$out/engine/$id.wav $out/engine/$id.segs"
done <"$sentences" >"$out/list.txt"
"$build/src/voice_compare" "$out/list.txt" | tee "$out/report.txt"
