/*
 * Connects the pronunciation step to the module chain. Setup builds the optional
 * grapheme-to-phoneme generator from the project and gives it to pronounce_ together with the
 * system's phonology and lexicon; Run only forwards. The system must have loaded both before
 * Setup, which TTSSystem::Load ensures by creating modules last.
 */
#include "zovoru/kelvo2/modules/pronounce/pronounce_module.h"

#include <memory>
#include <string>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo2/controller/tts_system.h"
#include "zovoru/tts/engine/phonology/g2p/fst_g2p.h"
#include "zovoru/tts/engine/phonology/stress/stress_assigner.h"
#include "zovoru/tts/engine/phonology/stress/syllabify.h"

namespace zovoru {
namespace kelvo {

namespace {

TTSModuleRegisterer<PronounceModule> registration("pronounce");

}  // namespace

bool PronounceModule::Setup(ProjectFile* project) {
  tts::PronunciationGenerator* generator = nullptr;
  if (!CreatePronunciationGenerator(project, &generator)) return false;
  // Ownership of the generator passes to pronounce_. A null one is accepted, and words that would
  // need it are then spoken as "sil".
  return pronounce_.Init(system_->phonology(), system_->lexicon(), generator,
                         /*borrowed=*/false);
}

bool PronounceModule::Run(Utterance* utterance) {
  return pronounce_.Run(utterance);
}

bool PronounceModule::CreatePronunciationGenerator(
    ProjectFile* project, tts::PronunciationGenerator** generator) {
  std::string entry;
  // If a project has both entries, "g2p_fst" is used. Having neither isn't an error.
  if (project->Contains("g2p_fst")) {
    entry = "g2p_fst";
  } else if (project->Contains("G2pFstFile")) {
    entry = "G2pFstFile";
  } else {
    *generator = nullptr;
    return true;
  }
  FileResourceFactory* factory = system_->file_factory();
  std::unique_ptr<tts::FileResource> file(
      factory != nullptr ? factory->NewFileResource() : nullptr);
  if (file == nullptr || !project->OpenResource(file.get(), entry, false)) {
    KELVO_LOG_ERROR("Couldn't open %s [%s]", entry.c_str(),
                    project->GetPath(entry).c_str());
    return false;
  }
  // The generator and its parts share the phonology's record.
  const std::shared_ptr<const tts::PhonologyDefinitions>& definitions =
      system_->phonology()->shared_definitions();
  std::unique_ptr<tts::FstG2p> g2p(new tts::FstG2p);
  std::unique_ptr<tts::Syllabify> syllabifier(new tts::Syllabify);
  syllabifier->Init(definitions);
  std::unique_ptr<tts::DefaultStressAssigner> stress(
      new tts::DefaultStressAssigner);
  stress->Init(definitions);
  // A failed load returns while the unique_ptrs still hold all parts, so they are freed and
  // `*generator` isn't touched.
  if (!g2p->Load(file.get(), *system_->phonology())) return false;
  std::unique_ptr<tts::PronunciationGenerator> made(
      new tts::PronunciationGenerator(g2p.release()));
  // The parts are released only here, once nothing can fail any more.
  made->Init(definitions, syllabifier.release(), stress.release());
  *generator = made.release();
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
