// The module "pronounce": the pronunciation step with a grapheme-to-phoneme
// generator built from the project entry "g2p_fst" (or "G2pFstFile"); without
// either entry it runs without one.
#ifndef ZOVORU_KELVO2_MODULES_PRONOUNCE_PRONOUNCE_MODULE_H_
#define ZOVORU_KELVO2_MODULES_PRONOUNCE_PRONOUNCE_MODULE_H_

#include "zovoru/kelvo2/controller/tts_module.h"
#include "zovoru/kelvo2/modules/pronounce/pronounce.h"

namespace zovoru {
namespace kelvo {

class PronounceModule : public TTSModule {
 public:
  explicit PronounceModule(TTSSystem* system) : TTSModule(system) {}
  bool Setup(ProjectFile* project) override;
  bool Run(Utterance* utterance) override;
  using TTSModule::Run;

  // Builds the generator into `*generator` (null without an entry); false
  // (logged) when the entry's file cannot be opened or loaded.
  bool CreatePronunciationGenerator(ProjectFile* project,
                                    tts::PronunciationGenerator** generator);

 private:
  Pronounce pronounce_;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO2_MODULES_PRONOUNCE_PRONOUNCE_MODULE_H_
