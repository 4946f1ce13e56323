/*
 * Takes a lexicon to a grapheme-to-phoneme model on disk: load the text lexicon, collect spelling
 * and phoneme pairs, train, write. Training aligns each pair into joint units, treats each word as
 * a sentence of unit ids for an n-gram model, prunes that model and compiles it into a transducer.
 * Held-out words are set apart during collection by a hash of the spelling, so they do not reach
 * training. Functions that can fail return false with a message in error.
 */
#include "voicedata/g2p/g2p_trainer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <unordered_map>

#include "base/program_files.h"
#include "voicedata/g2p/joint_ngram.h"
#include "voicedata/lexicon/lexicon_builder.h"

namespace voicedata {

// Only ASCII letters are lower-cased; characters of several bytes are kept as they are. Lengths
// come from the lead byte and are cut at the end of the text, so malformed input still yields
// pieces that add up to the whole spelling.
std::vector<std::string> SpellingGraphemes(const std::string& spelling) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < spelling.size()) {
    const unsigned char lead = static_cast<unsigned char>(spelling[i]);
    size_t length = 1;
    if (lead >= 0xf0) {
      length = 4;
    } else if (lead >= 0xe0) {
      length = 3;
    } else if (lead >= 0xc0) {
      length = 2;
    }
    length = std::min(length, spelling.size() - i);
    std::string character = spelling.substr(i, length);
    if (length == 1 && lead >= 'A' && lead <= 'Z') {
      character[0] = static_cast<char>(lead - 'A' + 'a');
    }
    out.push_back(character);
    i += length;
  }
  return out;
}

// The choice depends only on the lower-cased bytes and the modulus, so it is the same on each run
// and for each casing of a word. A modulus of 10 holds out roughly one word in ten, 1 holds out
// all, and 0 or less holds out none, which also avoids a division by zero.
bool IsHeldOut(const std::string& spelling, int modulus) {
  if (modulus <= 0) return false;
  uint32_t hash = 2166136261u;
  for (char c : spelling) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Without the cast, bytes above 0x7f would be sign-extended where char is signed, and the
    // split would differ between platforms.
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash % static_cast<uint32_t>(modulus) == 0;
}

// Pairs each spelling of a word with each of its pronunciations, so two spellings and two
// pronunciations give up to four pairs.
G2pData CollectG2pData(const zovoru::tts::FlexibleLexicon& lexicon,
                       int holdout_modulus) {
  G2pData data;
  std::set<std::pair<std::string, std::vector<std::string>>> seen;
  for (const auto& item : lexicon.words()) {
    const zovoru::tts::LexicalWord& word = *item.second;
    if (word.id() == "sil") continue;
    // The package's extra words are contractions and abbreviations, whose
    // sounds are not those of their letters.
    if (word.comment() == kExtraWordComment) continue;
    for (const auto& spelling : word.spellings()) {
      std::vector<std::string> graphemes = SpellingGraphemes(spelling.second);
      if (graphemes.empty()) continue;
      std::string lower;
      for (const std::string& g : graphemes) lower += g;
      for (const auto& pron : word.pronunciations()) {
        std::vector<std::string> phonemes = pron.second.GetPhonemes();
        if (phonemes.empty()) continue;
        // The key uses the lower-cased spelling, so entries differing only in ASCII case count
        // once; repeats would otherwise weigh more in training and appear twice among the
        // references.
        if (!seen.insert({lower, phonemes}).second) continue;
        // The decision is made per spelling, so all pronunciations of a word land on the same side
        // and a test word is not also trained on.
        if (IsHeldOut(lower, holdout_modulus)) {
          data.test[lower].push_back(phonemes);
        } else {
          data.train.push_back({graphemes, phonemes});
        }
      }
    }
  }
  return data;
}

// The steps depend on each other in order: alignment supplies the units, the units number the
// n-gram symbols, and the transducer needs both the pruned n-grams and the unit list. progress is
// called without a check, so it must hold a callable.
bool TrainG2pModel(const std::vector<G2pExample>& train,
                   const G2pTrainerOptions& options, fst::StdVectorFst* model,
                   std::string* error,
                   const std::function<void(const std::string&)>& progress) {
  if (train.empty()) {
    *error = "no training words";
    return false;
  }
  progress("aligning " + std::to_string(train.size()) + " words (" +
           std::to_string(options.aligner.iterations) + " EM iterations)");
  ManyToManyAligner aligner(options.aligner);
  aligner.Train(train);
  // Units are numbered afresh from 0 in order of first use in a chosen alignment, so that
  // unit_list[id] is the unit; units the aligner considered but did not pick get no id.
  std::unordered_map<std::string, int> unit_ids;
  std::vector<JointUnit> unit_list;
  std::vector<std::vector<int>> sentences;
  size_t unaligned = 0;
  for (const G2pExample& example : train) {
    std::vector<JointUnit> units;
    // A pair without a segmentation is counted and left out; training fails only when no pair at
    // all remains.
    if (!aligner.Align(example, &units)) {
      ++unaligned;
      continue;
    }
    std::vector<int> sentence;
    for (const JointUnit& unit : units) {
      const std::string name = JointUnitName(unit);
      auto it = unit_ids.find(name);
      if (it == unit_ids.end()) {
        it = unit_ids.emplace(name, static_cast<int>(unit_list.size())).first;
        unit_list.push_back(unit);
      }
      sentence.push_back(it->second);
    }
    sentences.push_back(sentence);
  }
  if (sentences.empty()) {
    *error = "no training word could be aligned";
    return false;
  }
  progress("aligned " + std::to_string(sentences.size()) + " words with " +
           std::to_string(unit_list.size()) + " joint units (" +
           std::to_string(unaligned) + " without alignment)");
  // The n-gram keys hold unit ids in two bytes, with two boundary symbols.
  if (unit_list.size() > 65000) {
    *error = "too many joint units";
    return false;
  }
  JointNgramModel ngram(options.order);
  ngram.Train(sentences, static_cast<int>(unit_list.size()));
  // Pruning comes before the count is reported and the transducer is built, so both reflect the
  // reduced model.
  ngram.Prune(options.min_count, options.prune_from_order);
  progress("trained a " + std::to_string(options.order) + "-gram model with " +
           std::to_string(ngram.num_ngrams()) + " n-grams");
  if (!BuildG2pTransducer(ngram, unit_list, model, error)) return false;
  progress("compiled the transducer: " + std::to_string(model->NumStates()) +
           " states");
  return true;
}

bool WriteG2pModel(const fst::StdVectorFst& model, const std::string& path,
                   std::string* error) {
  fst::StdConstFst compact(model);
  // The arrays aligned in the file, so that the engine can use them where
  // the file's bytes lie.
  // Made in memory, then written whole (a write that fails leaves no cut
  // file).
  std::ostringstream out(std::ios::binary);
  // The stream would take a failed allocation for a failed write (and
  // OpenFst log it as one): thrown on, it is the program's answer for want
  // of memory.
  out.exceptions(std::ios::badbit);
  fst::FstWriteOptions options(path);
  options.align = true;
  // False from Write is reported here, whereas an exception rethrown by the stream passes through
  // to the caller.
  if (!compact.Write(out, options) || !out) {
    *error = base::CannotWrite(path, "the model could not be made");
    return false;
  }
  return base::WriteWholeFile(path, out.str(), error);
}

bool LoadTextLexiconFile(const std::string& path,
                         zovoru::tts::FlexibleLexicon* lexicon,
                         std::string* error) {
  // Opened once and read through that one descriptor (a pipe or a device
  // as a file, up to 256 MiB).
  int fd;
  // A signal can interrupt open before it has done anything; that is no failure of the file, so
  // the call is repeated.
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    *error = base::CannotRead(path, std::strerror(errno));
    return false;
  }
  struct stat status;
  std::string reason;
  // Asking the open descriptor rather than the path makes sure that the file examined is the one
  // read below.
  if (fstat(fd, &status) != 0) {
    reason = std::strerror(errno);
  } else if (S_ISDIR(status.st_mode)) {
    reason = std::strerror(EISDIR);
  } else if (S_ISREG(status.st_mode) && status.st_size > kMaxTextLexiconBytes) {
    // The text parser takes at most 2 GiB: a larger file is refused before
    // it is read into memory.
    reason = "it holds more than " + std::to_string(kMaxTextLexiconBytes) +
             " bytes, more than a text lexicon may";
  }
  // The refusals meet here so that the descriptor is closed in one place; the text for errno was
  // taken earlier, since close may change errno.
  if (!reason.empty()) {
    close(fd);
    *error = base::CannotRead(path, reason);
    return false;
  }
  std::string bytes;
  // The outcome is held until after close, so that success and failure both release the
  // descriptor.
  const bool read = base::ReadOpenFile(fd, path, &bytes, error);
  close(fd);
  if (!read) return false;
  // Checked again on the bytes actually read, because a pipe or device states no useful size
  // beforehand and a regular file can grow after fstat.
  if (bytes.size() > static_cast<size_t>(kMaxTextLexiconBytes)) {
    *error = base::CannotRead(path, "it holds more than " +
                                        std::to_string(kMaxTextLexiconBytes) +
                                        " bytes, more than a text lexicon may");
    return false;
  }
  NamedMemoryFile file(bytes, path);
  if (!lexicon->Load(&file)) {
    *error = "cannot load the lexicon " + base::PrintableText(path);
    return false;
  }
  return true;
}

}  // namespace voicedata
