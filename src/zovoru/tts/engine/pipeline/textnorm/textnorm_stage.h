// The frame shared by the text-normalization stages and the builders of
// their algorithms.
//
// A stage takes each utterance from its upstream and lets one algorithm
// update it in place, with the session's diagnostics switch. Most stages
// borrow an algorithm that an algorithm builder made once, while the
// pipeline definition's resources were loaded, and find it by a reference
// name:
//
//   class VerbalizeGrmStream : public AlgorithmStream<VerbalizeGrm> {
//    public:
//     VerbalizeGrmStream()
//         : AlgorithmStream(&ResourceReferenceParams::verbalize_grm_algo_ref)
//         {}
//   };
//   REGISTER_CLASS(VerbalizeGrmStream);
//
// An algorithm builder derives from CompoundResource<Builder, Params,
// Algorithm> and implements Build: it fetches its inputs by reference name
// (ResourceManager::GetResource), makes the algorithm and initialises it,
// then hands it over with FinishAlgorithm. The algorithm is shared by every
// pipeline of the manager and only read afterwards.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_TEXTNORM_STAGE_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_TEXTNORM_STAGE_H_

#include <memory>
#include <string>

#include "zovoru/tts/engine/config/engine_config.pb.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/pipeline/core/utterance_updating_stream.h"
#include "zovoru/tts/engine/pipeline/resources/resource_reference_params.pb.h"
#include "zovoru/tts/engine/textnorm/base/textnorm_params.pb.h"
#include "zovoru/vrella3/api/resource_manager.h"
#include "zovoru/vrella3/core/res.h"

namespace zovoru {
namespace tts {

// A reference field of ResourceReferenceParams.
using ReferenceField = const std::string& (ResourceReferenceParams::*)() const;

// A stage that applies a borrowed algorithm (any class with a const
// `bool Apply(Utterance*, bool diagnostics)`) to every utterance.
template <typename Algorithm>
class AlgorithmStream : public UtteranceUpdatingStream {
 public:
  explicit AlgorithmStream(ReferenceField algorithm_ref)
      : algorithm_ref_(algorithm_ref) {}

  using UtteranceUpdatingStream::Init;
  // Looks the algorithm up under the reference field's name; the lookup's
  // failure is returned unchanged and the algorithm stays null.
  Res Init(const ResourceReferenceParams& refs) override {
    return resource_manager()->GetResource((refs.*algorithm_ref_)(),
                                           &algorithm_);
  }

  // The algorithm's result on the utterance.
  bool UpdateUtterance(Utterance* utterance) override {
    return algorithm_->Apply(utterance, session_params_.generate_diagnostics());
  }

  const Algorithm* algorithm() const { return algorithm_; }

 private:
  const ReferenceField algorithm_ref_;
  const Algorithm* algorithm_ = nullptr;  // not owned
};

// The text-normalization parameters of an engine configuration (the default
// message when it has none).
inline const TextnormParams& TextnormParamsOf(const EngineConfig& config) {
  return config.textnorm();
}

// For builders whose parameters nest their references in a `ref` field:
// TTS_RUNTIME_ERROR "Resource references not found!" when it is unset (its
// defaults are not used then).
inline Res CheckNestedReferences(bool has_ref) {
  if (!has_ref) return Res(TTS_RUNTIME_ERROR, "Resource references not found!");
  return Res();
}

// The end of a builder's Build: an algorithm whose initialisation failed is
// deleted and the failure is TTS_RUNTIME_ERROR with `message`; otherwise
// *out takes it (deleting what it held).
template <typename T>
Res FinishAlgorithm(std::unique_ptr<T> algorithm, bool initialized,
                    const char* message, T** out) {
  if (!initialized) return Res(TTS_RUNTIME_ERROR, message);
  delete *out;
  *out = algorithm.release();
  return Res();
}

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_TEXTNORM_STAGE_H_
