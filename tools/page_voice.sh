# shellcheck shell=bash
# Sourced by tools/run.sh and tools/speech_check.sh: the page's side of the
# main job. It gathers the voice folder that the page downloads, serves it
# over HTTP on 127.0.0.1 with tts_serve and writes the page messages that
# load the voice and speak a text, for the page program tts_page.
#
#   source tools/page_voice.sh
#   page_voice_folder DATA_DIR PIPELINE VOICE_DIR
#   page_voice_serve BIN_DIR VOICE_DIR PORT_FILE   # sets PAGE_SERVER, PAGE_PORT
#   page_voice_script VOICE_DIR PORT TEXT... >SCRIPT
#   page_voice_stop
#   tts_page ... | page_voice_show

# Run rather than sourced, it only answers "--help" (or "-h") with the
# comment above.
if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  source "$(dirname "${BASH_SOURCE[0]}")/usage.sh" "$@"
  echo "$(basename "$0"): a file that other scripts source (--help)" >&2
  exit 2
fi

# The folder the page downloads: the pipeline definition, every file it
# names and the licence notices that go with the voice (hard links where
# the file system allows it, else copies).
page_voice_folder() {
  local data=$1 pipeline=$2 voice=$3 name
  mkdir -p "$voice"
  cp "$pipeline" "$voice/"
  local files
  mapfile -t files < <(sed -n 's/.*path: *"\([^"]*\)".*/\1/p' "$pipeline")
  files+=(festlex-cmu.copyright COPYRIGHT.festvox-us-slt-hts)
  for name in "${files[@]}"; do
    if [[ ! -f $data/$name ]]; then
      echo "page_voice: $data/$name is missing; delete $data and build it" \
           "again (tools/build_voice_data.sh)" >&2
      return 1
    fi
    ln "$data/$name" "$voice/$name" 2>/dev/null || cp "$data/$name" "$voice/"
  done
}

# The loopback server over the voice folder, on a free port that it writes
# into PORT_FILE; PAGE_SERVER is its process id, PAGE_PORT the port.
page_voice_serve() {
  local bin=$1 voice=$2 port_file=$3
  rm -f "$port_file"
  "$bin/tts_serve" --root="$voice" --port_file="$port_file" &
  PAGE_SERVER=$!
  for _ in $(seq 100); do
    [[ -s $port_file ]] && break
    if ! kill -0 "$PAGE_SERVER" 2>/dev/null; then
      echo "page_voice: tts_serve stopped before it gave its port" >&2
      return 1
    fi
    sleep 0.1
  done
  if [[ ! -s $port_file ]]; then
    echo "page_voice: tts_serve gave no port in 10 seconds" >&2
    return 1
  fi
  # shellcheck disable=SC2034  # read by the scripts that source this file
  PAGE_PORT=$(cat "$port_file")
}

# Stops the server that page_voice_serve started.
page_voice_stop() {
  if [[ -n ${PAGE_SERVER:-} ]]; then
    kill "$PAGE_SERVER" 2>/dev/null || true
    wait "$PAGE_SERVER" 2>/dev/null || true
    PAGE_SERVER=
  fi
}

# The page messages: the pipeline definition, one addDataFile per file of
# the voice with its MD5 digest and size, startService, one speak as
# utterance 1 of the TEXT arguments joined by spaces (':' and '\' in them
# already escaped with a backslash), status and stopService. ':' inside a
# field is escaped with a backslash.
page_voice_script() {
  local voice=$1 port=$2 text="${*:3}" f name md5 size
  echo "setPipelineFileAndPrefix:en_us/en_us.pipeline:en_us"
  for f in "$voice"/*; do
    name=$(basename "$f")
    md5=$(md5sum "$f" | cut -d' ' -f1)
    size=$(stat -c %s "$f")
    echo "addDataFile:http\\://127.0.0.1\\:$port/$name:en_us/$name:$md5:$size"
  done
  echo "startService"
  echo "@wait idle"
  echo "speak:1.0:1.0:1.0:1:$text"
  echo "@wait end:1"
  echo "status"
  echo "stopService"
}

# Shows the answers that tts_page prints, each after "  < ", as each comes:
# sed -u hands every line on at once even when the output is a pipe or a
# file (plain sed would hold them all until tts_page ends), so that the word
# events appear while the speech plays.
page_voice_show() {
  sed -u 's/^/  < /'
}
