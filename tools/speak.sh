#!/bin/bash
# Speaks a text with the US English voice into a WAV file (16-bit mono, at
# the voice's sample rate):
#
#   tools/speak.sh "Some text" out.wav
#
# Several TEXT arguments are joined by blanks, and line breaks in the text
# read as blanks. As tools/run.sh does, it installs what is missing, builds
# the program it speaks with (en_us_speak) into the optimized build
# build-rel/ (configuring it only the first time) and, when it is missing,
# the voice's data into build-rel/voicedata/en_us/
# (tools/build_voice_data.sh); their progress goes to standard error. Then
# en_us_speak speaks the text through the voice's pipeline definition
# data/en_us_voice/en_us.pipeline, sentence by sentence, as the page's
# service does. Words that the voice cannot say are named on standard error.
#
# BUILD_DIR=DIR speaks with another build (tools/speech_check.sh uses the
# test build); a build already configured keeps its configuration.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if (($# < 2)) || [[ ${*:$#} != *.wav && ${*:$#} != *.WAV ]]; then
  echo "usage: tools/speak.sh TEXT... OUT.wav" >&2
  exit 2
fi
out=${*:$#}
text="${*:1:$#-1}"
text=${text//$'\r'/ }
text=${text//$'\n'/ }
if [[ -z ${text//[[:space:]]/} ]]; then
  echo "speak: the text is empty" >&2
  exit 2
fi
BUILD="${BUILD_DIR:-$ROOT/build-rel}"

bash "$ROOT/tools/setup.sh" >&2
if [[ -f $BUILD/CMakeCache.txt ]]; then
  # A configured build keeps its type and its sanitizer setting.
  sanitize=0
  grep -qx "TTS_SANITIZE:BOOL=ON" "$BUILD/CMakeCache.txt" && sanitize=1
  SANITIZE=$sanitize bash "$ROOT/tools/build.sh" "$BUILD" en_us_speak >&2
else
  BUILD_TYPE=Release bash "$ROOT/tools/build.sh" "$BUILD" en_us_speak >&2
fi
bash "$ROOT/tools/build_voice_data.sh" "$BUILD" >&2

# en_us_speak reads "<id><TAB><text>" lines and writes <out>/<id>.wav.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'speech\t%s\n' "$text" >"$work/text.txt"
"$BUILD/src/en_us_speak" --pipeline="$ROOT/data/en_us_voice/en_us.pipeline" \
  --prefix="$BUILD/voicedata/en_us" --sentences="$work/text.txt" \
  --out="$work/spoken"
mkdir -p "$(dirname "$out")"
mv "$work/spoken/speech.wav" "$out"
python3 - "$out" <<'EOF'
import sys, wave
with wave.open(sys.argv[1]) as w:
    seconds = w.getnframes() / float(w.getframerate())
    print("speak: %.2f s of speech (%d Hz) in %s"
          % (seconds, w.getframerate(), sys.argv[1]))
EOF
