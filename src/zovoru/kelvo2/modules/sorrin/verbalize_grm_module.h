// The module "verbalize_sorrin": the grammar verbalizer configured from the
// project file (grammar archive "verbalize", textnorm parameters from
// "engine_config" or "textnorm_params").
#ifndef ZOVORU_KELVO2_MODULES_SORRIN_VERBALIZE_GRM_MODULE_H_
#define ZOVORU_KELVO2_MODULES_SORRIN_VERBALIZE_GRM_MODULE_H_

#include "zovoru/kelvo2/modules/sorrin/fst_module.h"
#include "zovoru/kelvo2/modules/sorrin/verbalize_grm.h"

namespace zovoru {
namespace kelvo {

class VerbalizeGrmModule : public FstModule {
 public:
  explicit VerbalizeGrmModule(TTSSystem* system) : FstModule(system) {}
  bool Setup(ProjectFile* project) override;
  bool Run(Utterance* utterance) override;
  using FstModule::Run;

 private:
  VerbalizeGrm verbalizer_;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO2_MODULES_SORRIN_VERBALIZE_GRM_MODULE_H_
