#!/bin/bash
# Renders sentences with festival's US English HTS voice (Debian packages
# festival and festvox-us-slt-hts): for each line "<id><TAB><text>" of the
# sentences file, <out>/<id>.wav and <out>/<id>.segs (festival's segment
# file: a header, "#", then "<end seconds> <number> <phone>" lines).
#
#   tools/reference/festival_render.sh SENTENCES OUT_DIR
set -euo pipefail
sentences=$1
out=$2
if ! command -v festival >/dev/null; then
  echo "festival_render: festival is not installed (tools/setup.sh)" >&2
  exit 1
fi
mkdir -p "$out"
script=$out/render.scm
echo "(voice_cmu_us_slt_arctic_hts)" >"$script"
while IFS=$'\t' read -r id text; do
  [[ -z $id || -z $text ]] && continue
  # Ids name files: letters, digits, "_" and "-" only.
  if [[ ! $id =~ ^[A-Za-z0-9_-]+$ ]]; then
    echo "festival_render: bad sentence id \"$id\"" >&2
    exit 1
  fi
  # The text is a Scheme string: backslashes and quotes escaped.
  quoted=${text//\\/\\\\}
  quoted=${quoted//\"/\\\"}
  cat >>"$script" <<SCM
(set! utt (utt.synth (Utterance Text "$quoted")))
(utt.save.wave utt "$out/$id.wav" 'riff)
(utt.save.segs utt "$out/$id.segs")
SCM
done <"$sentences"
festival -b "$script"
