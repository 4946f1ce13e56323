#!/bin/bash
# Speaks a text with the US English voice into a WAV file (16-bit mono, at
# the voice's sample rate):
#
#   tools/speak.sh [--] TEXT... OUT.wav
#   tools/speak.sh "Some text" out.wav
#
# Several TEXT arguments are joined by blanks, and line breaks in the text
# read as blanks. Only a leading "--help" or "-h" asks for this text: after
# the first word of text, or after "--", every word is text ("--" goes
# before a text that starts with "-"). As tools/run.sh does, it installs
# what is missing, builds the program it speaks with (en_us_speak) into
# the optimized build build-rel/ (configuring it only the first time) and,
# when it is missing, the voice's data into build-rel/voicedata/en_us/
# (tools/build_voice_data.sh); what they do goes to standard error, and
# when they find nothing to do they say nothing. Then en_us_speak speaks
# the text through the voice's pipeline definition
# data/en_us_voice/en_us.pipeline, sentence by sentence, as the page's
# service does, writing the audio into the WAV file as it comes: the memory
# follows the text's longest sentence and the variety of its words, not its
# length (on the optimized build "Hello." peaks at about 32 MB, long texts of
# prose at up to about 83 MB: /usr/bin/time -f %M tools/speak.sh ... prints
# the peak in kilobytes). Audio that would pass the 4 GiB
# that a WAV file's sizes describe ends the speech with an error that
# names OUT.wav, and no WAV file is written. Killed, however (SIGKILL too),
# it leaves no work folder beside the WAV. Words that the voice
# cannot say are named on standard error.
# A WAV path that cannot be written (a folder, a folder under a regular
# file, one in a folder where nothing can be made, or a path or file name
# longer than the system takes) is refused before anything is built or
# spoken (a folder on a disk without room for a first second of audio, a
# full disk, among them), and so is a text of blanks only (any Unicode
# white space, no-break spaces among them). A symbolic link given as OUT.wav is
# followed: the WAV is put where it points, and the link stays. A WAV file
# that stands there is replaced by one of its mode (and of its owner and
# group, where the user may give them). The text is taken only from the
# arguments, as plain text; there is no rate, pitch or volume.
#
# BUILD_DIR=DIR speaks with another build (tools/speech_check.sh uses the
# test build); a build already configured keeps its configuration.
# BUILD_JOBS=N sets the compile jobs, as in tools/build.sh; one that is no
# number from 1 to 1000 is refused before anything is installed or built.
# Only the leading words can be options: usage.sh is given those and the
# word that ends them (sourced with every word of a long text, it would take
# seconds).
lead=0
while ((lead < $#)) && [[ ${*:lead+1:1} == -* && ${*:lead+1:1} != -- ]]; do
  lead=$((lead + 1))
done
USAGE_TEXT=1 source "$(dirname "${BASH_SOURCE[0]}")/usage.sh" \
  "${@:1:lead+1}"
usage_build_jobs
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
[[ ${1:-} == -- ]] && shift
if (($# < 2)) || [[ ${*:$#} != *.wav && ${*:$#} != *.WAV ]]; then
  echo "usage: tools/speak.sh [--] TEXT... OUT.wav" >&2
  exit 2
fi
out=${*:$#}
text="${*:1:$#-1}"
text=${text//$'\r'/ }
text=${text//$'\n'/ }
# A text of blanks only is empty: of every Unicode white space, the
# no-break spaces (U+00A0, U+2007, U+202F) and the next-line mark U+0085
# among them, whatever the locale. The bytes are read as they are (a byte
# that is no UTF-8 is no blank), the blanks' UTF-8 forms taken out and what
# is left looked at, in time in proportion to the text.
blanks='[\t\n\v\f\r ]|\xc2[\x85\xa0]|\xe1\x9a\x80|\xe2\x80[\x80-\x8a\xa8\xa9\xaf]'
blanks+='|\xe2\x81\x9f|\xe3\x80\x80'
left=$(printf '%s' "$text" | LC_ALL=C sed -E "s/($blanks)+//g" | wc -c)
if ((left == 0)); then
  echo "speak: the text is empty" >&2
  exit 2
fi
# The messages quote the path on one line (a line feed in it as \x0A).
shown=$(usage_printable "$out")
# A symbolic link is followed (through every link, to a target that need
# not be there yet): the WAV goes where it points.
dest=$out
if [[ -L $out ]]; then
  dest=$(readlink -m -- "$out")
fi
# The WAV file's folder is made after the speech: the nearest part of the
# path that exists must be a folder that can be written in, and the path
# itself no folder.
if [[ -d $dest ]]; then
  echo "speak: cannot write $shown: it is a folder" >&2
  exit 2
fi
# A name or a path longer than the system takes would be refused only by
# the move after the speech.
name_max=$(getconf NAME_MAX / 2>/dev/null || echo 255)
path_max=$(getconf PATH_MAX / 2>/dev/null || echo 4096)
# Byte lengths, whatever the locale.
dest_bytes=$(LC_ALL=C; printf '%s' "${#dest}")
longest=0
rest=$dest
while [[ -n $rest ]]; do
  part=${rest%%/*}
  [[ $rest == */* ]] && rest=${rest#*/} || rest=''
  part_bytes=$(LC_ALL=C; printf '%s' "${#part}")
  ((part_bytes > longest)) && longest=$part_bytes
done
if ((longest > name_max)); then
  echo "speak: cannot write $shown: a name in it is longer than" \
       "$name_max bytes" >&2
  exit 2
fi
if ((dest_bytes >= path_max)); then
  echo "speak: cannot write $shown: the path is longer than" \
       "$((path_max - 1)) bytes" >&2
  exit 2
fi
# The WAV is moved into place: what stands there already must be a file of
# its own, never a device or a pipe (/dev/null, which a move as root would
# replace).
if [[ -e $dest && ! -f $dest ]]; then
  echo "speak: cannot write $shown: it is not a regular file" >&2
  exit 2
fi
existing=$(dirname -- "$dest")
while [[ ! -e $existing && ! -L $existing ]]; do
  existing=$(dirname -- "$existing")
done
if [[ ! -d $existing ]]; then
  echo "speak: cannot write $shown: $(usage_printable "$existing") is not a" \
       "folder" >&2
  exit 2
fi
# Its work folder goes there, on the disk that the WAV file goes to (not
# in a temporary folder that may be held in memory), and the WAV is moved
# into place from it without a copy. It is made, and the text written into
# it, before anything is built: a folder in which none can be made (a file
# system that takes no new files, such as /proc) or one on a disk without
# room for the text and a first second of audio (a full disk) refuses the
# path now. The folder goes however this script ends: its EXIT trap
# removes it, and where no trap runs (SIGKILL), a watcher in a session of
# its own removes it once the last program holding the pipe below open has
# ended: this script and the speech, which is stopped when this script dies
# (its parent-death signal).
if [[ ! -w $existing || ! -x $existing ]] ||
   ! work=$(mktemp -d -- "$existing/.speak.XXXXXX" 2>/dev/null); then
  echo "speak: cannot write $shown: the folder $(usage_printable \
       "$existing") cannot be written in" >&2
  exit 2
fi
trap 'rm -rf -- "$work"' EXIT
# shellcheck disable=SC2034  # the descriptor is held open, never written
exec {watch}> >(exec setsid bash -c 'cat >/dev/null; rm -rf -- "$1"' _ \
  "$work" >/dev/null 2>&1)
# en_us_speak reads "<id><TAB><text>" lines and writes <out>/<id>.wav.
if ! { printf 'speech\t%s\n' "$text" >"$work/text.txt" &&
       head -c 65536 /dev/zero >"$work/room" && rm -f -- "$work/room"; } \
     2>/dev/null; then
  echo "speak: cannot write $shown: the folder $(usage_printable \
       "$existing") has no room for it" >&2
  exit 2
fi
BUILD="${BUILD_DIR:-$ROOT/build-rel}"

# The lines by which the set-up and build steps say that they had nothing
# to do are left out; everything else they print shows as it comes.
nothing_to_do='^(setup: all packages present|ninja: no work to do\.'
nothing_to_do+='|\[[0-9]+/[0-9]+\] Re-checking globbed directories\.\.\.'
nothing_to_do+='|build_voice_data: building .*|build_voice_data: .*: up to date'
nothing_to_do+='|build_voice_data: done: .*)$'
{
  bash "$ROOT/tools/setup.sh"
  if [[ -f $BUILD/CMakeCache.txt ]]; then
    # A configured build keeps its type and its sanitizer setting.
    sanitize=0
    grep -qx "TTS_SANITIZE:BOOL=ON" "$BUILD/CMakeCache.txt" && sanitize=1
    SANITIZE=$sanitize bash "$ROOT/tools/build.sh" "$BUILD" en_us_speak
  else
    BUILD_TYPE=Release bash "$ROOT/tools/build.sh" "$BUILD" en_us_speak
  fi
  bash "$ROOT/tools/build_voice_data.sh" "$BUILD"
} {watch}>&- 2>&1 | sed -u -E "\\#$nothing_to_do#d" >&2

# Its lines name the WAV file as the user gave it, not the work file.
spoken="$work/spoken/speech.wav"
{
  setpriv --pdeathsig KILL "$BUILD/src/en_us_speak" \
    --pipeline="$ROOT/data/en_us_voice/en_us.pipeline" \
    --prefix="$BUILD/voicedata/en_us" --sentences="$work/text.txt" \
    --out="$work/spoken" 2>&1 1>&3 3>&- |
    FROM=$spoken TO=$out awk '{
      line = ""
      while ((at = index($0, ENVIRON["FROM"])) > 0) {
        line = line substr($0, 1, at - 1) ENVIRON["TO"]
        $0 = substr($0, at + length(ENVIRON["FROM"]))
      }
      print line $0
      fflush()
    }' >&2
} 3>&1
mkdir -p -- "$(dirname -- "$dest")"
# A WAV file that stands there is replaced by one that keeps its mode, and
# its owner and group where this user may give them.
if [[ -f $dest ]]; then
  chown --reference="$dest" -- "$spoken" 2>/dev/null ||
    chgrp --reference="$dest" -- "$spoken" 2>/dev/null || true
  chmod --reference="$dest" -- "$spoken"
fi
mv -- "$spoken" "$dest"
python3 - "$dest" "$shown" <<'EOF'
import sys, wave
with wave.open(sys.argv[1]) as w:
    seconds = w.getnframes() / float(w.getframerate())
    print("speak: %.2f s of speech (%d Hz) in %s"
          % (seconds, w.getframerate(), sys.argv[2]))
EOF
