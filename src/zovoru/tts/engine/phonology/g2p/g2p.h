// Grapheme-to-phoneme models: the spelling of a word that no lexicon knows
// becomes a list of phoneme names.
//
//   FstG2p g2p;
//   if (!g2p.LoadFromFile(path, phonology)) ...;  // ERROR record written
//   std::vector<std::string> phonemes;
//   if (g2p.Generate("word", &phonemes)) ...;
//
// A loaded model is only read by Generate, so one model may serve several
// threads; Load must not run while the model is in use.
#ifndef ZOVORU_TTS_ENGINE_PHONOLOGY_G2P_G2P_H_
#define ZOVORU_TTS_ENGINE_PHONOLOGY_G2P_G2P_H_

#include <string>
#include <vector>

namespace zovoru {
namespace tts {

class FileResource;
class Phonology;

class G2p {
 public:
  G2p() = default;
  G2p(const G2p&) = delete;
  G2p& operator=(const G2p&) = delete;
  virtual ~G2p() = default;

  // Opens the path for reading and calls Load with it. ERROR "Failed to
  // open: " + path and false when the path cannot be opened.
  bool LoadFromFile(const std::string& path, const Phonology& phonology);

  // Reads the model from the file; the base reads nothing and answers true.
  virtual bool Load(FileResource* file, const Phonology& phonology);
  // Replaces *phonemes by the phonemes of the spelling.
  virtual bool Generate(const std::string& spelling,
                        std::vector<std::string>* phonemes) const = 0;
  // The path of the model's file (as its file resource names it), for the
  // records that name the model; empty when it has none.
  virtual std::string path() const { return std::string(); }
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PHONOLOGY_G2P_G2P_H_
