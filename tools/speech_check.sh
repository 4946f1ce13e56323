#!/bin/bash
# The main job in brief, as a check (tools/test.sh runs it after the unit
# tests): as tools/run.sh does, it serves the US English voice built into
# BUILD_DIR over HTTP on 127.0.0.1 and drives the plug-in with the page
# program tts_page, which speaks one sentence with numbers (as fast as it
# can, not at a sound card's pace). It fails unless the plug-in posts "end:1"
# after word events "event:1:SECONDS:POSITION" in increasing order, inside
# the audio and the text, and the written audio is speech: a few seconds
# long, with voiced frames (speech_check) making up a good part of it and
# no run of digital silence inside it (audio the player did not have).
# Then it speaks a typed text with tools/speak.sh (over the same build) and
# wants speech in the WAV file that it writes and nothing else printed but
# its line on the speech (there is nothing to build), and a WAV path under
# a regular file refused at once.
#
#   tools/speech_check.sh [BUILD_DIR]
#
# Needs tts_page, tts_serve, en_us_speak and speech_check built and the
# voice data (tools/build_voice_data.sh) in BUILD_DIR; writes
# BUILD_DIR/speech_check/. BUILD_JOBS, which tools/speak.sh reads, is
# refused before anything runs when it is given and no number from 1 to
# 1000.
USAGE_ARGS="0 1" source "$(dirname "${BASH_SOURCE[0]}")/usage.sh" "$@"
# It runs tools/speak.sh, which reads BUILD_JOBS: a bad one is refused here,
# before the page runs.
usage_build_jobs
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build}" && pwd)"
source "$ROOT/tools/page_voice.sh"
BIN="$BUILD/src"
OUT="$BUILD/speech_check"
rm -rf "$OUT"
mkdir -p "$OUT"

fail() {
  echo "speech_check: FAILED: $*" >&2
  echo "speech_check: the plug-in's messages ($OUT/messages.txt):" >&2
  sed 's/^/  < /' "$OUT/messages.txt" >&2 || true
  exit 1
}

# The sentence: 14 words spoken from 10 written ones (numbers, a year, a
# time); ':' is escaped in a page message.
TEXT='On May 3, 2025, the 12 boxes left at 9\:15 and weighed 45 pounds.'
TEXT_LENGTH=$(printf '%s' "${TEXT//\\/}" | wc -c)

page_voice_folder "$BUILD/voicedata/en_us" \
  "$ROOT/data/en_us_voice/en_us.pipeline" "$OUT/voice"
trap page_voice_stop EXIT
page_voice_serve "$BIN" "$OUT/voice" "$OUT/port"
page_voice_script "$OUT/voice" "$PAGE_PORT" "$TEXT" >"$OUT/script.txt"
touch "$OUT/messages.txt"
timeout 300 "$BIN/tts_page" --fs_root="$OUT/fs" --wav="$OUT/speech.wav" \
  --script="$OUT/script.txt" >"$OUT/messages.txt" 2>"$OUT/tts_page.log" ||
  fail "tts_page ended with status $? ($OUT/tts_page.log)"
page_voice_stop

grep -qx "end:1" "$OUT/messages.txt" || fail "no \"end:1\""
grep -q "^error" "$OUT/messages.txt" && fail "the plug-in posted an error"
# speech_check fails on a file it cannot read and on digital silence (a
# hole in the audio) inside the speech.
measure=$("$BIN/speech_check" "$OUT/speech.wav" 2>"$OUT/speech_check.log") ||
  fail "$(cat "$OUT/speech_check.log") ($measure)"
read -r _ seconds _ frames _ voiced _ peak _ zero_run <<<"$measure"
echo "speech_check: $OUT/speech.wav: $seconds s, $voiced of $frames" \
     "frames voiced, peak $peak, longest digital silence inside the" \
     "speech $zero_run s"

# The word events: at least 8, each time and text position after the one
# before it, the times inside the audio and the positions inside the text,
# and all of them before "end:1".
awk -F: -v seconds="$seconds" -v text_length="$TEXT_LENGTH" '
  /^end:1$/ { ended = 1 }
  /^event:/ {
    if (ended) { print "a word event after end:1: " $0; bad = 1 }
    if (NF != 4 || $2 != "1" || $3 !~ /^[0-9]+\.[0-9]+$/ || $4 !~ /^[0-9]+$/) {
      print "not a word event of utterance 1: " $0; bad = 1; next
    }
    if (n > 0 && ($3 + 0 <= time || $4 + 0 <= position)) {
      print "out of order: " $0 " after " time ":" position; bad = 1
    }
    if ($3 + 0 > seconds || $4 + 0 >= text_length) {
      print "outside the audio or the text: " $0; bad = 1
    }
    time = $3 + 0; position = $4 + 0; ++n
  }
  END {
    if (n < 8) { print n " word events, fewer than 8"; bad = 1 }
    else if (!bad) print "speech_check: " n " word events in order, the" \
                         " last at " time " s, text position " position
    exit bad
  }' "$OUT/messages.txt" || fail "the word events are wrong"

# Speech, not silence or noise: 3 to 15 seconds for the sentence, at least
# a third of its frames voiced, and a level a listener hears.
awk -v s="$seconds" -v f="$frames" -v v="$voiced" -v p="$peak" 'BEGIN {
  exit !(s >= 3 && s <= 15 && v * 3 >= f && p >= 0.05)
}' || fail "the audio is not speech ($seconds s, $voiced of $frames frames" \
            "voiced, peak $peak)"

# The command that speaks a typed text into a WAV file, with this build
# (its build steps find nothing to do): speech, as above, of the length of
# the sentence.
BUILD_DIR="$BUILD" bash "$ROOT/tools/speak.sh" "Hello, this is a text that" \
  "I typed: 7 words." "$OUT/typed/speech.wav" >"$OUT/speak.log" 2>&1 ||
  fail "tools/speak.sh ended with status $? ($OUT/speak.log)"
typed=$("$BIN/speech_check" "$OUT/typed/speech.wav" 2>"$OUT/speech_check.log") ||
  fail "tools/speak.sh: $(cat "$OUT/speech_check.log") ($typed)"
read -r _ seconds _ frames _ voiced _ peak _ <<<"$typed"
awk -v s="$seconds" -v f="$frames" -v v="$voiced" -v p="$peak" 'BEGIN {
  exit !(s >= 1.5 && s <= 8 && v * 3 >= f && p >= 0.05)
}' || fail "tools/speak.sh did not speak the typed text ($seconds s," \
            "$voiced of $frames frames voiced, peak $peak)"
echo "speech_check: tools/speak.sh spoke the typed text: $seconds s," \
     "$voiced of $frames frames voiced"
# With nothing to build it says only what the voice says (nothing, for
# this text) and its one line on the speech.
if [[ $(grep -cv '^speak: [0-9.]* s of speech' "$OUT/speak.log") != 0 ]]; then
  fail "tools/speak.sh printed more than its line on the speech with" \
       "nothing to build ($OUT/speak.log)"
fi
# A WAV path under a regular file is refused before anything is spoken.
echo "not a folder" >"$OUT/file"
status=0
BUILD_DIR="$BUILD" bash "$ROOT/tools/speak.sh" "Hello." \
  "$OUT/file/below/speech.wav" >"$OUT/speak_bad_path.log" 2>&1 || status=$?
if [[ $status != 2 ]] || [[ $(cat "$OUT/speak_bad_path.log") != \
      "speak: cannot write $OUT/file/below/speech.wav: $OUT/file is not a folder" ]]
then
  fail "tools/speak.sh with a WAV path under a regular file: status" \
       "$status, $(cat "$OUT/speak_bad_path.log")"
fi

# The Example of docs/page_messages.md is the main job's script for this
# voice data: the same lines, the files with the same sizes and MD5 sums
# (the server's port and the spoken text aside), and its text names as many
# files and megabytes as there are.
DOC="$ROOT/docs/page_messages.md"
example_lines() {
  sed -e 's/127\.0\.0\.1\\:[0-9]*/127.0.0.1\\:PORT/' -e '/^speak:/d'
}
awk '/^## Example/ { example = 1 }
     example && /^    / { sub(/^    /, ""); print; if ($0 == "stopService") exit }' \
  "$DOC" | example_lines >"$OUT/example_script.txt"
example_lines <"$OUT/script.txt" >"$OUT/job_script.txt"
if ! diff -u "$OUT/example_script.txt" "$OUT/job_script.txt" \
    >"$OUT/example.diff"; then
  sed 's/^/  /' "$OUT/example.diff" >&2
  fail "the Example's script in $DOC is not the main job's for this" \
       "voice data (above: - the Example's lines, + the job's)"
fi
files=$(grep -c '^addDataFile:' "$OUT/job_script.txt")
megabytes=$(awk -F: '/^addDataFile:/ { bytes += $NF }
                     END { printf "%.0f", bytes / 1e6 }' "$OUT/job_script.txt")
for phrase in "the $files files of the voice" "the $megabytes MB of files"; do
  tr '\n' ' ' <"$DOC" | tr -s ' ' | grep -qF "$phrase" ||
    fail "the Example in $DOC does not say \"$phrase\""
done
echo "speech_check: the Example in $DOC is the job's script ($files files," \
     "$megabytes MB)"
echo "speech_check: passed"
