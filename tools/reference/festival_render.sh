#!/bin/bash
# Renders sentences with festival's US English HTS voice (Debian packages
# festival and festvox-us-slt-hts): for each line "<id><TAB><text>" of the
# sentences file, <out>/<id>.wav, <out>/<id>.segs (festival's segment
# file: a header, "#", then "<end seconds> <number> <phone>" lines) and
# <out>/<id>.commas (the end times in seconds of the phones before commas,
# one a line: the last phone of each word that ends a token followed by a
# comma, as festival's tokens and punctuation have it).
#
#   tools/reference/festival_render.sh SENTENCES OUT_DIR
USAGE_ARGS="2 2" \
  source "$(dirname "${BASH_SOURCE[0]}")/../usage.sh" "$@"
set -euo pipefail
sentences=$1
out=$2
usage_input_file SENTENCES "$sentences"
[[ -n $out ]] || usage_refuse "OUT_DIR needs a path"
# shellcheck source=tools/festival.sh
source "$(dirname "${BASH_SOURCE[0]}")/../festival.sh"
festival_require festival_render
mkdir -p "$out"
script=$out/render.scm
cat >"$script" <<'SCM'
(voice_cmu_us_slt_arctic_hts)
(define (feature item name) (format nil "%s" (item.feat item name)))
(define (write_comma_phones utt file)
  (let ((fd (fopen file "w")))
    (mapcar
     (lambda (seg)
       (let ((word "R:SylStructure.parent.parent.R:Token"))
         (if (and (item.relation.parent seg 'SylStructure)
                  (string-equal (feature seg "R:SylStructure.n.name") "0")
                  (string-equal (feature seg "R:SylStructure.parent.n.name")
                                "0")
                  (or (string-equal (feature seg (string-append word ".n.name"))
                                    ",")
                      (and (string-equal
                            (feature seg (string-append word ".n.name")) "0")
                           (string-matches
                            (feature seg (string-append word ".parent.punc"))
                            ".*,.*"))))
             (format fd "%f\n" (item.feat seg "end")))))
     (utt.relation.items utt 'Segment))
    (fclose fd)))
SCM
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
(write_comma_phones utt "$out/$id.commas")
SCM
done <"$sentences"
festival -b "$script"
