// Turns the entries of the Festival CMU dictionary into the voice's
// lexicons: a pipeline text lexicon ("CombinedLexicon" message text), the
// pipeline's compiled binary lexicon and the Kelvo engine's trie lexicon.
//
// Every pronunciation is checked against the phonology: phones must be
// phonemes, each syllable gets exactly one vowel with a stress the vowel may
// carry (the reduced vowel is never stressed). The source's syllables are
// kept where each has one vowel; where some syllable has none, the word is
// syllabified anew by the engine's syllabifier, after the legalizing vowel
// was put after the first consonant of a word without any vowel. Entries
// that cannot be made legal are reported with their source line and left
// out.
//
// Word ids are the spellings; further entries of one spelling with another
// pronunciation (homographs, such as the noun and the verb) get the id
// spelling + "_" + part of speech (or + "_" + a number). Pronunciation ids
// are locale + "." + index, spelling ids language + "." + index. A "sil"
// entry (silence) is always added.
#ifndef VOICEDATA_LEXICON_LEXICON_BUILDER_H_
#define VOICEDATA_LEXICON_LEXICON_BUILDER_H_

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "voicedata/lexicon/festlex_reader.h"
#include "zovoru/tts/engine/phonology/base/phonology.h"
#include "zovoru/tts/engine/phonology/lexicon/flexible_lexicon.h"
#include "zovoru/tts/engine/phonology/stress/syllabify.h"
#include "zovoru/tts/public/lexicon.pb.h"

namespace voicedata {

class LexiconBuilder {
 public:
  // The phonology must outlive the builder.
  explicit LexiconBuilder(const zovoru::tts::Phonology* phonology);

  // Adds source entries in order; entries that cannot be made legal go to
  // problems().
  void AddEntries(const std::vector<FestlexEntry>& entries);

  // Adds the extra words that the dictionary's package lists beside it
  // (ParseFestlexExtraWords), their spellings in lower case: those that a
  // text writes as one word (letters with apostrophes between them: "don't",
  // "I'll", "o'clock", "hz") and that the dictionary lacks. A spelling that
  // the dictionary holds keeps the dictionary's readings; it and the forms
  // that are no word of a text (symbols, "AT&T", "non-intoxicating", a lone
  // "'s") go to problems() with the reason. Their words carry the comment
  // kExtraWordComment, so that the grapheme-to-phoneme training, which
  // learns the sounds of letters, leaves them out. Call after the
  // dictionary's entries are added.
  void AddExtraWords(const std::vector<FestlexEntry>& entries);

  // Adds readings of names that the dictionary reads as another word of the
  // same letters (EnglishNameEntries), as AddEntries does, each beside the
  // dictionary's reading under the id spelling + "_" + its part of speech
  // (a name the dictionary lacks takes its spelling as id). Their words carry
  // the comment kExtraWordComment, as the extra words do: a name's sounds are
  // not those its letters have in English words, and the grapheme-to-phoneme
  // training leaves them out.
  void AddNameReadings(const std::vector<FestlexEntry>& entries);

  // Adds the verb reading of the -s form (wind: winds) of each base that
  // has a noun and a verb entry, where the form has no verb entry and its
  // reading is the base's noun with the ending: the base's verb reading
  // with the regular ending (/s/ after a voiceless consonant, /ih z/ after
  // a sibilant, /z/ otherwise), under the id form + "_v". Forms that
  // already sound as the verb, or as neither, are left alone. Call after
  // the dictionary's entries are added.
  void AddInflectedVerbReadings();

  // Finds and mends the source's slips, by kind (SlipKind): an -s form
  // whose reading does not end in s or z where no reading of its base does
  // (mended when the form reads as the base: the regular ending added); a
  // spelling whose noun is stressed on a later syllable than its verb
  // (mended by swapping the two readings where the word's other forms
  // confirm it: its -ed and -ing forms stressed as the verb should be, or
  // for an -s form the base's noun and verb with the ending); a verb with
  // more primary stresses than its base, the -ed and -ing forms of a verb or
  // the base verb of an -s form (mended by unstressing the syllables that
  // the base leaves unstressed); an -ate verb (or its -s form) whose last
  // syllable is not "ey t" where the spelling's noun or adjective is not
  // either (mended by reading the vowel "ey", stressed as the verb's -ed or
  // -ing form, or its base verb, stresses it). Slips it cannot mend go to
  // slips_left(), with the source line. Call after the dictionary's entries are
  // added and before AddInflectedVerbReadings, which builds on the bases'
  // readings.
  void MendSourceSlips();

  enum SlipKind {
    kSFormWithoutEnding,
    kNounStressedAfterVerb,
    kVerbWithExtraStress,
    kAteVerbWithoutEyT,
    kNumSlipKinds
  };
  struct SlipCount {
    int found = 0;
    int mended = 0;
    int left = 0;
  };
  // The counts of MendSourceSlips, by kind; a name for each kind.
  const SlipCount& slip_count(SlipKind kind) const {
    return slip_counts_[kind];
  }
  static const char* SlipKindName(SlipKind kind);

  // The pronunciation text (syllables joined by " . ", vowels with their
  // stress digit) of a source entry; false with `error` set when the entry
  // cannot be made legal.
  bool MakePronunciation(const FestlexEntry& entry, std::string* text,
                         std::string* error) const;

  // The lexicon message: header "CombinedLexicon", the phonology's legal
  // vowels, the "sil" entry and one entry per word id.
  zovoru::tts::LexiconProto MakeProto() const;

  const std::vector<std::string>& problems() const { return problems_; }
  const std::vector<std::string>& slips_left() const { return slips_left_; }
  int num_words() const { return static_cast<int>(words_.size()); }

 private:
  struct Word {
    std::string id;
    std::string spelling;
    std::string pos;
    std::vector<std::string> pronunciations;
    int line = 0;        // of the source entry, 0 for an added reading
    bool extra = false;  // one of the package's extra words
  };

  void MendSFormsWithoutEnding();
  void MendNounsStressedAfterVerbs();
  void MendVerbsWithExtraStress();
  void MendAteVerbsWithoutEyT();
  // The readings of the -ed and -ing forms of a verb that the lexicon
  // holds; *first_form (when given and empty) receives the spelling of the
  // first form found.
  std::vector<std::string> ReadingsOfPastAndGerund(
      const std::string& verb, std::string* first_form = nullptr) const;
  // Records a slip that is left as the source has it.
  void LeaveSlip(SlipKind kind, const Word& word, const std::string& what);
  // The first word of a spelling with that part of speech, or null.
  Word* FirstOf(const std::string& spelling, const std::string& pos);
  // Whether another word of the spelling reads `text` already.
  bool ReadsAlready(const Word& word, const std::string& text) const;

  const zovoru::tts::Phonology* phonology_;
  zovoru::tts::Syllabify syllabify_;
  bool syllabify_ready_ = false;
  std::vector<Word> words_;
  // Spelling to the positions of its words in words_.
  std::map<std::string, std::vector<size_t>> by_spelling_;
  std::map<std::string, bool> used_ids_;
  std::vector<std::string> problems_;
  std::vector<std::string> slips_left_;
  SlipCount slip_counts_[kNumSlipKinds];
};

// The comment of the words added by AddExtraWords.
extern const char kExtraWordComment[];

// The -s form of a spelling as English spells it: -es after s, x, z, ch
// and sh, -ies for a y after a consonant, else -s.
std::string SFormSpelling(const std::string& spelling);

// The spellings of which `spelling` is the -s form (SFormSpelling): "box"
// of "boxes", "city" of "cities", "use" of "uses"; none for a spelling that
// is no -s form of any.
std::vector<std::string> SFormBases(const std::string& spelling);

// A pronunciation text with the regular -s ending: /s/ after a voiceless
// consonant, /z/ after another sound, /ih z/ as a syllable of its own after
// a sibilant (which becomes its onset).
std::string WithSEnding(const std::string& text);

// The phones of a pronunciation text without syllables and stress, the
// reduced vowels made one ("ax" as "ih"), to compare readings by their
// sounds.
std::string PlainPhones(const std::string& text);

// Readings of English heteronyms that festlex-cmu lacks, as dictionary
// entries: the present tense of "read" (read_v), the injury "wound"
// (wound_n), the low voice "bass" (bass_n), the knot "bow" (bow_n), the
// quarrel "row" (row_n), the adjective "Polish" (polish_j) and the
// adjective "minute" (minute_j). Added after the dictionary, each takes the
// id spelling + "_" + its part of speech, beside the dictionary's reading,
// so the homograph definitions can name both.
std::vector<FestlexEntry> EnglishHeteronymEntries();

// Readings of English names that festlex-cmu reads as another word of the
// same letters, as dictionary entries: the name "GNU" (gnu_n, /g n uw/),
// where the dictionary has the animal's /n uw/ (the grammars name the id);
// and of names it lacks that the grapheme-to-phoneme model misreads: the
// program "git" (/g ih t/, not "jit"), the code hosts "github" and "gitlab"
// (git hub, git lab), the standard streams "stderr", "stdout" and
// "stdin" (standard error, out, in) and the unit "gibibyte" (with the "g"
// of "gift"), under their spellings.
std::vector<FestlexEntry> EnglishNameEntries();

// Writes the text lexicon: the header line, the legal vowels and one line
// per word in the lexicon text format, in word id order.
bool WriteTextLexicon(const zovoru::tts::FlexibleLexicon& lexicon,
                      const std::string& path, std::string* error);

// Compiles the lexicon into the pipeline's binary lexicon file.
bool WriteBinaryLexicon(const zovoru::tts::Phonology& phonology,
                        const zovoru::tts::FlexibleLexicon& lexicon,
                        const std::string& path, std::string* error);

// Compiles the lexicon message into the Kelvo engine's trie lexicon file.
// The phone set given to the Kelvo coder is every consonant, every legal
// vowel with its stress digit, and "sil". What the Kelvo compiler reports
// while it works goes to `progress` (when given), one line a message in the
// form of the tools' own progress lines (ProgressLineOfLogMessage), its
// warnings and errors with "warning: " and "error: " before them; its
// errors are also added to `error` when the compilation fails.
using ProgressFunction = std::function<void(const std::string&)>;
bool WriteKelvoLexicon(const zovoru::tts::Phonology& phonology,
                       const zovoru::tts::LexiconProto& proto,
                       const std::string& path, std::string* error,
                       const ProgressFunction& progress = nullptr);

// A Kelvo engine log message as one progress line: without the "[file:line]"
// location and the "===>" arrow before it, its line breaks and runs of
// blanks made one blank, its first letter lower case unless the word is all
// capitals ("Extracting homographs ..." becomes "extracting homographs
// ...").
std::string ProgressLineOfLogMessage(const std::string& message);

// Copies a file byte for byte (the licence notice beside the data).
bool CopyFile(const std::string& from, const std::string& to,
              std::string* error);

}  // namespace voicedata

#endif  // VOICEDATA_LEXICON_LEXICON_BUILDER_H_
