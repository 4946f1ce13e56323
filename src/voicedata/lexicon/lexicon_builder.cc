/*
 * Turns parsed dictionary entries into words with unique ids and stressed pronunciation texts, and
 * writes the finished lexicon in text, binary and Kelvo form. AddEntries is the common way in: it
 * has MakePronunciation build the text, then records the word in words_, its index in by_spelling_
 * and its id in used_ids_, while refusals go to problems_. Dictionary entries have to be added
 * before the extra words, which give way to them, and before AddInflectedVerbReadings, which
 * compares readings already held. MakeProto then copies words_ into a proto. The writers compile
 * or format in memory first and put the result at the target path in one step.
 */
#include "voicedata/lexicon/lexicon_builder.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>

#include "base/program_files.h"
#include "strings/stringpiece.h"
#include "voicedata/phonology/pronunciation_text.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/phonology/lexicon/combined_lexicon.h"
#include "zovoru/kelvo/engine/phonology/lexicon/marisa_lexicon.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"
#include "zovoru/tts/engine/phonology/lexicon/binary_lexicon.h"

namespace voicedata {
namespace {

using zovoru::tts::LexiconProto;
using zovoru::tts::LexiconProto_Entry;

std::string JoinWords(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += ' ';
    out += item;
  }
  return out;
}

std::string LegalVowelsText(const zovoru::tts::Phonology& phonology) {
  return JoinWords(phonology.legal_vowels());
}

// The Kelvo logger takes a plain function: while a compilation runs, its
// messages go to the receiver installed here (one compilation at a time).
struct KelvoLogReceiver {
  // Borrowed from the caller of the compilation, so that function must outlive the receiver. It
  // may be empty, which ReceiveKelvoLog tests before calling it.
  const ProgressFunction* progress = nullptr;
  std::vector<std::string> errors;
};
// Held for the whole life of a ScopedKelvoLog, so a second compilation waits in the constructor
// until the first has taken its receiver away.
std::mutex kelvo_log_mutex;
// Null while no compilation runs; ReceiveKelvoLog then drops the message.
KelvoLogReceiver* kelvo_log_receiver = nullptr;

void ReceiveKelvoLog(int level, const char* /*tag*/, const char* message) {
  KelvoLogReceiver* receiver = kelvo_log_receiver;
  if (receiver == nullptr) return;
  const std::string line = ProgressLineOfLogMessage(message);
  if (line.empty()) return;
  // Errors are collected even without a progress function, because WithErrors quotes them in the
  // message returned to the caller. Warnings and lower levels are just passed on.
  if (level >= zovoru::kelvo::LOGGER_ERROR) receiver->errors.push_back(line);
  if (*receiver->progress) {
    const char* kind = level >= zovoru::kelvo::LOGGER_ERROR  ? "error: "
                       : level == zovoru::kelvo::LOGGER_WARN ? "warning: "
                                                             : "";
    (*receiver->progress)(kind + line);
  }
}

// Installs the receiver for the lifetime of the object, then puts the
// logger's standard-error output back.
class ScopedKelvoLog {
 public:
  explicit ScopedKelvoLog(const ProgressFunction& progress)
      : lock_(kelvo_log_mutex) {
    // The lock is already held here. The receiver is filled in and published before the callback
    // is installed, so the first message finds it complete.
    receiver_.progress = &progress;
    kelvo_log_receiver = &receiver_;
    zovoru::kelvo::SetLogCallback(&ReceiveKelvoLog);
  }
  ~ScopedKelvoLog() {
    // The callback goes first and the pointer after it, the reverse of the constructor, so the
    // logger is not left calling in with a receiver about to be destroyed.
    zovoru::kelvo::SetLogCallback(nullptr);
    kelvo_log_receiver = nullptr;
  }
  // The error message with the compiler's own errors after it.
  std::string WithErrors(const std::string& message) const {
    std::string out = message;
    for (const std::string& error : receiver_.errors) out += "; " + error;
    return out;
  }

 private:
  // Declared before receiver_ and so destroyed after it: the next compilation cannot start before
  // this receiver is gone.
  std::lock_guard<std::mutex> lock_;
  KelvoLogReceiver receiver_;
};

}  // namespace

// For example, "[file.cc:123] ===> Building\n  trie" is squeezed to one line, loses the call site,
// then the arrow, and comes out as "building trie". The order matters, as the arrow is looked for
// at the very start of what is left. A message of blanks gives an empty string, which
// ReceiveKelvoLog skips.
std::string ProgressLineOfLogMessage(const std::string& message) {
  // One line, blanks squeezed.
  std::string text;
  for (char c : message) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!text.empty() && text.back() != ' ') text += ' ';
    } else {
      text += c;
    }
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  // The call site's "[file.cc:123] " and an arrow.
  if (!text.empty() && text[0] == '[') {
    // A bracket counts as a call site if a colon stands before its "] ". Text such as "[sil]
    // missing" is part of the message and stays.
    const size_t close = text.find("] ");
    if (close != std::string::npos && text.find(':') < close) {
      text.erase(0, close + 2);
    }
  }
  if (text.compare(0, 5, "===> ") == 0) text.erase(0, 5);
  // A capital followed by another capital is left alone, so an abbreviation at the start keeps its
  // form.
  if (text.size() >= 2 && std::isupper(static_cast<unsigned char>(text[0])) &&
      !std::isupper(static_cast<unsigned char>(text[1]))) {
    text[0] =
        static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  }
  return text;
}

// The pointer is kept for later calls, so the phonology must outlive the builder. A syllabifier
// that fails to initialize is no error: MakePronunciation then falls back on the source's
// syllables.
LexiconBuilder::LexiconBuilder(const zovoru::tts::Phonology* phonology)
    : phonology_(phonology) {
  syllabify_ready_ = syllabify_.Init(phonology->definitions());
  // MakeProto writes an entry with this id itself. Reserving it makes a word spelled "sil" take an
  // id such as "sil_n".
  used_ids_["sil"] = true;
}

// Tries the least change first. If each source syllable has one vowel, the source's division is
// kept; otherwise the phones are run together and syllabified anew; if that fails, the vowelless
// pieces are joined to their neighbours. On failure `error` is set and AddEntries drops the entry.
bool LexiconBuilder::MakePronunciation(const FestlexEntry& entry,
                                       std::string* text,
                                       std::string* error) const {
  // Check the phones, attach each vowel's stress and see whether the
  // source's syllables can be kept.
  std::vector<std::vector<std::string>> syllables;
  // The same phones without syllable limits, for the syllabifier.
  std::vector<std::string> flat;
  bool keep_syllables = true;
  for (const FestlexSyllable& source : entry.syllables) {
    std::vector<std::string> syllable;
    int vowels = 0;
    for (const std::string& phone : source.phones) {
      if (!phonology_->IsPhoneme(phone)) {
        *error = "unknown phone \"" + phone + "\"";
        return false;
      }
      if (!phonology_->IsVowel(phone)) {
        syllable.push_back(phone);
        continue;
      }
      if (++vowels > 1) {
        *error = "syllable with two vowels";
        return false;
      }
      int stress = source.stress;
      // A stress that is illegal on the vowel is lowered to 0 for a schwa that may be unstressed;
      // for another vowel it fails the whole entry, since the right digit cannot be known.
      if (!phonology_->IsLegalStress(stress, phone)) {
        // The reduced vowel never carries stress; other vowels must.
        if (!phonology_->IsSchwa(phone) ||
            !phonology_->IsLegalStress(0, phone)) {
          *error = "vowel \"" + phone + "\" cannot carry stress " +
                   std::to_string(source.stress);
          return false;
        }
        stress = 0;
      }
      syllable.push_back(phone + std::to_string(stress));
    }
    // One vowelless syllable is enough to give up the source's division for the whole word.
    if (vowels == 0) keep_syllables = false;
    flat.insert(flat.end(), syllable.begin(), syllable.end());
    syllables.push_back(syllable);
  }
  if (keep_syllables) {
    *text = PronunciationOfSyllables(syllables);
    return true;
  }
  // Vowels carry their stress digit by now, so they are the names that are
  // not phonemes.
  bool has_vowel = false;
  for (const std::string& phone : flat) {
    has_vowel = has_vowel || !phonology_->IsPhoneme(phone);
  }
  // Reached when the source's syllables are all empty. The insertion after the first phone below
  // also relies on there being one.
  if (flat.empty()) {
    *error = "no phones";
    return false;
  }
  // The vowel goes in unstressed after the first phone: "p s t" becomes "p", the vowel with 0,
  // "s", "t". has_vowel stays false on purpose, as `syllables` does not contain the new vowel; the
  // fallback below then makes one syllable of `flat`.
  if (!has_vowel) {
    const std::string vowel = phonology_->legalizing_vowel();
    if (!phonology_->IsLegalStress(0, vowel)) {
      *error = "no vowel, and the legalizing vowel cannot be unstressed";
      return false;
    }
    flat.insert(flat.begin() + 1, vowel + "0");
  }
  zovoru::tts::LexicalPronunciation pronunciation(&syllabify_.legal_vowels());
  if (syllabify_ready_ && syllabify_.SyllabifyPhonemes(flat, &pronunciation)) {
    *text = pronunciation.ToString();
    return true;
  }
  // The syllabifier leaves word-initial clusters such as "t s" without a
  // vowel; the source's syllables are kept then, each vowelless one joined
  // to the onset of the next syllable (the coda of the last one at the
  // end), so the phonemes stay as the source has them.
  if (!has_vowel) {
    *text = PronunciationOfSyllables({flat});
    return true;
  }
  // Consonants wait in `pending` until a syllable with a vowel takes them. The syllables "t", "s
  // uw1" and "n" give "t s uw1" first, and the leftover "n" is then appended to it.
  std::vector<std::vector<std::string>> joined;
  std::vector<std::string> pending;
  for (const std::vector<std::string>& syllable : syllables) {
    pending.insert(pending.end(), syllable.begin(), syllable.end());
    bool vowel = false;
    for (const std::string& phone : syllable) {
      vowel = vowel || !phonology_->IsPhoneme(phone);
    }
    if (vowel) {
      joined.push_back(pending);
      pending.clear();
    }
  }
  // has_vowel is true here, so at least one syllable was joined and back() exists.
  joined.back().insert(joined.back().end(), pending.begin(), pending.end());
  *text = PronunciationOfSyllables(joined);
  return true;
}

const char kExtraWordComment[] = "extra word";

// Works in three steps: refuse the forms that should not become words, pass the rest to
// AddEntries, then mark what was added and correct some contractions. The dictionary must already
// be loaded, since both the refusal of known spellings and the correction look it up.
void LexiconBuilder::AddExtraWords(const std::vector<FestlexEntry>& entries) {
  const auto is_letter = [](char c) { return c >= 'a' && c <= 'z'; };
  std::vector<FestlexEntry> taken;
  // Copied, because the spelling is lower-cased in place and the entry later moved into `taken`.
  for (FestlexEntry entry : entries) {
    std::string& spelling = entry.spelling;
    for (char& c : spelling) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    const std::string where = "line " + std::to_string(entry.line) +
                              " of the extra words (\"" + spelling + "\"): ";
    // The word must begin and end with a letter and hold nothing but letters and apostrophes.
    // "i'll" passes; "+" and "non-intoxicating" are refused.
    bool word = !spelling.empty() && is_letter(spelling.front()) &&
                is_letter(spelling.back());
    for (char c : spelling) word = word && (is_letter(c) || c == '\'');
    if (!word) {
      problems_.push_back(where + "no word of a text is written so");
      continue;
    }
    // The first word of the spelling decides. One that is itself extra does not block, so extra
    // words may bring several readings for the same spelling.
    const auto held = by_spelling_.find(spelling);
    if (held != by_spelling_.end() && !held->second.empty() &&
        !words_[held->second.front()].extra) {
      problems_.push_back(where + "the dictionary's readings are kept");
      continue;
    }
    // A short form said as a longer word ("dr" doctor, "sep" September,
    // "mhz" megahertz: more syllables than runs of vowel letters) is that
    // word only where it stands as the short form, which the grammars read;
    // as a word of the lexicon it would be read so everywhere ("sep=",
    // "TL;DR").
    int vowel_runs = 0;
    // A run is counted at its first vowel letter: "cepstra" has two runs and two syllables and is
    // taken, while "dr" has none against the two syllables of "doctor". strchr would also match a
    // null character, but the letter check above has ruled that out.
    for (size_t i = 0; i < spelling.size(); ++i) {
      const bool vowel = std::strchr("aeiouy", spelling[i]) != nullptr;
      if (vowel && (i == 0 || !std::strchr("aeiouy", spelling[i - 1]))) {
        ++vowel_runs;
      }
    }
    // Contractions are exempt, because they can rightly have more syllables than vowel runs:
    // "didn't" has one run and two syllables.
    if (spelling.find('\'') == std::string::npos &&
        static_cast<int>(entry.syllables.size()) > vowel_runs) {
      problems_.push_back(where +
                          "a short form of a longer word, read by the "
                          "grammars where it stands as one");
      continue;
    }
    taken.push_back(std::move(entry));
  }
  // AddEntries may drop entries, so the new words are found by position from here on and not by
  // counting `taken`.
  const size_t first = words_.size();
  AddEntries(taken);
  for (size_t i = first; i < words_.size(); ++i) {
    Word& word = words_[i];
    // Lets later extra readings join this spelling and makes MakeProto write the extra-word
    // comment in place of the part of speech.
    word.extra = true;
    // A contraction with 'd after a word of the dictionary that ends in a
    // vowel is that word and /d/ ("how'd" is "how" /hh aw1/ and /d/; the
    // package lists /hh ow1 d/).
    const StringPiece text(word.spelling);
    if (!text.ends_with("'d") || word.pronunciations.size() != 1) continue;
    const std::string host = word.spelling.substr(0, text.size() - 2);
    const auto bases = by_spelling_.find(host);
    // The host has to come from the dictionary: an extra word is no authority for correcting
    // another.
    if (bases == by_spelling_.end() || bases->second.empty() ||
        words_[bases->second.front()].extra ||
        words_[bases->second.front()].pronunciations.empty()) {
      continue;
    }
    const std::string base = words_[bases->second.front()].pronunciations[0];
    // With no blank, rfind gives npos and adding 1 wraps to 0, so a pronunciation of one phone is
    // taken whole.
    const std::string last = base.substr(base.rfind(' ') + 1);
    // A final digit marks a vowel. The comparison ignores differences that PlainPhones removes, so
    // a contraction already said as its host and /d/ keeps the package's own text.
    if (last.empty() ||
        !std::isdigit(static_cast<unsigned char>(last.back())) ||
        PlainPhones(word.pronunciations[0]) == PlainPhones(base) + " d") {
      continue;
    }
    // Reported although the word is kept: problems_ lists changed readings as well as refused
    // entries.
    problems_.push_back("line " + std::to_string(word.line) +
                        " of the extra words (\"" + word.spelling + "\"): /" +
                        word.pronunciations[0] + "/ is read as \"" + host +
                        "\" and /d/: /" + base + " d/");
    word.pronunciations[0] = base + " d";
  }
}

// An entry is dropped with a problem when its phones or spelling are illegal, and silently when
// its reading is already held. What remains becomes a word of its own with one pronunciation, so a
// spelling with two readings has two words.
void LexiconBuilder::AddEntries(const std::vector<FestlexEntry>& entries) {
  for (const FestlexEntry& entry : entries) {
    std::string text, error;
    if (!MakePronunciation(entry, &text, &error)) {
      problems_.push_back("line " + std::to_string(entry.line) + " (\"" +
                          entry.spelling + "\"): " + error);
      continue;
    }
    if (!phonology_->spelling_regex().FullMatch(entry.spelling)) {
      problems_.push_back("line " + std::to_string(entry.line) + " (\"" +
                          entry.spelling + "\"): illegal spelling");
      continue;
    }
    std::vector<size_t>& positions = by_spelling_[entry.spelling];
    bool known = false;
    for (size_t position : positions) {
      // The texts must match exactly, stress and syllables included, but the part of speech is not
      // compared. A noun and a verb that sound alike thus stay one word, with the tag that came
      // first.
      for (const std::string& p : words_[position].pronunciations) {
        if (p == text) known = true;
      }
    }
    if (known) continue;
    // The first pronunciation of a spelling takes the spelling as id.
    std::string id = entry.spelling;
    // For "read" the first reading gets "read"; a second, tagged "v", gets "read_v"; a third, also
    // "v", finds that taken and gets "read_2". A "nil" tag would give "read_x".
    if (!positions.empty() || used_ids_.count(id) > 0) {
      id = entry.spelling + "_" + (entry.pos == "nil" ? "x" : entry.pos);
      for (int n = 2; used_ids_.count(id) > 0; ++n) {
        id = entry.spelling + "_" + std::to_string(n);
      }
    }
    used_ids_[id] = true;
    Word word;
    word.id = id;
    word.spelling = entry.spelling;
    word.pos = entry.pos;
    word.pronunciations.push_back(text);
    word.line = entry.line;
    // The index is taken before the push, so it is that of the new word. by_spelling_ holds
    // positions and not pointers, as words_ moves its elements when it grows.
    positions.push_back(words_.size());
    words_.push_back(word);
  }
}

// A form for comparing, not for storing: "ax" is folded into "ih", so two readings that differ
// just in that choice of vowel count as the same.
std::string PlainPhones(const std::string& text) {
  std::string out;
  for (const std::string& phone : PhonesOfPronunciation(text)) {
    const std::string bare = BarePhone(phone);
    out += (out.empty() ? "" : " ") + (bare == "ax" ? std::string("ih") : bare);
  }
  return out;
}

// Spelling rules alone: "box" gives "boxes", "try" gives "tries", "play" gives "plays".
std::string SFormSpelling(const std::string& spelling) {
  const StringPiece text(spelling);
  if (text.ends_with("s") || text.ends_with("x") || text.ends_with("z") ||
      text.ends_with("ch") || text.ends_with("sh")) {
    return spelling + "es";
  }
  // The length check protects the look at the letter before the "y"; a lone "y" becomes "ys".
  if (spelling.size() > 1 && spelling.back() == 'y' &&
      std::string("aeiou").find(spelling[spelling.size() - 2]) ==
          std::string::npos) {
    return spelling.substr(0, spelling.size() - 1) + "ies";
  }
  return spelling + "s";
}

// Undoes the endings by trial and keeps the candidates that SFormSpelling turns back into the
// given form. "tries" yields "try" and "trie", while "tri" falls out because its form is "tris".
// Several bases or none may come back.
std::vector<std::string> SFormBases(const std::string& spelling) {
  const StringPiece text(spelling);
  std::vector<std::string> candidates;
  if (text.ends_with("ies")) {
    candidates.push_back(spelling.substr(0, spelling.size() - 3) + "y");
  }
  if (text.ends_with("es")) {
    candidates.push_back(spelling.substr(0, spelling.size() - 2));
  }
  if (text.ends_with("s")) {
    candidates.push_back(spelling.substr(0, spelling.size() - 1));
  }
  std::vector<std::string> bases;
  for (const std::string& base : candidates) {
    if (!base.empty() && SFormSpelling(base) == spelling) bases.push_back(base);
  }
  return bases;
}

// Follows the English rule for the sound of -s: "k ae1 t" gets "s", "d ao1 g" gets "z". The text
// must not be empty or end in a blank, as the last phone is read from it.
std::string WithSEnding(const std::string& text) {
  const size_t blank = text.find_last_of(' ');
  if (blank == std::string::npos) return text + " z";
  std::string last = text.substr(blank + 1);
  if (std::isdigit(static_cast<unsigned char>(last.back()))) return text + " z";
  if (last == "s" || last == "z" || last == "sh" || last == "zh" ||
      last == "ch" || last == "jh") {
    // After a hissing sound the ending is a syllable of its own, which takes that consonant as its
    // onset: "b aa1 k s" becomes "b aa1 k . s ih0 z".
    return text.substr(0, blank) + " . " + last + " ih0 z";
  }
  if (last == "p" || last == "t" || last == "k" || last == "f" ||
      last == "th") {
    return text + " s";
  }
  return text + " z";
}

// Takes spellings held as both noun and verb and gives their -s form the verb's reading where the
// noun's alone is listed. With "use" as noun /y uw1 s/ and verb /y uw1 z/, a "uses" said /y uw1 .
// s ih0 z/ gains "uses_v" with /y uw1 . z ih0 z/. Run it after the entries are in, since it sees
// just what is held at the time.
void LexiconBuilder::AddInflectedVerbReadings() {
  const auto first_of = [this](const std::vector<size_t>& positions,
                               const std::string& pos) -> const Word* {
    for (size_t position : positions) {
      if (words_[position].pos == pos) return &words_[position];
    }
    return nullptr;
  };
  // Gathered apart and appended after the loop, because first_of returns pointers into words_ that
  // a push could leave dangling.
  std::vector<Word> added;
  for (const auto& base : by_spelling_) {
    const Word* noun = first_of(base.second, "n");
    const Word* verb = first_of(base.second, "v");
    if (noun == nullptr || verb == nullptr) continue;
    const std::string& spelling = base.first;
    // A gerund's verb reading has no -s form.
    const StringPiece text(spelling);
    if (text.ends_with("ing")) continue;
    const std::string form = SFormSpelling(spelling);
    const std::string noun_form =
        PlainPhones(WithSEnding(noun->pronunciations[0]));
    const std::string reading = WithSEnding(verb->pronunciations[0]);
    const std::string verb_form = PlainPhones(reading);
    auto found = by_spelling_.find(form);
    // No new spelling is made: the form has to be in the lexicon already, and without a reading
    // tagged as a verb.
    if (found == by_spelling_.end() ||
        first_of(found->second, "v") != nullptr) {
      continue;
    }
    // Only a form whose reading is the base's noun with the ending gets
    // the verb beside it; a form that already sounds as the verb, or as
    // neither, is left as the dictionary has it.
    bool is_noun = false, is_verb = false;
    for (size_t position : found->second) {
      for (const std::string& p : words_[position].pronunciations) {
        is_noun = is_noun || PlainPhones(p) == noun_form;
        is_verb = is_verb || PlainPhones(p) == verb_form;
      }
    }
    // The id also stops doubles within this run: two bases can share a form, as "try" and "trie"
    // do, and the first one's reading is not yet in by_spelling_ when the second comes up.
    const std::string id = form + "_v";
    if (!is_noun || is_verb || used_ids_.count(id) > 0) continue;
    used_ids_[id] = true;
    Word word;
    word.id = id;
    word.spelling = form;
    word.pos = "v";
    word.pronunciations.push_back(reading);
    added.push_back(word);
  }
  for (Word& word : added) {
    by_spelling_[word.spelling].push_back(words_.size());
    words_.push_back(std::move(word));
  }
}

// Readings for spellings that are said in more than one way, such as "wound" the noun beside the
// past of "wind". Passed to AddEntries, one that is already held with the same pronunciation is
// dropped there, so overlap with the dictionary does no harm.
std::vector<FestlexEntry> EnglishHeteronymEntries() {
  static const char kEntries[] =
      "(\"read\" v (((r iy d) 1)))\n"
      "(\"wound\" n (((w uw n d) 1)))\n"
      "(\"bass\" n (((b ey s) 1)))\n"
      "(\"bow\" n (((b ow) 1)))\n"
      "(\"row\" n (((r aw) 1)))\n"
      "(\"polish\" j (((p ow) 1) ((l ih sh) 0)))\n"
      "(\"minute\" j (((m ay) 0) ((n uw t) 1)))\n";
  std::vector<FestlexEntry> entries;
  std::vector<std::string> problems;  // none: the lines are well formed
  ParseFestlexText(kEntries, &entries, &problems);
  return entries;
}

// Names and technical words written in the source's own format, with 1 for main and 2 for
// secondary stress. "stdin" is spelled out as "standard in".
std::vector<FestlexEntry> EnglishNameEntries() {
  static const char kEntries[] =
      "(\"gnu\" n (((g n uw) 1)))\n"
      "(\"git\" n (((g ih t) 1)))\n"
      "(\"github\" n (((g ih t) 1) ((hh ah b) 2)))\n"
      "(\"gitlab\" n (((g ih t) 1) ((l ae b) 2)))\n"
      "(\"stderr\" n (((s t ae n) 2) ((d er d) 0) ((eh) 1) ((r er) 0)))\n"
      "(\"stdout\" n (((s t ae n) 2) ((d er d) 0) ((aw t) 1)))\n"
      "(\"stdin\" n (((s t ae n) 2) ((d er d) 0) ((ih n) 1)))\n"
      "(\"gibibyte\" n (((g ih) 1) ((b iy) 0) ((b ay t) 0)))\n"
      "(\"gibibytes\" n (((g ih) 1) ((b iy) 0) ((b ay t s) 0)))\n";
  std::vector<FestlexEntry> entries;
  std::vector<std::string> problems;  // none: the lines are well formed
  ParseFestlexText(kEntries, &entries, &problems);
  return entries;
}

// Applies none of the refusals of AddExtraWords, and so also adds readings beside the
// dictionary's. "stderr", with four syllables and one vowel run, would be turned away there as a
// short form. The words are still marked extra.
void LexiconBuilder::AddNameReadings(const std::vector<FestlexEntry>& entries) {
  const size_t first = words_.size();
  AddEntries(entries);
  for (size_t i = first; i < words_.size(); ++i) words_[i].extra = true;
}

// The silence entry comes first, then the words in the order they were added. The builder is left
// unchanged.
LexiconProto LexiconBuilder::MakeProto() const {
  LexiconProto proto;
  proto.set_header("CombinedLexicon");
  proto.set_legal_vowels(LegalVowelsText(*phonology_));
  const std::string locale = phonology_->locale();
  const std::string language = phonology_->language();
  // Silence has a pronunciation but no spelling, so no written word leads to it.
  LexiconProto_Entry* sil = proto.add_w();
  sil->set_id("sil");
  auto* sil_pron = sil->add_p();
  sil_pron->set_id(locale + ".0");
  sil_pron->set_v("sil");
  sil->set_c("");
  sil->set_syn(LexiconProto_Entry::SILENCE);
  for (const Word& word : words_) {
    LexiconProto_Entry* entry = proto.add_w();
    entry->set_id(word.id);
    for (size_t i = 0; i < word.pronunciations.size(); ++i) {
      auto* p = entry->add_p();
      // Pronunciation ids count from 0 within each word, after the locale; the spelling below is
      // numbered under the language instead.
      p->set_id(locale + "." + std::to_string(i));
      p->set_v(word.pronunciations[i]);
    }
    auto* s = entry->add_s();
    s->set_id(language + ".0");
    s->set_v(word.spelling);
    // The extra mark wins over the part of speech, so the tag of an extra word does not reach the
    // proto.
    entry->set_c(word.extra          ? kExtraWordComment
                 : word.pos == "nil" ? ""
                                     : "pos " + word.pos);
  }
  return proto;
}

bool WriteTextLexicon(const zovoru::tts::FlexibleLexicon& lexicon,
                      const std::string& path, std::string* error) {
  // Made in memory, then written whole (a write that fails leaves no cut
  // file).
  std::string text = "header: \"CombinedLexicon\"\n";
  // Header and vowel list are written by hand here and have the same header value and
  // blank-separated list as in MakeProto; keep the two in step.
  text += "legal_vowels: \"" + JoinWords(lexicon.legal_vowels()) + "\"\n";
  for (const auto& item : lexicon.words()) {
    text += item.second->ToString() + "\n";
  }
  return base::WriteWholeFile(path, text, error);
}

bool WriteBinaryLexicon(const zovoru::tts::Phonology& phonology,
                        const zovoru::tts::FlexibleLexicon& lexicon,
                        const std::string& path, std::string* error) {
  zovoru::tts::BinaryLexicon binary(&phonology);
  // Compiled before anything is written, so a lexicon that fails here leaves the file at `path` as
  // it was.
  if (!binary.BuildFromLexicon(lexicon)) {
    *error = "the binary lexicon could not be compiled";
    return false;
  }
  // Saved into a file in memory, then written whole to `path`.
  return base::WriteThroughMemoryFile(
      path,
      [&binary, &path](const std::string& memory_path, std::string* error) {
        std::unique_ptr<zovoru::tts::SimpleFileResource> file(
            zovoru::tts::SimpleFileResource::Create(memory_path, 1));
        // The flush is checked too, since the bytes must have reached the memory file before it is
        // copied out. The message names `path`, as the memory file's name would mean nothing to
        // the caller.
        if (file == nullptr || !binary.Save(file.get()) || !file->Flush()) {
          *error = base::CannotWrite(path,
                                     "the binary lexicon could not be "
                                     "saved");
          return false;
        }
        return true;
      },
      error);
}

// Builds the parameter text from the phonology, compiles the proto into a trie and saves it, with
// Kelvo's messages sent to `progress` meanwhile. That function runs while the log lock is held, so
// it must not start another Kelvo compilation.
bool WriteKelvoLexicon(const zovoru::tts::Phonology& phonology,
                       const zovoru::tts::LexiconProto& proto,
                       const std::string& path, std::string* error,
                       const ProgressFunction& progress) {
  // A set, so a name is listed once and the parameter text has the same order on each run.
  std::set<std::string> phones;
  for (const std::string& vowel : phonology.legal_vowels())
    phones.insert(vowel);
  // Vowels came in above from the legal vowels, because pronunciations write them with a stress
  // digit; their bare names are left out here.
  for (const auto& def : phonology.definitions().phoneme_def()) {
    if (!def.vowel()) phones.insert(def.name());
  }
  phones.insert("sil");
  std::string params_text = "phone_defs.all_with_stress {";
  for (const std::string& phone : phones) params_text += " \"" + phone + "\"";
  // The first setting gives the name of the list that the second one defines, and "sil" is that
  // list's one word id.
  params_text +=
      " } ; text_norm.all_explicit_wordids { \"text_norm.fixed_wordids\" } ; "
      "text_norm.fixed_wordids { \"sil\" } ;";
  zovoru::kelvo::TreeMap params;
  if (!zovoru::kelvo::TreeMap::StringToTreeMap(params_text, &params)) {
    *error = "internal error: Kelvo lexicon parameters do not parse";
    return false;
  }
  // Made before the compilation and kept until the function returns, because the save step below
  // also quotes the collected errors.
  const ScopedKelvoLog log(progress);
  zovoru::kelvo::CombinedLexicon combined;
  combined.SetProto(proto);
  zovoru::kelvo::MarisaLexicon trie;
  std::map<std::string, uint32> word_ids;
  if (!trie.Build(params, combined, {}, &word_ids, false)) {
    *error = log.WithErrors("the Kelvo lexicon could not be compiled");
    return false;
  }
  // Saved into a file in memory, then written whole to `path`.
  return base::WriteThroughMemoryFile(
      path,
      [&trie, &path, &log](const std::string& memory_path, std::string* error) {
        std::unique_ptr<zovoru::tts::SimpleFileResource> file(
            zovoru::tts::SimpleFileResource::Create(memory_path, 1));
        if (file == nullptr || !trie.Save(file.get()) || !file->Flush()) {
          *error = log.WithErrors(
              base::CannotWrite(path, "the Kelvo lexicon could not be saved"));
          return false;
        }
        return true;
      },
      error);
}

// The source is read whole before the target is written, and a failed read ends the expression
// there, so the target is then untouched. `error` is passed to both steps.
bool CopyFile(const std::string& from, const std::string& to,
              std::string* error) {
  std::string text;
  return base::ReadWholeFile(from, &text, error) &&
         base::WriteWholeFile(to, text, error);
}

}  // namespace voicedata
