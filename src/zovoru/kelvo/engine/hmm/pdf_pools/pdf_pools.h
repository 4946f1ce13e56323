// The PDF pools of one HMM voice and the storage kinds they come in. A voice
// keeps one pool per model stream: state durations, mel-cepstra, mixed
// excitation, log F0 with its voicing, and the supra-segmental stream. The
// pool set reads and writes them as the content of the voice file's MODELS
// section, in this order (no tags or lengths between the records):
//   int32 number of emitting states S,
//   the duration record (S states),
//   the mel-cepstral record (S states),
//   the mixed-excitation record (S states; voices with mixed excitation),
//   the log-F0 record (S states),
//   the supra-segmental record (one state; voices that have the stream).
// The record layouts belong to the pools (standard_pdf_pool.h,
// binary_pdf_pool.h); binary records are followed by zero bytes up to a
// multiple of 4 bytes. Standard GTD voices store their log-F0 record in the
// GTD layout, so that they read back.
//
// A traits class names the storage kind: its compression kind and name, its
// decision-tree registry and its pool types.
#ifndef ZOVORU_KELVO_ENGINE_HMM_PDF_POOLS_PDF_POOLS_H_
#define ZOVORU_KELVO_ENGINE_HMM_PDF_POOLS_PDF_POOLS_H_

#include <utility>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/hmm/core/hmm_voice.h"
#include "zovoru/kelvo/engine/hmm/core/model.h"
#include "zovoru/kelvo/engine/hmm/core/pdf.h"
#include "zovoru/kelvo/engine/hmm/core/types.h"
#include "zovoru/kelvo/engine/hmm/decision_trees/compact_decision_tree_registry.h"
#include "zovoru/kelvo/engine/hmm/decision_trees/regular_decision_tree_registry.h"
#include "zovoru/kelvo/engine/hmm/pdf_pools/binary_pdf_pool.h"
#include "zovoru/kelvo/engine/hmm/pdf_pools/quantized_pdf_pool.h"
#include "zovoru/kelvo/engine/hmm/pdf_pools/standard_pdf_pool.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

// Float pools and text-format trees ("flexible").
struct StandardHmmVoiceTraits {
  static constexpr int32 kCompressionType = 0;
  static constexpr const char* kName = "flexible";
  // Regular trees match their patterns against the model name themselves.
  static constexpr bool kUsesQueryEngine = false;
  using TreeRegistry = RegularDecisionTreeRegistry;
  using TreeSet = RegularDecisionTreeSet;
  using PdfPool = StandardPdfPool;
  using F0PdfPool = StandardF0PdfPool;
};

// Float pairs in one block per state, compact trees ("lossless binary").
struct BinaryHmmVoiceTraits {
  static constexpr int32 kCompressionType = 3;
  static constexpr const char* kName = "lossless binary";
  static constexpr bool kUsesQueryEngine = true;
  using TreeRegistry = CompactDecisionTreeRegistry;
  using TreeSet = CompactDecisionTreeSet;
  using PdfPool = BinaryPdfPool;
  using F0PdfPool = BinaryF0PdfPool;
};

// Codes into per-dimension codebooks, compact trees ("16bit compression"
// for uint16 codes, "8bit compression" for uint8 codes).
template <typename T>
struct QuantizedHmmVoiceTraits;
template <>
struct QuantizedHmmVoiceTraits<uint16> {
  static constexpr int32 kCompressionType = 1;
  static constexpr const char* kName = "16bit compression";
  static constexpr bool kUsesQueryEngine = true;
  using TreeRegistry = CompactDecisionTreeRegistry;
  using TreeSet = CompactDecisionTreeSet;
  using PdfPool = QuantizedPdfPool<uint16>;
  using F0PdfPool = QuantizedF0PdfPool<uint16>;
};
template <>
struct QuantizedHmmVoiceTraits<uint8> {
  static constexpr int32 kCompressionType = 2;
  static constexpr const char* kName = "8bit compression";
  static constexpr bool kUsesQueryEngine = true;
  using TreeRegistry = CompactDecisionTreeRegistry;
  using TreeSet = CompactDecisionTreeSet;
  using PdfPool = QuantizedPdfPool<uint8>;
  using F0PdfPool = QuantizedF0PdfPool<uint8>;
};

// Record I/O and reads of each pool kind, so that the pool set is one body.
namespace pool_io {

bool LoadRecord(StandardPdfPool* pool, tts::FileResource* file,
                int32 num_states, bool duration_layout);
bool SaveRecord(const StandardPdfPool& pool, tts::FileResource* file,
                int32 num_states, bool duration_layout);
bool LoadF0Record(StandardF0PdfPool* pool, tts::FileResource* file,
                  int32 num_states, bool gtd);
bool SaveF0Record(const StandardF0PdfPool& pool, tts::FileResource* file,
                  int32 num_states, bool gtd);
// Binary records skip and write their padding; the duration record has the
// regular layout and the log-F0 record the same whatever `gtd` says.
bool LoadRecord(BinaryPdfPool* pool, tts::FileResource* file, int32 num_states,
                bool duration_layout);
bool SaveRecord(const BinaryPdfPool& pool, tts::FileResource* file,
                int32 num_states, bool duration_layout);
bool LoadF0Record(BinaryF0PdfPool* pool, tts::FileResource* file,
                  int32 num_states, bool gtd);
bool SaveF0Record(const BinaryF0PdfPool& pool, tts::FileResource* file,
                  int32 num_states, bool gtd);

// Fills a pool of the kind from a standard pool: a deep copy, or the
// binary blocks (false when a count or the dimension does not fit 16 bits).
bool CompressPool(StandardPdfPool* target, const StandardPdfPool& source);
bool CompressPool(BinaryPdfPool* target, const StandardPdfPool& source);
bool CompressF0Pool(StandardF0PdfPool* target, const StandardF0PdfPool& source);
bool CompressF0Pool(BinaryF0PdfPool* target, const StandardF0PdfPool& source);

// The pairs, voicing and (standard pools only, else 0) voicing weight of a
// log-F0 PDF; false outside the pool.
bool GetF0Pdf(const StandardF0PdfPool& pool, int32 state, int32 index, Pdf* pdf,
              bool* voiced, float* weight);
bool GetF0Pdf(const BinaryF0PdfPool& pool, int32 state, int32 index, Pdf* pdf,
              bool* voiced, float* weight);

// Quantized records carry their own padding; the duration record has the
// regular layout and the log-F0 record the same whatever `gtd` says.
template <typename T>
bool LoadRecord(QuantizedPdfPool<T>* pool, tts::FileResource* file,
                int32 num_states, bool /*duration_layout*/) {
  return pool->Load(file, num_states);
}
template <typename T>
bool SaveRecord(const QuantizedPdfPool<T>& pool, tts::FileResource* file,
                int32 num_states, bool /*duration_layout*/) {
  return pool.Save(file, num_states);
}
template <typename T>
bool LoadF0Record(QuantizedF0PdfPool<T>* pool, tts::FileResource* file,
                  int32 num_states, bool /*gtd*/) {
  return pool->Load(file, num_states);
}
template <typename T>
bool SaveF0Record(const QuantizedF0PdfPool<T>& pool, tts::FileResource* file,
                  int32 num_states, bool /*gtd*/) {
  return pool.Save(file, num_states);
}
template <typename T>
bool CompressPool(QuantizedPdfPool<T>* target, const StandardPdfPool& source) {
  return target->Quantize(source);
}
template <typename T>
bool CompressF0Pool(QuantizedF0PdfPool<T>* target,
                    const StandardF0PdfPool& source) {
  return target->Quantize(source);
}
template <typename T>
bool GetF0Pdf(const QuantizedF0PdfPool<T>& pool, int32 state, int32 index,
              Pdf* pdf, bool* voiced, float* weight) {
  if (!pool.GetPdf(state, index, pdf, voiced)) return false;
  if (weight != nullptr) *weight = 0.0f;
  return true;
}

}  // namespace pool_io

template <typename Traits>
class PdfPools : public PdfPoolsInterface {
 public:
  using PdfPool = typename Traits::PdfPool;
  using F0PdfPool = typename Traits::F0PdfPool;

  // The most emitting states a voice may have.
  static constexpr int32 kMaxStates = 0xFFFF;

  PdfPools() = default;
  ~PdfPools() override = default;
  PdfPools(const PdfPools&) = delete;
  PdfPools& operator=(const PdfPools&) = delete;

  // Reads the MODELS content at the file's position; the flags say which
  // optional records exist and how a standard log-F0 record is laid out.
  bool Load(tts::FileResource* file, bool has_mixed_excitation,
            bool has_supra_segmental, bool f0_gtd) override;
  // Writes the content with the flags of the last Load (or set_flags).
  bool Save(tts::FileResource* file) const override;
  std::string FirstUnusableValue(double max_duration_frames,
                                 bool spectrum_in_exponents) const override;
  std::string FirstNonLineSpectralMeans(int32 windows) const override;
  std::vector<int32> PdfCounts(ModelType type) const override;
  bool Save(tts::FileResource* file, bool has_mixed_excitation,
            bool has_supra_segmental) const;
  // Same summary and pools, values within `tolerance`; logs the first
  // difference.
  bool Equals(const PdfPools& other, float tolerance) const;

  // Fills this (empty) pool set from a standard one, with the voice's
  // flags; false when a pool does not fit the kind.
  bool Compress(const PdfPools<StandardHmmVoiceTraits>& source,
                bool has_mixed_excitation, bool has_supra_segmental,
                bool f0_gtd);

  // The pool of a stream (null for an unknown one); the log-F0 pool is
  // reached through f0_pool().
  const PdfPool* GetPool(ModelType type) const;
  // The pairs of a PDF of a stream (log F0 included); false for a stream
  // without pool or a PDF outside it.
  bool GetPdf(ModelType type, int32 state, int32 index, Pdf* pdf) const;
  bool GetF0Pdf(int32 state, int32 index, Pdf* pdf, bool* voiced,
                float* weight) const {
    return pool_io::GetF0Pdf(lf0_pool, state, index, pdf, voiced, weight);
  }
  // The (mean, variance) of duration PDF `index` in every state; false when
  // a state lacks it.
  bool GetDurations(int32 index,
                    std::vector<std::pair<float, float>>* durations) const;

  void set_flags(bool has_mixed_excitation, bool has_supra_segmental,
                 bool f0_gtd) {
    has_mixed_excitation_ = has_mixed_excitation;
    has_supra_segmental_ = has_supra_segmental;
    f0_gtd_ = f0_gtd;
  }
  // Fills the summary from the pools.
  void UpdateSummary();

  int32 num_states = 0;
  int32 mcp_dimension = 0;
  int32 me_dimension = 0;
  int32 supra_dimension = 0;
  int32 num_f0_streams = 0;
  PdfPool duration_pool;
  PdfPool mcp_pool;
  PdfPool me_pool;
  PdfPool supra_pool;
  F0PdfPool lf0_pool;

 private:
  bool has_mixed_excitation_ = false;
  bool has_supra_segmental_ = false;
  bool f0_gtd_ = false;
};

// Model::SetStateDurations over the duration PDF `duration_pdf` of a pool
// set.
template <typename Traits>
bool SetStateDurations(Model* model, const PdfPools<Traits>& pools,
                       int32 duration_pdf, const TreeMap* features,
                       float* remainder, bool edge) {
  std::vector<std::pair<float, float>> durations;
  if (!pools.GetDurations(duration_pdf, &durations)) {
    KELVO_LOG_ERROR("No duration PDF %d", duration_pdf);
    return false;
  }
  return model->SetStateDurations(durations, duration_pdf, features, remainder,
                                  edge);
}

extern template class PdfPools<StandardHmmVoiceTraits>;
extern template class PdfPools<BinaryHmmVoiceTraits>;
extern template class PdfPools<QuantizedHmmVoiceTraits<uint16>>;
extern template class PdfPools<QuantizedHmmVoiceTraits<uint8>>;

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_PDF_POOLS_PDF_POOLS_H_
