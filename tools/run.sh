#!/bin/bash
# The engine's main job. Installs what is missing and builds the page program
# and the folder server (configuring the build directory only the first
# time), then plays the part of a page: it serves the repository's sample voice
# (data/sample_voice/) over HTTP on 127.0.0.1 and drives the plug-in with
# the page program tts_page through a short script. The page's messages
# appear on standard output; the played audio goes to a WAV file.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$ROOT/tools/setup.sh"
# Only the two programs the job runs (not the tests); when nothing changed
# since the last run this is a no-op.
bash "$ROOT/tools/build.sh" "$ROOT/build" tts_page tts_serve

BIN="$ROOT/build/src"
VOICE="$ROOT/data/sample_voice"
OUT="$ROOT/build/main_job"
rm -rf "$OUT"
mkdir -p "$OUT"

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
  echo "setPipelineFileAndPrefix:sample_voice/sample.pipeline:sample_voice"
  for f in "$VOICE"/*; do
    name="$(basename "$f")"
    md5="$(md5sum "$f" | cut -d' ' -f1)"
    size="$(stat -c %s "$f")"
    echo "addDataFile:http\\://127.0.0.1\\:$PORT/$name:sample_voice/$name:$md5:$size"
  done
  echo "startService"
  echo "@wait idle"
  echo "speak:1.0:1.0:1.0:1:Hello from the sample voice\\: one, two, three."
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
