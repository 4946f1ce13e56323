#!/bin/bash
# Speed and memory of the US English voice on this machine, beside flite
# (its slt voice and its default voice) and festival's HTS voice of the same
# speaker, all in the same run and on one core (taskset -c $BENCHMARK_CPU,
# default 0; on a shared machine choose a quiet one). Uses the optimized
# build (default build-rel/, configured with -DCMAKE_BUILD_TYPE=Release the
# first time) and the voice data in BUILD_DIR/voicedata/en_us
# (tools/build_voice_data.sh).
#
#   engine (en_us_speak, the voice files mapped from disk into the host's
#   in-memory file table):
#     paragraph   the 100-word paragraph of tools/reference/paragraph.txt:
#                 real-time factor of whole-utterance synthesis (text to
#                 audio), time from "speak" to the first audio sample of a
#                 buffered session (the best of 5, and the first request
#                 after loading), peak resident memory and what it is made
#                 of (the program, the shared libraries, the voice files,
#                 the heap: tools/reference/memory_parts.py)
#     sentence    the same for one sentence
#     per second  synthesis time per second of audio, whole and buffered, one
#                 sentence and the 16 sentences of tools/reference/sentences.txt
#                 in one text, and the ratio of the two
#     long text   10,000 times "$123.45, " (90 KB, no sentence end), spoken
#                 once in a buffered session: first sample, total, peak
#                 memory (about 3 minutes of the benchmark)
#     long prose  what a user with long texts sees: one sentence of 76
#                 words (tools/reference/long_sentence.txt) as the paragraph
#                 above, and 10 KB of prose (the paragraph and the
#                 sentences of tools/reference/ over again) spoken once
#                 buffered: first sample, total, peak memory
#     no blanks   lines without blanks, 50 and 150 KB of random letters and
#                 a 20 KB base64 line, each spoken once buffered: first
#                 sample, total, peak memory (2 to 3 minutes of the
#                 benchmark: they make hours of audio)
#     start       pipeline definition and voice files loaded from the files
#                 cached on disk (the second of two runs), and the time from
#                 the program's start to its main function
#   page (tts_page with the voice cached by an earlier run, as a page that
#   comes back): "startService" to "idle", "speak" to the first sample at
#   the audio device, peak resident memory (tools/reference/page_timing.py)
#   and, with the speak sent 300 ms after "idle", the page faults of the
#   first session on the service's worker thread; with the default device
#   buffer (4096 frames, about 93 ms) and with "startService:512" (about
#   12 ms), on the unpaced device of --timing, which takes each buffer as
#   soon as it is filled (the engine's own latency), and for the sentence
#   also at a sound card's pace (--real_time), where the first sample
#   waits for the device's next pull.
#   flite, festival: wall time of the paragraph from the command line
#     (program start included), its real-time factor, peak memory, and the
#     start time of the program with its voice and no text.
#
#   [BENCHMARK_CPU=N] [BUILD_JOBS=N] tools/benchmark.sh [BUILD_DIR]
#
# The figures go to standard output; the builds that come first (their
# progress) and the set-up go to standard error. BUILD_JOBS sets the
# compile jobs, as in tools/build.sh.
USAGE_ARGS="0 1" source "$(dirname "${BASH_SOURCE[0]}")/usage.sh" "$@"
usage_build_jobs
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build-rel}
out=$build/benchmark
paragraph=tools/reference/paragraph.txt
text=$(cat "$paragraph")
sentence=$(head -n 1 tools/reference/sentences.txt | cut -f 2)
sixteen=$(head -n 16 tools/reference/sentences.txt | cut -f 2 | paste -sd ' ')

cpu=${BENCHMARK_CPU:-0}
if [[ ! $cpu =~ ^[0-9]+$ ]] || ! taskset -c "$cpu" true 2>/dev/null; then
  echo "benchmark: BENCHMARK_CPU=$cpu is not the number of a core this" \
       "process may use (taskset -c)" >&2
  exit 2
fi
bash tools/setup.sh >&2
BUILD_TYPE=Release bash tools/build.sh "$build" en_us_speak tts_page \
  tts_serve >&2
bash tools/build_voice_data.sh "$build" >&2
rm -rf "$out"
mkdir -p "$out"
one_core=(taskset -c "$cpu")
measure=(python3 tools/reference/measure.py)
data=$build/voicedata/en_us

echo "benchmark: $(wc -w <"$paragraph") words of written text" \
     "($paragraph), one core (cpu $cpu), build $build"
speak() {
  "${one_core[@]}" "$build/src/en_us_speak" \
    --pipeline=data/en_us_voice/en_us.pipeline --prefix="$data" "$@"
}
speak --text="$text" --repeat=1 >/dev/null 2>&1 || true  # fills the file cache
echo "engine paragraph:   $(speak --text="$text" --repeat=5 2>"$out/engine.log")"
echo "engine sentence:    $(speak --text="$sentence" --repeat=5 2>>"$out/engine.log")"
# What the paragraph's peak is made of (tools/reference/memory_parts.py).
python3 tools/reference/memory_parts.py "engine paragraph memory:" "$data" \
  "${one_core[@]}" "$build/src/en_us_speak" \
  --pipeline=data/en_us_voice/en_us.pipeline --prefix="$data" \
  --text="$text" --repeat=5
per_second() {
  speak --text="$1" --repeat=5 2>>"$out/engine.log" |
    awk '{for (i = 1; i < NF; ++i) f[$i] = $(i + 1)
          printf "audio_s %.2f whole_ms %.1f ms_per_audio_s %.2f" \
                 " buffered_ms %.1f buffered_ms_per_audio_s %.2f",
                 f["audio_s"], f["whole_ms"], f["whole_ms"] / f["audio_s"],
                 f["buffered_ms"], f["buffered_ms"] / f["audio_s"]}'
}
one=$(per_second "$sentence")
many=$(per_second "$sixteen")
echo "engine 1 sentence:  $one"
echo "engine 16 sentences: $many"
echo "$one $many" | awk '{printf "engine 16 vs 1 per audio second: whole %.2fx" \
  " buffered %.2fx\n", $16 / $6, $20 / $10}'
# A long text without sentence ends: 10,000 times one amount (90 KB). Only
# the buffered session, as a page would speak it: its first sample, its
# total, and a peak memory that a sentence's piece bounds, not the text.
python3 -c 'print("$123.45, " * 10000, end="")' >"$out/amounts.txt"
echo "engine 90 KB of amounts: $(speak --text=@"$out/amounts.txt" --repeat=1 \
  --buffered_only=true 2>>"$out/engine.log")"
# What a user with long texts sees: one long sentence (76 words, no
# sentence end inside), spoken as the paragraph is, and 10 KB of prose: the
# paragraph and the sentences of tools/reference/ one after the other, over
# again up to 10,240 bytes, cut at a sentence's end; spoken once, buffered.
long_sentence=tools/reference/long_sentence.txt
echo "engine $(wc -w <"$long_sentence")-word sentence: $(speak \
  --text=@"$long_sentence" --repeat=5 2>>"$out/engine.log")"
python3 - "$out/prose.txt" "$paragraph" tools/reference/sentences.txt \
  tools/reference/heldout.txt <<'EOF'
import sys
units = [open(sys.argv[2]).read().strip()]
for name in sys.argv[3:]:
    units += [line.split("\t", 1)[1].strip() for line in open(name)
              if "\t" in line]
text = units[0]
k = 1
while len((text + " " + units[k % len(units)]).encode()) <= 10240:
    text += " " + units[k % len(units)]
    k += 1
open(sys.argv[1], "w").write(text + "\n")
EOF
echo "engine 10 KB of prose ($(wc -c <"$out/prose.txt") bytes," \
     "$(wc -w <"$out/prose.txt") words): $(speak --text=@"$out/prose.txt" \
       --repeat=1 --buffered_only=true 2>>"$out/engine.log")"
# Lines without blanks: random letters (the generator of the voice's test
# of such lines) and a base64 line, each spoken once, buffered. The words
# of random letters that the voice cannot say fill engine.log.
python3 - "$out" <<'EOF'
import sys
seed = 7
def next_value():
    global seed
    seed = (seed * 1103515245 + 12345) & 0xFFFFFFFF
    return (seed >> 16) & 0x7FFF
def letters(size):
    return "".join(chr(ord("a") + next_value() % 26) for _ in range(size))
digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
open(sys.argv[1] + "/letters_50k.txt", "w").write(letters(50 * 1024))
open(sys.argv[1] + "/letters_150k.txt", "w").write(letters(150 * 1024))
open(sys.argv[1] + "/base64_20k.txt", "w").write(
    "".join(digits[next_value() % 64] for _ in range(20 * 1024)) + "==")
EOF
no_blanks() {
  echo "engine $1: $(speak --text=@"$out/$2" --repeat=1 --buffered_only=true \
    2>>"$out/engine.log")"
}
no_blanks "50 KB of letters" letters_50k.txt
no_blanks "150 KB of letters" letters_150k.txt
no_blanks "20 KB base64 line" base64_20k.txt
# The time before main: the program without arguments stops in main at once.
before_main=$(python3 - "$build/src/en_us_speak" "$cpu" <<'EOF'
import subprocess, sys, time
best = 1e9
for _ in range(10):
    start = time.monotonic()
    subprocess.run(["taskset", "-c", sys.argv[2], sys.argv[1]],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    best = min(best, time.monotonic() - start)
print("%.1f" % (best * 1000))
EOF
)
start=$(speak --text="Hi." --repeat=1 2>>"$out/engine.log" |
        awk '{print $1, $2, $3, $4}')
echo "engine start:       $start process_to_main_ms $before_main"

# The plug-in road: a first run downloads the voice into the page's cache,
# the measured second run loads it from there.
source tools/page_voice.sh
page_voice_folder "$data" "$root/data/en_us_voice/en_us.pipeline" \
  "$out/voice"
trap page_voice_stop EXIT
page_voice_serve "$build/src" "$out/voice" "$out/port"
page_voice_script "$out/voice" "$PAGE_PORT" "$sentence" >"$out/sentence.txt"
page_voice_script "$out/voice" "$PAGE_PORT" "${text//:/\\:}" \
  >"$out/paragraph.txt"
page=("${one_core[@]}" "$build/src/tts_page" --fs_root="$out/fs"
      --wav="$out/page.wav" --timing)
"${page[@]}" --script="$out/sentence.txt" >/dev/null 2>&1
python3 tools/reference/page_timing.py "page sentence (cached)" \
  "${page[@]}" --script="$out/sentence.txt"
python3 tools/reference/page_timing.py "page paragraph (cached)" \
  "${page[@]}" --script="$out/paragraph.txt"
for script in sentence paragraph; do
  sed 's/^startService$/startService:512/' "$out/$script.txt" \
    >"$out/${script}_512.txt"
  python3 tools/reference/page_timing.py "page $script (512 frames)" \
    "${page[@]}" --script="$out/${script}_512.txt"
done
# The page faults of the first session on the worker thread, which made
# 4 MB of its heap ready as it started: the script waits 300 ms after
# "idle" and after "end:1", between which the faults are counted, so that
# the count holds the session's own faults only.
for script in sentence paragraph; do
  sed -e 's/^@wait idle$/@wait idle\n@sleep 300/' \
      -e 's/^@wait end:1$/@wait end:1\n@sleep 300/' "$out/$script.txt" \
    >"$out/${script}_later.txt"
  python3 tools/reference/page_timing.py --faults \
    "page $script (300 ms after idle)" "${page[@]}" \
    --script="$out/${script}_later.txt"
done
# At a sound card's pace (--real_time) the device pulls a buffer each
# buffer's duration, and the first sample waits for the next pull.
for frames in 4096 512; do
  script=$out/sentence.txt
  [[ $frames == 512 ]] && script=$out/sentence_512.txt
  python3 tools/reference/page_timing.py \
    "page sentence (real time, $frames)" "${page[@]}" --real_time \
    --script="$script"
done
page_voice_stop

if command -v flite >/dev/null; then
  for voice in slt kal; do
    label="flite $voice"
    [[ $voice == kal ]] && label="flite default (kal)"
    "${measure[@]}" "$label (paragraph)" "$out/flite_$voice.wav" \
      "${one_core[@]}" flite -voice "$voice" -f "$paragraph" \
      -o "$out/flite_$voice.wav"
    "${measure[@]}" "$label (start, no text)" - \
      "${one_core[@]}" flite -voice "$voice" -t "" -o none
  done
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
