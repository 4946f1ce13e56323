/*
 * Empties an utterance, renders it as text, derives phoneme end times from the targets below the
 * phonemes, checks the links between levels and fills the line stream from label files.
 * ToStreamText follows daughter links down from the phrases, while DebugString walks six streams
 * one after another. Label loading goes through ReadLines, which starts at the file's current
 * position, so LoadFromMlf first seeks to a position that BuildLabelIndex must have recorded for
 * the same file. Apart from the fixed grid, the end-time setters rely on phonemes being linked to
 * their targets beforehand.
 */
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "zovoru/kelvo/engine/common/core/file_utils.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

namespace zovoru {
namespace kelvo {

namespace {

// Calls `visit` for each daughter of `item`: from the first daughter along
// `next` up to the last one (to the end of the lower stream when the last
// daughter is null).
template <typename Visit>
void ForEachDaughter(const LinguisticItem* item, Visit visit) {
  const LinguisticItem* last = item->last_daughter();
  // Without a first daughter nothing is visited, even if a last one is set.
  for (const LinguisticItem* d = item->first_daughter(); d != nullptr;
       d = d->next()) {
    visit(d);
    // Tested after the visit, so the last daughter is included; an item whose first and last
    // daughter are the same gets one visit.
    if (d == last) break;
  }
}

// A number feature as a float; false (logged) when it is absent or not a
// number.
bool NumberFeature(const LinguisticItem* item, const char* name, float* value) {
  // `value` is written on success alone, so callers may pass an uninitialised float but must not
  // read it after false.
  if (!item->Contains(name)) {
    KELVO_LOG(LogError, "Specification has no \"%s\"", name);
    return false;
  }
  const Val* v = item->Get(name);
  if (v->type == Val::INT) {
    *value = static_cast<float>(v->AsInt());
  } else if (v->type == Val::FLOAT) {
    *value = v->AsFloat();
  } else {
    KELVO_LOG(LogError, "Feature \"%s\" is not a number", name);
    return false;
  }
  return true;
}

void SetEnd(LinguisticItem* phoneme, float end) {
  phoneme->Set("end", new Val(Val::MakeFloat(end)));
}

// Null gives an empty string, which ValidateStream relies on when it logs a neighbour or daughter
// that may be missing.
std::string ItemText(const LinguisticItem* item) {
  return item == nullptr ? std::string() : item->TreeMap::ToString();
}

// "(name: ...)" for an item with a "name", else empty.
std::string NameSuffix(const LinguisticItem* item) {
  if (!item->Contains("name")) return "";
  const Val* name = item->Get("name");
  const std::string text =
      name->type == Val::STRING ? name->AsString() : Val::ToString(*name);
  return "(name: " + text + ")";
}

}  // namespace

LinguisticUtterance::~LinguisticUtterance() { Clear(); }

void LinguisticUtterance::Clear() {
  phrase_stream_.Clear();
  token_stream_.Clear();
  word_stream_.Clear();
  syllable_stream_.Clear();
  phoneme_stream_.Clear();
  specification_stream_.Clear();
  line_stream_.Clear();
  name_.clear();
  // The flag follows the label lines, as ReadLines sets it. FromProto fills the levels after this
  // call and leaves the flag true.
  empty_ = true;
}

// The old map is emptied before the copy, so `features` must not be this utterance's own map.
void LinguisticUtterance::CopyFeatures(const TreeMap& features) {
  features_.Clear();
  features_.DeepCopy(features);
}

// Items are reached through daughter links, so one that no phrase leads to does not appear. The
// line break comes after a phoneme: with two phonemes in a syllable, the first line holds phrase,
// token, word, syllable and phoneme 0, the second starts at phoneme 1. An item without phonemes
// below it shares its line with what follows.
std::string LinguisticUtterance::ToStreamText() const {
  std::string text;
  for (const LinguisticItem* phrase = phrase_stream_.head(); phrase != nullptr;
       phrase = phrase->next()) {
    text += " / PHRASE " + ItemText(phrase) + " ";
    ForEachDaughter(phrase, [&](const LinguisticItem* token) {
      text += " / TOKEN " + ItemText(token) + " ";
      ForEachDaughter(token, [&](const LinguisticItem* word) {
        text += " / WORDID " + ItemText(word) + " ";
        ForEachDaughter(word, [&](const LinguisticItem* syllable) {
          text += " / SYLLABLE " + ItemText(syllable) + " ; ";
          ForEachDaughter(syllable, [&](const LinguisticItem* phoneme) {
            text += " / PHONEME " + ItemText(phoneme) + " ";
            // A phoneme with several targets shows just the first.
            if (phoneme->first_daughter() != nullptr) {
              text += " / SPECIFICATION " +
                      ItemText(phoneme->first_daughter()) + " ;";
            }
            text += " \n";
          });
        });
      });
    });
  }
  // An utterance without phrases yields "." alone.
  text += ".";
  return text;
}

// The numbers count from 0 along the stream, the same positions that ToProto writes for links
// between neighbouring levels.
std::string LinguisticUtterance::StreamDebugString(
    const LinguisticStream* stream) {
  std::string text;
  int index = 0;
  for (const LinguisticItem* item = stream->head(); item != nullptr;
       item = item->next()) {
    text += std::to_string(index++) + ": " + ItemText(item) + "\n";
  }
  return text;
}

// Unlike ToStreamText this reads the streams themselves, so items without links show up too. The
// line stream is left out.
std::string LinguisticUtterance::DebugString() const {
  const struct {
    const char* header;
    const LinguisticStream* stream;
  } levels[] = {
      {"Phrase", &phrase_stream_},   {"Token", &token_stream_},
      {"Word", &word_stream_},       {"Syllable", &syllable_stream_},
      {"Phoneme", &phoneme_stream_}, {"Specification", &specification_stream_},
  };
  std::string text;
  for (const auto& level : levels) {
    text += std::string(level.header) + " stream (" +
            std::to_string(level.stream->size()) + " items):\n";
    text += StreamDebugString(level.stream);
  }
  return text;
}

// Reads the first target of each phoneme. A phoneme without a target, or whose target has no
// numeric "end", keeps the "end" it had.
void LinguisticUtterance::SetPhonemeEndsFromSpecificationEnds() {
  for (LinguisticItem* phoneme = phoneme_stream_.head(); phoneme != nullptr;
       phoneme = phoneme->next()) {
    float end;
    if (phoneme->first_daughter() != nullptr &&
        NumberFeature(phoneme->first_daughter(), "end", &end)) {
      SetEnd(phoneme, end);
    }
  }
}

void LinguisticUtterance::SetPhonemeEndsFromSpecificationMids() {
  const LinguisticItem* first = specification_stream_.head();
  // The test looks at the first item of the whole stream and at the presence of the feature, not
  // its value.
  if (first != nullptr && first->Contains("compiled")) {
    float end = 0.0f;
    for (LinguisticItem* phoneme = phoneme_stream_.head(); phoneme != nullptr;
         phoneme = phoneme->next()) {
      // A running float sum, so later ends can differ from exact multiples of 0.1 by rounding.
      end += 0.1f;
      SetEnd(phoneme, end);
    }
    return;
  }
  for (LinguisticItem* phoneme = phoneme_stream_.head(); phoneme != nullptr;
       phoneme = phoneme->next()) {
    const LinguisticItem* following = phoneme->next();
    float value;
    // A phoneme lasts until the middle of its successor's target. With targets (mid 0.05, end 0.1)
    // and (mid 0.15, end 0.2), phoneme 0 ends at 0.15 and phoneme 1, having no successor, at its
    // own 0.2. If the successor lacks a target or a numeric "mid", the old "end" stays; there is
    // no fallback to the phoneme's own target.
    if (following != nullptr) {
      if (following->first_daughter() != nullptr &&
          NumberFeature(following->first_daughter(), "mid", &value)) {
        SetEnd(phoneme, value);
      }
    } else if (phoneme->first_daughter() != nullptr &&
               NumberFeature(phoneme->first_daughter(), "end", &value)) {
      SetEnd(phoneme, value);
    }
  }
}

// Goes top down and stops at the first level that fails. Tokens are met here as daughters of
// phrases and parents of words.
bool LinguisticUtterance::Validate() const {
  const struct {
    const char* name;
    const LinguisticStream* stream;
  } levels[] = {
      {"phrase", &phrase_stream_},
      {"word", &word_stream_},
      {"syllable", &syllable_stream_},
      {"phoneme", &phoneme_stream_},
      {"specification", &specification_stream_},
  };
  for (const auto& level : levels) {
    KELVO_LOG(LogDebug, "Validating %s stream", level.name);
    if (!ValidateStream(level.stream)) {
      KELVO_LOG(LogError, "Failed to validate %s stream", level.name);
      return false;
    }
  }
  return true;
}

// The two ends of the stream are checked first, then each item against its neighbours and its
// outer daughters. An utterance with absent levels can pass, because null parents and daughters
// are mostly accepted.
bool LinguisticUtterance::ValidateStream(const LinguisticStream* stream) {
  if (stream == nullptr || stream->head() == nullptr) {
    KELVO_LOG(LogDebug, "Empty stream");
    return true;
  }
  if (stream->head()->prev() != nullptr) {
    KELVO_LOG(LogError, "Previous from head is not empty");
    return false;
  }
  if (stream->tail() != nullptr && stream->tail()->next() != nullptr) {
    KELVO_LOG(LogError, "Next from tail is not empty");
    return false;
  }
  // The first item of a level has to be the first daughter of its parent; the tail check below
  // mirrors this for the last daughter.
  if (stream->head()->parent() != nullptr &&
      stream->head()->parent()->first_daughter() != stream->head()) {
    KELVO_LOG(LogError,
              "stream->head()->parent()->first_daughter() != stream->head()");
    return false;
  }
  if (stream->tail() != nullptr && stream->tail()->parent() != nullptr &&
      stream->tail()->parent()->last_daughter() != stream->tail()) {
    KELVO_LOG(LogError,
              "stream->tail()->parent()->last_daughter() != stream->tail()");
    return false;
  }
  // Position in the stream, used to identify the item in the log.
  int id = 0;
  for (const LinguisticItem* x = stream->head(); x != nullptr;
       x = x->next(), ++id) {
    const std::string suffix = NameSuffix(x);
    const LinguisticItem* n = x->next();
    const LinguisticItem* p = x->prev();
    if (n != nullptr) {
      if (n->prev() != x) {
        KELVO_LOG(LogError, "(id: %d) next()->prev() is wrong %s", id,
                  suffix.c_str());
        return false;
      }
      // Daughters of neighbouring items must adjoin without a gap. If word 0 ends with syllable 1,
      // syllable 2 has to be the first daughter of word 1. When the next item has no daughters,
      // this holds only if the lower stream ends here.
      if (x->last_daughter() != nullptr &&
          x->last_daughter()->next() != n->first_daughter()) {
        KELVO_LOG(LogError,
                  "(id: %d, %s) last_daughter()->next() is wrong. Got '%s', "
                  "expected '%s'",
                  id, suffix.c_str(),
                  ItemText(x->last_daughter()->next()).c_str(),
                  ItemText(n->first_daughter()).c_str());
        return false;
      }
      // Together with the same test towards `prev`, this means that either every item of the
      // stream has a parent or none has.
      if (x->parent() == nullptr && n->parent() != nullptr) {
        KELVO_LOG(LogError, "(id: %d) parent() is wrong %s", id,
                  suffix.c_str());
        return false;
      }
    }
    if (p != nullptr) {
      if (p->next() != x) {
        KELVO_LOG(LogError, "(id: %d) prev()->next() is wrong %s", id,
                  suffix.c_str());
        return false;
      }
      // The same adjoining rule seen from the right-hand item. It also covers a predecessor
      // without daughters: this item's first daughter must then start the lower stream.
      if (x->first_daughter() != nullptr &&
          x->first_daughter()->prev() != p->last_daughter()) {
        KELVO_LOG(LogError, "(id: %d) first_daughter()->prev() is wrong %s", id,
                  suffix.c_str());
        return false;
      }
      if (x->parent() == nullptr && p->parent() != nullptr) {
        KELVO_LOG(LogError, "(id: %d) parent() is wrong %s", id,
                  suffix.c_str());
        return false;
      }
    }
    // The outer daughters must point back to this item; those between them are not looked at here.
    if (x->last_daughter() != nullptr && x->last_daughter()->parent() != x) {
      KELVO_LOG(LogError, "(id: %d) last_daughter()->parent() is wrong %s", id,
                suffix.c_str());
      return false;
    }
    if (x->first_daughter() != nullptr && x->first_daughter()->parent() != x) {
      KELVO_LOG(LogError, "(id: %d) first_daughter()->parent() is wrong %s", id,
                suffix.c_str());
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Label files.

bool LinguisticUtterance::ReadLines(tts::FileResource* file) {
  while (!file->Eof()) {
    const std::string line = ReadLine(file);
    // The stdio kind reports the end only after a read has met it.
    if (line.empty() && file->Eof()) break;
    if (!line.empty() && line[0] == '"') continue;
    // Any line that begins with a dot ends the entry, whatever follows the dot. Blank lines before
    // the end of the file are kept as items with an empty "line".
    if (!line.empty() && line[0] == '.') break;
    LinguisticItem* item = line_stream_.AppendItem();
    item->Set("line", new Val(Val::MakeString(line)));
  }
  // Judged on the whole stream, so lines from an earlier load count as well.
  empty_ = line_stream_.head() == nullptr;
  return true;
}

// Existing line items stay and the new ones are appended; call Clear first to replace them.
bool LinguisticUtterance::LoadFromBuffer(const std::string& text,
                                         const std::string& name) {
  name_ = name;
  tts::MemoryFileResourceImpl<tts::SimpleFileResource> buffer(
      text.data(), static_cast<int64>(text.size()));
  return ReadLines(&buffer);
}

bool LinguisticUtterance::LoadFromMlf(tts::FileResource* file,
                                      const LabelIndex& index,
                                      const std::string& name) {
  // The lookup comes before any change, so an unknown name leaves the old name and line items in
  // place and just sets the flag.
  const auto it = index.find(name);
  if (it == index.end()) {
    KELVO_LOG(LogError, "Couldn't find data for utterance '%s' in MLF file",
              name.c_str());
    empty_ = true;
    return false;
  }
  name_ = name;
  // The indexed position lies just past the header, so the first line read is already a label
  // line.
  file->Seek(0, it->second);
  return ReadLines(file);
}

std::string LinguisticUtterance::LinesToString() const {
  std::string text;
  for (const LinguisticItem* item = line_stream_.head(); item != nullptr;
       item = item->next()) {
    text += ItemText(item) + "\n";
  }
  return text;
}

// The index is not emptied first: entries from earlier calls stay unless a header here has the
// same name.
void BuildLabelIndex(tts::FileResource* file, LabelIndex* index) {
  file->Rewind();
  char line[1024];
  char rest[1024];
  while (!file->Eof()) {
    if (file->Gets(line, sizeof(line)) == nullptr) break;
    const size_t length = std::strlen(line);
    // Only the first 1023 characters of a long line count; drop the rest.
    if (length == sizeof(line) - 1 && line[length - 1] != '\n') {
      // Reading on to the line's end keeps a continuation that starts with a quote from passing as
      // a header, and makes Tell() below point at the next line. A line of 1500 characters plus
      // newline gives 1023, then 478, and the short second piece ends the loop.
      while (file->Gets(rest, sizeof(rest)) != nullptr) {
        const size_t n = std::strlen(rest);
        if (n < sizeof(rest) - 1 || rest[n - 1] == '\n') break;
      }
    }
    if (length < 2 || line[0] != '"') continue;
    const char* close = std::strchr(line + 1, '"');
    if (close == nullptr) continue;
    (*index)[std::string(static_cast<const char*>(line + 1), close)] =
        static_cast<int32>(file->Tell());
  }
}

bool ReadMtlEntry(tts::FileResource* file, const LabelIndex& index,
                  const std::string& name, std::string* text) {
  // Emptied before the lookup, so a failed call leaves no text from an earlier entry.
  text->clear();
  const auto it = index.find(name);
  if (it == index.end()) {
    KELVO_LOG(LogError, "Couldn't find data for utterance '%s' in MTL file",
              name.c_str());
    return false;
  }
  file->Seek(0, it->second);
  std::string entry = "\"" + name + "\"\n";
  while (!file->Eof()) {
    const std::string line = ReadLine(file);
    if (line.empty()) continue;
    // ReadLines drops such a line; here it leaves an empty line in the text and reading goes on.
    // An entry "a" with the lines x, "b", y comes out as the quoted name, x, an empty line and y.
    if (line[0] == '"') {
      entry += "\n";
      continue;
    }
    if (line[0] == '.') break;
    entry += line + "\n";
  }
  *text = entry;
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
