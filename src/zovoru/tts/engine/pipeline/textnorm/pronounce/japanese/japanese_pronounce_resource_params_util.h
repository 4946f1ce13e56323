// The mora phonemes table of the Japanese pronouncer: which phonemes each
// mora, written in hiragana, stands for.
//
// The table file is UTF-8 text, one mora per line:
//
//   # comment
//   か<TAB>k a
//   きゃ<TAB>k y a
//
// Lines lose their leading blanks and tabs and their trailing blanks, tabs,
// carriage returns and line feeds first; empty lines and lines starting with
// '#' are skipped.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_PRONOUNCE_JAPANESE_JAPANESE_PRONOUNCE_RESOURCE_PARAMS_UTIL_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_PRONOUNCE_JAPANESE_JAPANESE_PRONOUNCE_RESOURCE_PARAMS_UTIL_H_

#include <map>
#include <string>
#include <vector>

#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace tts {

// Mora to its phoneme names, in order.
typedef std::map<std::string, std::vector<std::string>> MoraPhonemesTable;

// Empties `table` and reads the whole of the open `file` into it. Each line
// is split at tabs (empty pieces dropped): the first piece is the mora, the
// second its phonemes separated by spaces (empty pieces dropped), further
// pieces are ignored. A mora that comes again keeps its first phonemes. A
// line without a second piece, or whose second piece holds no phoneme, is
// malformed: an ERROR record "Malformed line[<line>]. The format should be
// "hiragana <tab> space separated phonemes"" and false at once (the entries
// read before stay; the caller discards them). False after an ERROR record
// when the file cannot be read. True at the end of the file, also when it
// held no entry.
bool LoadMoraPhonemesTable(FileResource* file, MoraPhonemesTable* table);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_PRONOUNCE_JAPANESE_JAPANESE_PRONOUNCE_RESOURCE_PARAMS_UTIL_H_
