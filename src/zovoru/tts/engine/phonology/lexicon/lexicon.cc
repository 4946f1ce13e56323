/*
 * Recognizes a lexicon file by its first tokens, creates the matching class and has it load the
 * file. ReadType makes the choice, LoadOfType acts on it, and the two public loaders differ in who
 * provides the file and who keeps it open. The remaining helpers read and write the header check
 * and the closing length field that the trie lexicons share.
 */
#include "zovoru/tts/engine/phonology/lexicon/lexicon.h"

#include <memory>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/file_utils.h"
#include "zovoru/tts/engine/file/mmap_file_resource.h"
#include "zovoru/tts/engine/phonology/lexicon/binary_lexicon.h"
#include "zovoru/tts/engine/phonology/lexicon/compressed_lexicon.h"
#include "zovoru/tts/engine/phonology/lexicon/flexible_lexicon.h"
#include "zovoru/tts/engine/phonology/lexicon/multi_lexicon.h"

namespace zovoru {
namespace tts {

// ReadType rewinds first, so this works even though the loader has already read the header once to
// choose the class. On a mismatch type_ is left holding the file's type, not the expected one.
bool Lexicon::ReadExpectedType(FileResource* fr, int32 expected) {
  if (!ReadType(fr, &type_)) {
    LOG(ERROR) << "Error: !(Lexicon::ReadType(fr, &type_))";
    return false;
  }
  if (type_ != expected) {
    LOG(ERROR) << "Wrong type of lexicon!";
    return false;
  }
  return true;
}

// Writes the four bytes as they lie in memory, so the field has the byte order of the machine that
// saved it.
bool Lexicon::WriteLongestSpellingLength(FileResource* fr, int32 length) {
  if (fr->Write(&length, sizeof(length), 1) != 1) {
    LOG(ERROR) << "Error: !(Write(longest_spelling_len_, fr))";
    return false;
  }
  return true;
}

bool Lexicon::ReadLongestSpellingLength(FileResource* fr, int32* length) {
  const int64 count = fr->SafeRead(length, 1);
  if (count != 1) {
    LOG(ERROR) << "condition failed: fr->SafeRead(&longest_spelling_len_, 1) ("
               << count << ") == 1 (1).";
    return false;
  }
  return true;
}

// Leaves the file at a place that depends on the format: back at the start for the text formats,
// whose loaders parse the header line as part of the text, and after the fourth token for the trie
// formats, whose body follows.
bool Lexicon::ReadType(FileResource* fr, int32* type) {
  fr->Rewind();
  const std::string first = kelvo::ReadToken(fr);
  const std::string second = kelvo::ReadToken(fr);
  if (first == "header:" && second == "\"CombinedLexicon\"") {
    fr->Rewind();
    *type = kFlexible;
    return true;
  }
  if (first == "header:" && second == "\"MultiLexicon\"") {
    fr->Rewind();
    *type = kMulti;
    return true;
  }
  if (first != "DUVEDURO_ZIVA" && first != "DrennickCorvFile") {
    LOG(ERROR) << "Bad Header in lexicon file";
    return false;
  }
  if (second != "lexicon" && second != "Lexicon") {
    LOG(ERROR) << "File is not a lexicon file";
    return false;
  }
  const std::string third = kelvo::ReadToken(fr);
  const std::string fourth = kelvo::ReadToken(fr);
  if (third != "Format" && third != "Version") {
    LOG(ERROR) << "Bad Header in lexicon file, expected 'Format' field";
    return false;
  }
  // The number is compared as text, so "5" is refused where "05" is accepted.
  if (fourth == "05") {
    *type = kCompressed;
    return true;
  }
  if (fourth == "06") {
    *type = kBinary;
    return true;
  }
  LOG(ERROR) << "Lexicon cannot be parsed: Unsupported format: " << fourth;
  return false;
}

namespace {

// Builds and loads a lexicon of the type from `fr`; `keep` (may be null) is
// handed to a trie lexicon to own. Null after "Failed to load lexicon!".
Lexicon* LoadOfType(int32 type, const Phonology* phonology, FileResource* fr,
                    FileResource* keep) {
  // Owns the new lexicon from its creation on, so the failure return below deletes it together
  // with a file it has adopted.
  std::unique_ptr<Lexicon> lexicon;
  bool ok = false;
  switch (type) {
    case Lexicon::kFlexible: {
      FlexibleLexicon* flexible = new FlexibleLexicon;
      lexicon.reset(flexible);
      // A word cut to the most pronunciations keeps those that the filter
      // below keeps, the voice's own variant.
      flexible->set_kept_variant(phonology->locale());
      // The kept variant must be set before this call, because the cut happens during loading; the
      // filter could not bring back pronunciations already dropped.
      ok = flexible->Load(fr);
      flexible->FilterPronunciationVariants(phonology->locale());
      break;
    }
    case Lexicon::kCompressed: {
      CompressedLexicon* compressed = new CompressedLexicon(phonology);
      lexicon.reset(compressed);
      ok = compressed->Load(keep != nullptr ? keep : fr);
      // Adopted whether or not the load succeeded, so a failed lexicon frees the file too. Without
      // keep, the lexicon may still point into the caller's file, which then has to outlive it.
      if (keep != nullptr) compressed->AdoptFileResource(keep);
      break;
    }
    case Lexicon::kBinary: {
      BinaryLexicon* binary = new BinaryLexicon(phonology);
      lexicon.reset(binary);
      ok = binary->Load(keep != nullptr ? keep : fr);
      if (keep != nullptr) binary->AdoptFileResource(keep);
      break;
    }
    case Lexicon::kMulti: {
      MultiLexicon* multi = new MultiLexicon;
      lexicon.reset(multi);
      ok = multi->Load(fr);
      break;
    }
    default:
      // No lexicon has taken the file over on this path, so it is freed here.
      delete keep;
      LOG(ERROR) << "Bad lexicon (bad type - invalid or obsolete)!";
      return nullptr;
  }
  if (!ok) {
    LOG(ERROR) << "Failed to load lexicon!";
    return nullptr;
  }
  return lexicon.release();
}

}  // namespace

Lexicon* Lexicon::Load(const Phonology* phonology, FileResource* fr) {
  int32 type;
  if (!ReadType(fr, &type)) {
    LOG(ERROR) << "Failed to read lexicon type!";
    return nullptr;
  }
  Lexicon* lexicon = LoadOfType(type, phonology, fr, nullptr);
  // The path is set only after a successful load; later records, such as the one for a word with
  // too many pronunciations, use it to name the file.
  if (lexicon != nullptr) lexicon->set_path(fr->path());
  return lexicon;
}

Lexicon* Lexicon::LoadFromFile(const Phonology* phonology,
                               const std::string& path) {
  std::unique_ptr<FileResource> fr(MmapFileResource::Create(path, 0));
  if (fr == nullptr) {
    LOG(ERROR) << "Failed to open lexicon file: " << path;
    return nullptr;
  }
  int32 type;
  if (!ReadType(fr.get(), &type)) {
    LOG(ERROR) << "Failed to read lexicon type!";
    return nullptr;
  }
  // Trie lexicons get a mapping of their own that lives as long as they do, while fr is closed
  // when this function returns. The other types copy what they need during loading, or at least
  // receive no file to keep.
  FileResource* keep = nullptr;
  if (type == kCompressed || type == kBinary) {
    keep = MmapFileResource::Create(path, 0);
    if (keep == nullptr) {
      LOG(ERROR) << "Failed to open lexicon file: " << path;
      return nullptr;
    }
  }
  Lexicon* lexicon = LoadOfType(type, phonology, fr.get(), keep);
  if (lexicon != nullptr) lexicon->set_path(path);
  return lexicon;
}

}  // namespace tts
}  // namespace zovoru
