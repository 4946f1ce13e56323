#!/bin/bash
# The engine's main job. Installs what is missing, builds the page program
# and the folder server into the optimized build build-rel/ (-O2,
# configuring it only the first time) and, on the first run, the US English
# voice's data from the Debian packages into build-rel/voicedata/en_us/
# (tools/build_voice_data.sh; later runs reuse it). Then it plays
# the part of a page: it serves the voice (the pipeline definition
# data/en_us_voice/en_us.pipeline, the files it names and the licence
# notices of the source packages) over HTTP on 127.0.0.1 and drives the
# plug-in with the page program tts_page through a short script that speaks
# an English paragraph. The page's messages appear on standard output, word
# events ("event:1:SECONDS:POSITION") among them; the played audio goes to a
# WAV file. The downloaded voice stays cached under build-rel/main_job/fs/
# for the next run.
#
#   [BUILD_JOBS=N] tools/run.sh
#
# BUILD_JOBS=N sets the compile jobs, as in tools/build.sh; one that is no
# number from 1 to 1000 is refused before anything is installed or built.
USAGE_ARGS="0 0" source "$(dirname "${BASH_SOURCE[0]}")/usage.sh" "$@"
usage_build_jobs
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$ROOT/tools/setup.sh"
# Only the two programs the job runs (not the tests); when nothing changed
# since the last run this is a no-op.
BUILD="$ROOT/build-rel"
BUILD_TYPE=Release bash "$ROOT/tools/build.sh" "$BUILD" tts_page tts_serve
# The voice data: built once into build-rel/voicedata/en_us/, then reused.
bash "$ROOT/tools/build_voice_data.sh" "$BUILD"

source "$ROOT/tools/page_voice.sh"
BIN="$BUILD/src"
DATA="$BUILD/voicedata/en_us"
PIPELINE="$ROOT/data/en_us_voice/en_us.pipeline"
OUT="$BUILD/main_job"
VOICE="$OUT/voice"
# The page's cache (OUT/fs) stays from one run to the next, as a browser
# keeps a page's files: the plug-in checks each cached file against the MD5
# sum and size that the page gives and downloads only the files that are
# missing or differ (a rebuilt voice). Everything else the run writes anew.
rm -rf "$VOICE"
rm -f "$OUT/port" "$OUT/script.txt" "$OUT/speech.wav"
mkdir -p "$OUT"

# The folder the page downloads and the loopback server over it, on a free
# port.
page_voice_folder "$DATA" "$PIPELINE" "$VOICE"
trap page_voice_stop EXIT
page_voice_serve "$BIN" "$VOICE" "$OUT/port"

page_voice_script "$VOICE" "$PAGE_PORT" \
  "Hello! This is the US English voice of the engine. On Friday, December" \
  "18, 2026, at 4\\:30 pm, it read 1,250 words and cost \$3.75 to run." \
  > "$OUT/script.txt"

echo "run: page messages sent to the plug-in ($OUT/script.txt):"
sed 's/^/  > /' "$OUT/script.txt"
echo "run: messages the plug-in posted to the page:"
"$BIN/tts_page" --fs_root="$OUT/fs" --wav="$OUT/speech.wav" --real_time \
  --script="$OUT/script.txt" | page_voice_show
echo "run: the played audio is in $OUT/speech.wav;" \
     "the downloaded voice is cached under $OUT/fs for the next run."
