#!/bin/bash
# Speed and memory of the US English voice on this machine, beside flite
# and festival's HTS voice of the same speaker, all on one core
# (taskset -c 0), over the paragraph of tools/reference/paragraph.txt:
#
#   engine: real-time factor of whole-utterance synthesis (text to audio),
#           time from "speak" to the first audio sample of a buffered
#           session (engine loaded), peak resident memory, and start time
#           (pipeline definition and voice files loaded from the files
#           cached on disk; the second of two runs).
#   flite, festival: wall time of the whole paragraph from the command line
#           (program start included), its real-time factor, peak memory, and
#           the start time of the program with its voice and no text.
#
#   tools/benchmark.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=$build/benchmark
paragraph=tools/reference/paragraph.txt
text=$(cat "$paragraph")

bash tools/setup.sh >/dev/null
bash tools/build_voice_data.sh "$build" >/dev/null
cmake --build "$build" -j4 -t en_us_speak >/dev/null
mkdir -p "$out"
one_core=(taskset -c 0)
measure=(python3 tools/reference/measure.py)

echo "benchmark: $(wc -w <"$paragraph") words of written text" \
     "($paragraph), one core"
speak=("${one_core[@]}" "$build/src/en_us_speak"
       --pipeline=data/en_us_voice/en_us.pipeline
       --prefix="$build/voicedata/en_us" --text="$text" --repeat=5)
"${speak[@]}" >/dev/null 2>&1 || true  # fills the file cache
echo "engine:  $("${speak[@]}" 2>"$out/engine.log")"

if command -v flite >/dev/null; then
  "${measure[@]}" "flite (paragraph)" "$out/flite.wav" \
    "${one_core[@]}" flite -f "$paragraph" -o "$out/flite.wav"
  "${measure[@]}" "flite (start, no text)" - \
    "${one_core[@]}" flite -t "" -o none
else
  echo "flite: not installed"
fi
if command -v festival >/dev/null; then
  "${measure[@]}" "festival HTS (paragraph)" "$out/festival.wav" \
    "${one_core[@]}" text2wave -eval "(voice_cmu_us_slt_arctic_hts)" \
    "$paragraph" -o "$out/festival.wav"
  "${measure[@]}" "festival HTS (start)" - \
    "${one_core[@]}" festival -b "(voice_cmu_us_slt_arctic_hts)"
else
  echo "festival: not installed"
fi
