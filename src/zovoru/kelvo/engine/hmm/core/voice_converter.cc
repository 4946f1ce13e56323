/*
 * Adapts the Gaussians of a voice to a target speaker, one PDF at a time and in place. A
 * frequency-warp record, when present, takes precedence: the PDF is copied to column matrices,
 * converted by odfww_voice_converter_ and copied back. Otherwise a linear transform is looked up
 * through the regression class mapping and applied by ApplyTransform. Without transforms each
 * Transform call succeeds and leaves the PDF alone. Initialize belongs before the first Transform
 * call, because it sets up the converter used on the frequency-warp route.
 */
#include "zovoru/kelvo/engine/hmm/core/voice_converter.h"

#include <limits>
#include <vector>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/hmm/core/transform_math.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

namespace {

// Reports a failed condition through the program-wide log, with the text
// the condition is known by.
bool ConditionFailed(const char* condition) {
  // The result is false so that callers can report and leave in a single return statement.
  LOG(ERROR) << "Error: !(" << condition << ")";
  base_logging::ConditionFailedHook();
  return false;
}

}  // namespace

// The arguments are only stored here and used by later calls, so the objects must stay alive as
// long as the converter is in use. Null transforms mean no adaptation, and the other two are then
// not consulted.
VoiceConverter::VoiceConverter(const SynthesisControlParams* sp,
                               const ZovoruMorphingTransform* transforms,
                               const RegressionClassMapping* mapping)
    : sp_(sp), transforms_(transforms), mapping_(mapping) {}

bool VoiceConverter::Initialize() {
  if (transforms_ == nullptr) return true;
  // This runs whenever transforms are given, including those that carry only linear transforms.
  if (!odfww_voice_converter_.Initialise(sp_->alpha, kNumberSubStreams,
                                         sp_->sample_rate)) {
    return ConditionFailed(
        "odfww_voice_converter_.Initialise( sp_->alpha, kNumberSubStreams, "
        "sp_->sample_rate)");
  }
  return true;
}

bool VoiceConverter::ApplyTransform(int transform_id, Pdf* pdf) const {
  // Ids count from 1, with 0 meaning that the class stays unadapted, so id 3 reads transforms(2).
  // A nonzero id must lie within the transform list.
  if (transform_id == 0) return true;
  const LinearTransformProto& transform =
      transforms_->hmm_xforms().transforms(transform_id - 1);
  // The transform works on separate vectors because it may leave them half changed on failure. The
  // PDF is written only after success, so a false result leaves it unchanged.
  std::vector<float> means(pdf->size()), variances(pdf->size());
  for (size_t i = 0; i < pdf->size(); ++i) {
    means[i] = (*pdf)[i].first;
    variances[i] = (*pdf)[i].second;
  }
  if (!ApplyLinearTransform(transform, sp_->cmllr_accurate_cov_diag, &means,
                            &variances)) {
    KELVO_LOG_ERROR("Failed to apply adaptation transform!");
    return false;
  }
  for (size_t i = 0; i < pdf->size(); ++i) {
    (*pdf)[i] = {means[i], variances[i]};
  }
  return true;
}

bool VoiceConverter::AdaptWholePdf(ModelType type, const char* stream_label,
                                   int pdf_index, int state, Pdf* pdf) const {
  // The PDF is looked up as a whole, with -1 in the argument where TransformLf0Pdf passes a
  // sub-stream number. A negative id means the lookup failed, while 0 is a valid answer that
  // leaves the PDF as it is.
  const int id = mapping_->GetTransformId(transforms_->hmm_xforms(), type,
                                          state, -1, pdf_index);
  if (id < 0) {
    KELVO_LOG_ERROR("Failed to find %s transform (state: %d, pdf ID: %d)!",
                    stream_label, state, pdf_index);
    return false;
  }
  return ApplyTransform(id, pdf);
}

bool VoiceConverter::TransformLf0Pdf(int pdf_index, int state,
                                     const std::string& /*model_name*/,
                                     Pdf* pdf) {
  if (transforms_ == nullptr) return true;
  if (transforms_->has_frequency_warp_weight()) {
    Eigen::MatrixXd mean, variance;
    CopyPdfToMatrices(*pdf, &mean, &variance);
    // Only the mean is converted, in place; the variance goes back to the PDF unchanged.
    if (!odfww_voice_converter_.ConvertF0(
            transforms_->frequency_warp_weight().prosody(), &mean)) {
      return ConditionFailed(
          "odfww_voice_converter_.ConvertF0( "
          "transforms_->frequency_warp_weight().prosody(), &mean)");
    }
    if (!CopyMatricesToPdf(mean, variance, pdf)) {
      return ConditionFailed("CopyMatricesToPdf(mean, variance, pdf)");
    }
    return true;
  }
  for (size_t s = 0; s < pdf->size(); ++s) {
    const int sub_stream = static_cast<int>(s);
    // The lookup numbers LF0 sub-streams from 3, so s = 0 asks for 3 and s = 1 for 4. Log messages
    // show the number counted from 0.
    const int id =
        mapping_->GetTransformId(transforms_->hmm_xforms(), MODEL_TYPE_LF0,
                                 state, sub_stream + 3, pdf_index);
    if (id < 0) {
      KELVO_LOG_ERROR(
          "Failed to find F0 transform (state: %d, stream: %d, pdf ID: %d)!",
          state, sub_stream, pdf_index);
      return false;
    }
    // Each sub-stream is adapted as a PDF of one dimension, so its transform must have a bias of
    // length 1. Results are stored one by one, so a failure at a later sub-stream leaves the
    // earlier ones already adapted.
    Pdf pair(1, (*pdf)[s]);
    if (!ApplyTransform(id, &pair)) {
      KELVO_LOG_ERROR("Failed to apply transform to LF0 stream %d", sub_stream);
      return false;
    }
    (*pdf)[s] = pair[0];
  }
  return true;
}

bool VoiceConverter::TransformMcpPdf(int pdf_index, int state,
                                     const std::string& /*model_name*/,
                                     Pdf* pdf) {
  if (transforms_ == nullptr) return true;
  if (!transforms_->has_frequency_warp_weight()) {
    return AdaptWholePdf(MODEL_TYPE_MCP, "spectral", pdf_index, state, pdf);
  }
  const FrequencyWarpAndWeightTransforms& fww =
      transforms_->frequency_warp_weight();
  // Input and output matrices are separate, so the PDF keeps its old values until the conversion
  // has succeeded.
  Eigen::MatrixXd mean, variance, transformed_mean, transformed_variance;
  CopyPdfToMatrices(*pdf, &mean, &variance);
  const auto& local = fww.local();
  // Local records, if there are any, replace the global one: the single record whose class mean
  // lies nearest to this PDF's mean is used, without blending. The global record serves only when
  // the local list is empty.
  if (local.size() > 0) {
    int index = -1;
    if (!GetNearestOdfwwClass(local, mean, &index)) {
      return ConditionFailed("GetNearestOdfwwClass(local, mean, &index)");
    }
    if (!odfww_voice_converter_.ConvertMcep(local.Get(index), mean, variance,
                                            &transformed_mean,
                                            &transformed_variance)) {
      return ConditionFailed(
          "odfww_voice_converter_.ConvertMcep(local.Get(index), mean, "
          "variance, &transformed_mean, &transformed_variance)");
    }
  } else {
    const FrequencyWarpAndWeightTransform& global = fww.global();
    if (!odfww_voice_converter_.ConvertMcep(
            global, mean, variance, &transformed_mean, &transformed_variance)) {
      return ConditionFailed(
          "odfww_voice_converter_.ConvertMcep(global, mean, variance, "
          "&transformed_mean, &transformed_variance)");
    }
  }
  if (!CopyMatricesToPdf(transformed_mean, transformed_variance, pdf)) {
    return ConditionFailed(
        "CopyMatricesToPdf( transformed_mean, transformed_variance, pdf)");
  }
  return true;
}

bool VoiceConverter::TransformMePdf(int pdf_index, int state,
                                    const std::string& /*model_name*/,
                                    Pdf* pdf) {
  if (transforms_ == nullptr) return true;
  if (!transforms_->has_frequency_warp_weight()) {
    return AdaptWholePdf(MODEL_TYPE_ME, "mixed excitation", pdf_index, state,
                         pdf);
  }
  // Mixed excitation uses the global record even when local ones exist, as there is no class
  // search here.
  const FrequencyWarpAndWeightTransform& global =
      transforms_->frequency_warp_weight().global();
  Eigen::MatrixXd mean, variance, transformed_mean, transformed_variance;
  CopyPdfToMatrices(*pdf, &mean, &variance);
  if (!odfww_voice_converter_.ConvertAperiodicities(
          global, mean, variance, &transformed_mean, &transformed_variance)) {
    return ConditionFailed(
        "odfww_voice_converter_.ConvertAperiodicities(global, mean, variance, "
        "&transformed_mean, &transformed_variance)");
  }
  if (!CopyMatricesToPdf(transformed_mean, transformed_variance, pdf)) {
    return ConditionFailed(
        "CopyMatricesToPdf( transformed_mean, transformed_variance, pdf)");
  }
  return true;
}

bool VoiceConverter::GetNearestOdfwwClass(
    const google::protobuf::RepeatedPtrField<FrequencyWarpAndWeightTransform>&
        local,
    const Eigen::MatrixXd& mean, int* index) {
  *index = -1;
  // Starting from the largest float lets the first record with a smaller distance win.
  float best = std::numeric_limits<float>::max();
  for (int c = 0; c < local.size(); ++c) {
    const auto& class_mean = local.Get(c).source_mcep_class_mean();
    // A class mean longer than the PDF cannot be compared with it: the
    // record does not fit this voice.
    if (class_mean.size() > mean.rows()) {
      KELVO_LOG_ERROR(
          "Local transform %d has a class mean of %d values for a PDF of %d", c,
          class_mean.size(), static_cast<int>(mean.rows()));
      *index = -1;
      return false;
    }
    // The distance is the squared Euclidean one; a root would not change which record is nearest.
    // Only as many leading coefficients are compared as the class mean holds. For a mean of (1, 2)
    // and a class mean of (0, 4) it is 1 + 4 = 5.
    float distance = 0.0f;
    for (int k = 0; k < class_mean.size(); ++k) {
      const float diff = static_cast<float>(class_mean.Get(k) - mean(k, 0));
      distance += diff * diff;
    }
    // The strict comparison keeps the earlier record on a tie, so the choice is stable for a given
    // record order.
    if (distance < best) {
      *index = c;
      best = distance;
    }
  }
  // The index is still -1 when the list is empty or when no distance was below the starting value,
  // as with NaN input. Failing here keeps a caller from using -1 to address a record.
  if (*index < 0) return ConditionFailed("*index >= 0");
  return true;
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
