/*
 * Assembles a pronunciation generator from a phonology resource and a grapheme-to-phoneme model
 * file. Build resolves the phonology, opens the model file, then prepares the syllabifier, the
 * stress assigner and the model in turn, and returns at the first failure with a message that
 * names the model. Each part stays in a unique_ptr until the generator takes it over, so an early
 * return frees what was made so far.
 */
#include "zovoru/tts/engine/pipeline/resources/pronunciation_generator_resource.h"

#include <memory>

#include "zovoru/tts/engine/file/file_resource.h"
#include "zovoru/tts/engine/phonology/g2p/fst_g2p.h"
#include "zovoru/tts/engine/pipeline/core/data_source.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

Res PronunciationGeneratorResourceBuilder::Build(
    const vrella::Params& /*params*/,
    const PronunciationGeneratorResourceParams& extension,
    vrella::ResourceManager* mgr, const std::string& prefix,
    PronunciationGenerator** out) {
  const Phonology* phonology = nullptr;
  Res res = mgr->GetResource(extension.phonology_ref(), &phonology);
  if (res.code() != 0) return res;
  // The path as the definition gives it, without the prefix; it is empty when no data source is
  // set, and the messages below quote it either way.
  const std::string& path = extension.fst_g2p_data_source().path();
  std::unique_ptr<FileResource> file(
      OpenDataSource(prefix, extension.fst_g2p_data_source()));
  if (file == nullptr) {
    return Res(TTS_INITIALIZATION_ERROR,
               "Cannot open \"" + path + "\" for reading");
  }
  // What the phonology's record refuses names its resource and file.
  const std::string with_phonology =
      " with the phonology \"" + extension.phonology_ref() + "\"" +
      (phonology->source_path().empty()
           ? std::string()
           : " of \"" + phonology->source_path() + "\"");
  // The generator and its parts share the phonology's record.
  const std::shared_ptr<const PhonologyDefinitions>& definitions =
      phonology->shared_definitions();
  std::unique_ptr<Syllabify> syllabifier(new Syllabify);
  if (!syllabifier->Init(definitions)) {
    return Res(TTS_INITIALIZATION_ERROR,
               "Failed to initialize the syllabifier of the G2P from \"" +
                   path + "\"" + with_phonology);
  }
  std::unique_ptr<DefaultStressAssigner> stress(new DefaultStressAssigner);
  if (!stress->Init(definitions)) {
    return Res(TTS_INITIALIZATION_ERROR,
               "Failed to initialize the stress assigner of the G2P from \"" +
                   path + "\"" + with_phonology);
  }
  std::unique_ptr<FstG2p> g2p(new FstG2p);
  if (!g2p->Load(file.get(), *phonology)) {
    return Res(TTS_INITIALIZATION_ERROR,
               "Failed to load G2P from \"" + path + "\"" + with_phonology);
  }
  file.reset();
  std::unique_ptr<PronunciationGenerator> generator(
      new PronunciationGenerator(g2p.release()));
  // release() runs before Init does, so this function no longer frees the two parts, even when
  // Init fails.
  if (!generator->Init(definitions, syllabifier.release(), stress.release())) {
    return Res(
        TTS_INITIALIZATION_ERROR,
        "Failed to initialize the pronunciation generator of \"" + path + "\"");
  }
  // *out must be null or own a heap object on entry, since whatever it holds is deleted here. On
  // every failure above it is left untouched.
  delete *out;
  *out = generator.release();
  return Res();
}

REGISTER_CLASS(PronunciationGeneratorResourceBuilder);

}  // namespace tts
}  // namespace zovoru
