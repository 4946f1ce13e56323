// Conversion of a whole utterance between the Kelvo2 record
// (zovoru::kelvo::UtteranceP) and the pipeline engine's record
// (zovoru::tts::Utterance), so that modules written for either record can
// run on the other.
//
// Items (tokens, words, syllables, phonemes) cross by field name through the
// protobuf text format; links, stress and tone, the phoneme statistics and
// the syntax analyzer lists whose names differ between the two schemas are
// moved by hand. Synthesis targets cross field by field, from or to the list of
// the given synthesis-target type (NONE carries none).
//
//   zovoru::kelvo::UtteranceP kelvo2;
//   if (!ConvertToKelvo2Utterance(utterance, &kelvo2,
//                                 Specification::PARAMETRIC_SYNTHESIS)) {
//     ...  // ERROR records were written; kelvo2 holds what was converted
//   }
//
// Both boolean conversions clear the target first. On failure the target keeps
// the part converted so far, including the item whose conversion failed.
#ifndef ZOVORU_TTS_ENGINE_UTTERANCE_KELVO2_UTTERANCE_CONVERTER_H_
#define ZOVORU_TTS_ENGINE_UTTERANCE_KELVO2_UTTERANCE_CONVERTER_H_

#include <memory>

#include "zovoru/kelvo2/arch/item.pb.h"
#include "zovoru/tts/engine/utterance/specification.pb.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"

namespace zovoru {
namespace tts {

// Kelvo2 record to pipeline record. A synthesis-target type other than NONE and
// the three supported ones ends the process when the source has
// synthesis targets.
bool ConvertFromKelvo2Utterance(const kelvo::UtteranceP& source,
                                Utterance* target,
                                Specification::Type specification_type);

// Pipeline record to Kelvo2 record. A synthesis-target type other than NONE and
// the three supported ones ends the process.
bool ConvertToKelvo2Utterance(const Utterance& source,
                              kelvo::UtteranceP* target,
                              Specification::Type specification_type);

// The same conversions into a new record; a failed conversion ends the
// process.
std::unique_ptr<Utterance> ConvertFromKelvo2UtteranceOrDie(
    const kelvo::UtteranceP& source, Specification::Type specification_type);
std::unique_ptr<kelvo::UtteranceP> ConvertToKelvo2UtteranceOrDie(
    const Utterance& source, Specification::Type specification_type);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_UTTERANCE_KELVO2_UTTERANCE_CONVERTER_H_
