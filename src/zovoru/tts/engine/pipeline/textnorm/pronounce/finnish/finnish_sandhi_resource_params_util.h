// The word lists of the Finnish sandhi data: plain text, one word per line
// (the exception words that no suffix rule matches, and the glottalizing
// words that trigger sandhi whatever their ending).
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_PRONOUNCE_FINNISH_FINNISH_SANDHI_RESOURCE_PARAMS_UTIL_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_PRONOUNCE_FINNISH_FINNISH_SANDHI_RESOURCE_PARAMS_UTIL_H_

#include <string>
#include <unordered_set>

#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace tts {

// Words compared byte for byte.
typedef std::unordered_set<std::string> SandhiWordSet;

// Replaces `words` with the words of the whole of the open `file`: its text
// split at every "\n", each piece without its leading and trailing ASCII
// white space, empty pieces dropped. There is no comment syntax and no case
// folding; blanks inside a line stay part of the word. When the file cannot
// be read, writes the ERROR record "Failed reading " + `file_name` + "!"
// (for example "exception_words_file") and returns false.
bool ReadSandhiWordList(FileResource* file, const std::string& file_name,
                        SandhiWordSet* words);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_PRONOUNCE_FINNISH_FINNISH_SANDHI_RESOURCE_PARAMS_UTIL_H_
