#!/bin/bash
# The engine's main job. Installs what is missing, builds the page program
# and the folder server (configuring the build directory only the first
# time) and, on the first run, the US English voice's data from the Debian
# packages (tools/build_voice_data.sh; later runs reuse it). Then it plays
# the part of a page: it serves the voice (the pipeline definition
# data/en_us_voice/en_us.pipeline, the files it names and the licence
# notices of the source packages) over HTTP on 127.0.0.1 and drives the
# plug-in with the page program tts_page through a short script that speaks
# an English paragraph. The page's messages appear on standard output, word
# events ("event:1:SECONDS:POSITION") among them; the played audio goes to a
# WAV file.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$ROOT/tools/setup.sh"
# Only the two programs the job runs (not the tests); when nothing changed
# since the last run this is a no-op.
bash "$ROOT/tools/build.sh" "$ROOT/build" tts_page tts_serve
# The voice data: built once into build/voicedata/en_us/, then reused.
bash "$ROOT/tools/build_voice_data.sh" "$ROOT/build"

BIN="$ROOT/build/src"
DATA="$ROOT/build/voicedata/en_us"
PIPELINE="$ROOT/data/en_us_voice/en_us.pipeline"
OUT="$ROOT/build/main_job"
VOICE="$OUT/voice"
rm -rf "$OUT"
mkdir -p "$VOICE"

# The folder the page downloads: the pipeline definition, every file it
# names and the licence notices that go with the voice.
cp "$PIPELINE" "$VOICE/"
files=($(sed -n 's/.*path: *"\([^"]*\)".*/\1/p' "$PIPELINE")
       festlex-cmu.copyright COPYRIGHT.festvox-us-slt-hts)
for name in "${files[@]}"; do
  if [[ ! -f $DATA/$name ]]; then
    echo "run: $DATA/$name is missing; delete $DATA and run again" >&2
    exit 1
  fi
  # A hard link where the file system allows it, else a copy.
  ln "$DATA/$name" "$VOICE/$name" 2>/dev/null || cp "$DATA/$name" "$VOICE/"
done

# The loopback server over the voice folder, on a free port.
"$BIN/tts_serve" --root="$VOICE" --port_file="$OUT/port" &
SERVER=$!
trap 'kill "$SERVER" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [[ -s "$OUT/port" ]] && break
  sleep 0.1
done
PORT="$(cat "$OUT/port")"

# One addDataFile per file of the voice, with its MD5 digest and size; ':'
# inside a field is escaped with a backslash.
{
  echo "setPipelineFileAndPrefix:en_us/en_us.pipeline:en_us"
  for f in "$VOICE"/*; do
    name="$(basename "$f")"
    md5="$(md5sum "$f" | cut -d' ' -f1)"
    size="$(stat -c %s "$f")"
    echo "addDataFile:http\\://127.0.0.1\\:$PORT/$name:en_us/$name:$md5:$size"
  done
  echo "startService"
  echo "@wait idle"
  echo "speak:1.0:1.0:1.0:1:Hello! This is the US English voice of the" \
       "engine. On Friday, December 18, 2026, at 4\\:30 pm, it read" \
       "1,250 words and cost \$3.75 to run."
  echo "@wait end:1"
  echo "status"
  echo "stopService"
} > "$OUT/script.txt"

echo "run: page messages sent to the plug-in ($OUT/script.txt):"
sed 's/^/  > /' "$OUT/script.txt"
echo "run: messages the plug-in posted to the page:"
"$BIN/tts_page" --fs_root="$OUT/fs" --wav="$OUT/speech.wav" --real_time \
  --script="$OUT/script.txt" | sed 's/^/  < /'
echo "run: the played audio is in $OUT/speech.wav;" \
     "the downloaded voice is cached under $OUT/fs."
