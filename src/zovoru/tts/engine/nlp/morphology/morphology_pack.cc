/*
 * Reads the sections of a pack one after another from a single resource, building each in a local
 * object and moving it into the pack only once its own load has succeeded.
 */
#include "zovoru/tts/engine/nlp/morphology/morphology_pack.h"

#include "base/logging.h"
#include "zovoru/tts/engine/nlp/morphology/suffix_lexicon/suffix_lexicon.h"

namespace zovoru {
namespace tts {
namespace nlp {
namespace morphology {

MorphologyPack::~MorphologyPack() {
  models_.reset();
  lexicon_.reset();
  config_.reset();
}

bool MorphologyPack::Load(FileResource* resource) {
  std::unique_ptr<Config> config(new Config);
  if (!config->Load(resource)) {
    LOG(ERROR) << "Failed to load configuration!";
    return false;
  }
  config_ = std::move(config);
  int32 type;
  // The four bytes land directly in the int32, so no byte order conversion takes place.
  if (resource->read(&type, 4, 1) != 1) {
    LOG(ERROR) << "Failed to read lexicon type!";
    return false;
  }
  // The configuration is already in place, so a pack refused here on its first load has a config
  // but no lexicon.
  if (type != kSuffixLexiconType) {
    LOG(ERROR) << "Unknown lexicon type: " << type;
    return false;
  }
  std::unique_ptr<SuffixLexicon> lexicon(new SuffixLexicon);
  if (!lexicon->Load(resource)) {
    LOG(ERROR) << "Failed to load suffix lexicon!";
    return false;
  }
  lexicon_ = std::move(lexicon);
  std::unique_ptr<grad_boost::ModelSuite> models(new grad_boost::ModelSuite);
  if (!models->Load(resource)) {
    LOG(ERROR) << "Failed to load models!";
    return false;
  }
  models_ = std::move(models);
  return true;
}

}  // namespace morphology
}  // namespace nlp
}  // namespace tts
}  // namespace zovoru
