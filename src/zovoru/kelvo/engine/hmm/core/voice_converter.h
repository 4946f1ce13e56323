// Converts the speaker of an HMM voice while an utterance's models are
// built: every state PDF passes through here right after it is copied from
// the pools. A morphing record with frequency-warp-and-weight transforms
// warps the PDFs; otherwise its linear transforms adapt each PDF by the
// regression class the voice's mapping gives it. Without a record nothing
// changes.
#ifndef ZOVORU_KELVO_ENGINE_HMM_CORE_VOICE_CONVERTER_H_
#define ZOVORU_KELVO_ENGINE_HMM_CORE_VOICE_CONVERTER_H_

#include <string>

#include "Eigen/Dense"
#include "google/protobuf/repeated_field.h"
#include "zovoru/kelvo/engine/hmm/core/pdf.h"
#include "zovoru/kelvo/engine/hmm/core/regression_class_mapping.h"
#include "zovoru/kelvo/engine/hmm/core/synthesis_control_params.h"
#include "zovoru/kelvo/engine/voice_conversion/odfww_voice_converter.h"
#include "zovoru/kelvo/public/zovoru_morphing_transform.pb.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

class VoiceConverter {
 public:
  // Static, delta and delta-delta parts of a stream.
  static constexpr int kNumberSubStreams = 3;

  // None of the pointers is owned; `transforms` may be null.
  VoiceConverter(const SynthesisControlParams* sp,
                 const ZovoruMorphingTransform* transforms,
                 const RegressionClassMapping* mapping);

  bool Initialize();

  bool TransformLf0Pdf(int pdf_index, int state, const std::string& model_name,
                       Pdf* pdf);
  bool TransformMcpPdf(int pdf_index, int state, const std::string& model_name,
                       Pdf* pdf);
  bool TransformMePdf(int pdf_index, int state, const std::string& model_name,
                      Pdf* pdf);

  // The local class whose source mean is nearest to `mean` (squared
  // distance; ties to the earlier class). False when there is none, or when
  // a class mean is longer than `mean`.
  static bool GetNearestOdfwwClass(const google::protobuf::RepeatedPtrField<
                                       FrequencyWarpAndWeightTransform>& local,
                                   const Eigen::MatrixXd& mean, int* index);

 private:
  bool ApplyTransform(int transform_id, Pdf* pdf) const;
  bool AdaptWholePdf(ModelType type, const char* stream_label, int pdf_index,
                     int state, Pdf* pdf) const;

  const SynthesisControlParams* sp_;
  const ZovoruMorphingTransform* transforms_;
  const RegressionClassMapping* mapping_;
  OdfwwVoiceConverter odfww_voice_converter_;
};

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_CORE_VOICE_CONVERTER_H_
