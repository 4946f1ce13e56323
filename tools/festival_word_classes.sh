#!/bin/bash
# Writes the word-class file of the converted HTS voice: festival labels
# every word of the engine's lexicon through its own front end (text,
# tokens, part of speech, with the HTS voice loaded) and the class that its
# part-of-speech guess (the Word feature "gpos", which the voice's
# full-context labels carry) gives the word is kept for each lexicon entry
# of that spelling, and for the id "<spelling>_exl" that the engine gives a
# word of that spelling which its grammars generate. Only function words are
# written, one a line, "<word id><TAB><class>"; every other word is content
# (src/voicedata/hts/hts_word_classes.h).
#
#   tools/festival_word_classes.sh LEXICON_TXT OUTPUT
#
# LEXICON_TXT is the text lexicon of tools/build_voice_data.sh
# (en_us_lexicon.txt). Each spelling is labelled in three contexts: alone,
# inside a sentence ("They said W to him.") and capitalized at the start of
# one ("W was here."). Festival's guess has so far given each word one class
# in all three; should the contexts disagree, the class most of them give
# is kept (the one inside the sentence on a tie) and the word is listed in a
# comment of the file, since the engine's word type holds one class a word.
USAGE_ARGS="2 2" source "$(dirname "${BASH_SOURCE[0]}")/usage.sh" "$@"
set -euo pipefail
lexicon=$1
output=$2
usage_input_file LEXICON_TXT "$lexicon"
# The output is written after festival's long run: a place where it cannot
# be made is refused first.
[[ -n $output ]] || usage_refuse "OUTPUT needs a path"
[[ ! -d $output ]] || usage_refuse "cannot write $output: it is a folder"
[[ -d $(dirname -- "$output") && -w $(dirname -- "$output") ]] ||
  usage_refuse "cannot write $output: its folder $(dirname -- "$output")" \
    "cannot be written in"
# shellcheck source=tools/festival.sh
source "$(dirname "${BASH_SOURCE[0]}")/festival.sh"
festival_require festival_word_classes
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# "<id><TAB><spelling>" of every entry that has a spelling (the silence
# entry has none).
sed -n 's/^w {id: "\([^"]*\)".* s {id: "[^"]*" v: "\([^"]*\)"}.*/\1\t\2/p' \
  "$lexicon" >"$work/entries"
entries=$(grep -c '^w {.* s {id: ' "$lexicon" || true)
if [[ $entries -eq 0 || $(wc -l <"$work/entries") -ne $entries ]]; then
  echo "festival_word_classes: $lexicon: expected $entries entries" \
       "\"w {id: ... s {id: ... v: ...}\", read $(wc -l <"$work/entries")" >&2
  exit 1
fi

# The Scheme script: one call a spelling. Spellings are letters (with
# apostrophes, hyphens and periods); others are left to be content words.
cat >"$work/label.scm" <<'SCM'
(voice_cmu_us_slt_arctic_hts)
(define (label_in_context spelling context position text)
  (let ((utt (eval (list 'Utterance 'Text text)))
        (index 0))
    (Initialize utt)
    (Text utt)
    (Token_POS utt)
    (Token utt)
    (POS utt)
    (mapcar
     (lambda (word)
       (if (equal? index position)
           (format t "%s\t%s\t%s\t%s\n" spelling context (item.name word)
                   (item.feat word "gpos")))
       (set! index (+ index 1)))
     (utt.relation.items utt 'Word))))
(define (label spelling capitalized)
  (label_in_context spelling "alone" 0 spelling)
  (label_in_context spelling "inside" 2
                    (string-append "They said " spelling " to him."))
  (label_in_context spelling "start" 0
                    (string-append capitalized " was here.")))
SCM
cut -f2 "$work/entries" | { grep -E "^[A-Za-z][A-Za-z'.-]*$" || true; } |
  sort -u >"$work/spellings"
spellings=$(wc -l <"$work/spellings")
# Festival takes minutes over a full lexicon: after every tenth of the
# spellings the script prints a "progress" line, which is shown (not kept
# with the labels) as festival gets there.
awk -v total="$spellings" '
  BEGIN { tenth = int((total + 9) / 10) }
  { printf "(label \"%s\" \"%s\")\n", $0,
           toupper(substr($0, 1, 1)) substr($0, 2)
    if (NR % tenth == 0 && NR < total)
      printf "(format t \"progress\\t%d\\n\")\n", NR }' \
  "$work/spellings" >>"$work/label.scm"
# The last line says that festival went through the whole script.
printf '%s\n' '(format t "labelled\n")' >>"$work/label.scm"
echo "festival_word_classes: festival labels $spellings spellings in three" \
     "contexts each (about 100 s of processor time for the whole" \
     "lexicon)"
start=$SECONDS
{ festival -b "$work/label.scm" 2>"$work/festival.log" || true; } |
  awk -F'\t' -v total="$spellings" -v labels="$work/labels" '
    $1 == "progress" && NF == 2 {
      printf "festival_word_classes: labelled %d of %d spellings (%d%%)\n",
             $2, total, 100 * $2 / total
      fflush()
      next
    }
    { print > labels }
    END { close(labels) }'
touch "$work/labels"
if [[ $(tail -n 1 "$work/labels") != labelled ]]; then
  echo "festival_word_classes: festival stopped before the end of" \
       "its script:" >&2
  tail -n 20 "$work/festival.log" "$work/labels" >&2
  exit 1
fi

# The class of each spelling: from the words festival made of it in each
# context (compared without case), the class most contexts give.
awk -F'\t' -v out="$work/classes" -v mixed="$work/mixed" '
  NF == 4 && tolower($3) == tolower($1) {
    classes[$1] = classes[$1] " " $4
    if ($2 == "inside") inside[$1] = $4
  }
  END {
    for (s in classes) {
      n = split(classes[s], got, " ")
      delete votes
      best = ""
      kinds = 0
      for (i = 1; i <= n; i++) {
        if (!(got[i] in votes)) kinds++
        votes[got[i]]++
      }
      for (c in votes) {
        if (best == "" || votes[c] > votes[best] ||
            (votes[c] == votes[best] && c == inside[s])) {
          best = c
        }
      }
      print s "\t" best > out
      if (kinds > 1) print s > mixed
    }
  }' "$work/labels"
touch "$work/classes" "$work/mixed"
labelled=$(wc -l <"$work/classes")
if ((labelled == 0)); then
  echo "festival_word_classes: festival labelled no word" >&2
  exit 1
fi
# The spellings left without a class: festival made of them, in every
# context, a word of another spelling (its tokenizer expands some
# abbreviations: "st" is read as "saint"). They are named with the word festival made of each
# alone; the engine reads them as content words.
unlabelled=$(awk -F'\t' '
  FILENAME == ARGV[1] { labelled[$1] = 1; next }
  FILENAME == ARGV[2] { if ($2 == "alone" && !($1 in alone)) alone[$1] = $3
                        next }
  !($0 in labelled) {
    printf "%s\"%s\" (festival made \"%s\")", (n++ ? ", " : ""), $0,
           ($0 in alone) ? alone[$0] : ""
  }' "$work/classes" "$work/labels" "$work/spellings")

{
  echo "# Word classes of festival's part-of-speech guess (the HTS labels'"
  echo "# gpos), labelled by tools/festival_word_classes.sh from $labelled"
  echo "# spellings of the lexicon; every word not listed is content."
  while read -r spelling; do
    echo "# context-dependent, class most contexts give: $spelling"
  done < <(sort "$work/mixed")
  # Every lexicon entry of a function-word spelling, and the id that the
  # engine gives a word its grammars generate with a spelling the lexicon
  # has (the spelling + "_exl", as for the article "a").
  awk -F'\t' 'NR == FNR { if ($2 != "content") class[$1] = $2; next }
              $2 in class {
                print $1 "\t" class[$2]
                if (!(($2 "_exl") in done)) print $2 "_exl\t" class[$2]
                done[$2 "_exl"] = 1
              }' \
    "$work/classes" "$work/entries" | LC_ALL=C sort
} >"$output.tmp"
mv "$output.tmp" "$output"
echo "festival_word_classes: $labelled of $spellings spellings labelled in" \
     "$((SECONDS - start)) s, $(grep -vc '^#' "$output") word ids of" \
     "function words written to $output"
if [[ -n $unlabelled ]]; then
  echo "festival_word_classes: $((spellings - labelled)) spellings have no" \
       "class (festival made another word of each, so they are read as" \
       "content words): $unlabelled"
fi
