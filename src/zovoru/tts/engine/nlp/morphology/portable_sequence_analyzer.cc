/*
 * Picks the analyzer for a language, initializes it from the pack and puts it in place only when
 * that succeeded, so a failed call leaves the earlier analyzer working. Analysis calls are then
 * forwarded to it unchanged.
 */
#include "zovoru/tts/engine/nlp/morphology/portable_sequence_analyzer.h"

#include "base/logging.h"

namespace zovoru {
namespace tts {
namespace nlp {
namespace morphology {

bool PortableSequenceAnalyzer::Init(const std::string& language,
                                    const MorphologyPack& pack) {
  if (language == "ru") {
    std::unique_ptr<RussianSequenceAnalyzerImpl> impl(
        new RussianSequenceAnalyzerImpl);
    if (impl->Init(pack)) {
      std::unique_ptr<RussianSequenceAnalyzer> analyzer(
          new RussianSequenceAnalyzer);
      // Ownership passes to the wrapper, which does no setup of its own; the implementation must
      // already be initialized.
      analyzer->Init(impl.release());
      analyzer_ = std::move(analyzer);
      return true;
    }
  } else if (language == "pl") {
    std::unique_ptr<SequenceAnalyzer> analyzer(new SequenceAnalyzer);
    // The analyzer owns the creator from here on, even if Init fails, since it stores the pointer
    // before checking the pack.
    if (analyzer->Init(new PolishFeatureAttributeCreator(pack.lexicon()),
                       pack)) {
      analyzer_ = std::move(analyzer);
      return true;
    }
  } else {
    LOG(ERROR) << "Language " << language << " is currently unsupported";
    return false;
  }
  // Reached only when a supported language's analyzer refused the pack.
  LOG(ERROR) << "Failed to initialize analyzer for language " << language;
  return false;
}

bool PortableSequenceAnalyzer::Analyze(const std::vector<std::string>& tokens,
                                       std::vector<AttributeMap>* analyses,
                                       const void* extra) const {
  if (analyzer_ == nullptr) {
    LOG(ERROR) << "No analyzer";
    return false;
  }
  return analyzer_->Analyze(tokens, analyses, extra);
}

}  // namespace morphology
}  // namespace nlp
}  // namespace tts
}  // namespace zovoru
