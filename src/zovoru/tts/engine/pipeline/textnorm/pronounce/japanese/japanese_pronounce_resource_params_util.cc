#include "zovoru/tts/engine/pipeline/textnorm/pronounce/japanese/japanese_pronounce_resource_params_util.h"

#include "base/logging.h"
#include "strings/stringpiece.h"

namespace zovoru {
namespace tts {
namespace {

// The pieces of `text` between the `delimiter` bytes; empty pieces are kept
// unless `skip_empty`.
std::vector<StringPiece> Split(StringPiece text, char delimiter,
                               bool skip_empty) {
  std::vector<StringPiece> pieces;
  int32 start = 0;
  for (int32 i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == delimiter) {
      if (i > start || !skip_empty) {
        pieces.emplace_back(text.data() + start, i - start);
      }
      start = i + 1;
    }
  }
  return pieces;
}

// `line` without leading blanks and tabs and without trailing blanks, tabs,
// carriage returns and line feeds.
StringPiece StripLine(StringPiece line) {
  while (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
    line.remove_prefix(1);
  }
  while (!line.empty()) {
    const char last = line[line.size() - 1];
    if (last != ' ' && last != '\t' && last != '\r' && last != '\n') break;
    line.remove_suffix(1);
  }
  return line;
}

}  // namespace

bool LoadMoraPhonemesTable(FileResource* file, MoraPhonemesTable* table) {
  table->clear();
  std::string contents;
  if (file->ReadToString(&contents, -1) < 0) {
    LOG(ERROR) << "Failed to read the mora phonemes table";
    return false;
  }
  for (StringPiece raw : Split(contents, '\n', /*skip_empty=*/true)) {
    const StringPiece line = StripLine(raw);
    if (line.empty() || line[0] == '#') continue;
    // Every tab starts a field, so two tabs in a row leave the phonemes'
    // field empty.
    const std::vector<StringPiece> fields = Split(line, '\t', false);
    std::vector<StringPiece> phonemes;
    if (fields.size() >= 2) phonemes = Split(fields[1], ' ', true);
    if (phonemes.empty()) {
      LOG(ERROR) << "Malformed line[" << line.ToString()
                 << "]. The format should be "
                 << "\"hiragana <tab> space separated phonemes\"";
      return false;
    }
    auto inserted =
        table->emplace(fields[0].ToString(), std::vector<std::string>());
    if (!inserted.second) continue;  // the first entry of a mora stays
    for (StringPiece phoneme : phonemes) {
      inserted.first->second.push_back(phoneme.ToString());
    }
  }
  return true;
}

}  // namespace tts
}  // namespace zovoru
