// Helpers that the bridge stages into the first-generation (Kelvo) engine
// share.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_SYNTHESIZER_UTILS_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_SYNTHESIZER_UTILS_H_

#include <cstdint>
#include <memory>
#include <string>

#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"
#include "zovoru/kelvo/engine/synthesizer/utterance_data.h"
#include "zovoru/kelvo/engine/text_normalizer/core/utterance_conversion.h"
#include "zovoru/kelvo2/arch/item.pb.h"
#include "zovoru/tts/engine/controller/api/session_params.pb.h"
#include "zovoru/tts/engine/controller/api/tts_controller_event.pb.h"
#include "zovoru/vrella3/core/res.h"
#include "zovoru/vrella3/pipeline/message_object.h"

namespace zovoru {
namespace tts {

// Copies what the first-generation engine decided back into the Kelvo2
// utterance: target item i of `source` pairs with `specifications`
// element i of `target` (appended when missing). With `copy_timing` an item's
// "end" feature becomes the element's `end`; with `copy_diagnostics` the
// item's features in the tree-map text form become its
// `kelvo1_diagnostics`. An element without `parent` is linked to phoneme i
// (one target per phoneme). With neither flag nothing is touched.
// False, after an ERROR record, when an element without `parent` has no
// phoneme to link to; the elements handled before keep their changes.
bool CopySpecificationTimingAndDiagnostics(
    const kelvo::LinguisticUtterance& source, bool copy_diagnostics,
    bool copy_timing, kelvo::UtteranceP* target);

// Asks for the diagnostics of one request: with `generate_diagnostics` in
// the session parameters the utterance gets the feature "diag" true, which
// the voices read. The request's own utterance carries the switch, so a
// voice configuration shared by every session is never changed.
void SwitchDiagnostics(const SessionParams& params,
                       kelvo::LinguisticUtterance* utterance);

// The counts across cuts that the marks carried beside an utterance
// (`beside`, null: none) give a piece cut off a longer sentence, for the
// conversion of its record into a linguistic utterance.
kelvo::TokensAcrossCuts TokensAcrossCutsOf(
    const google::protobuf::Message* beside);

// The word features that the entry stages copy down to the phonemes.
constexpr char kExcludeIncludeWordFeatures[] =
    "unit_exclude,model_exclude,unit_include";

// Copies each of the comma-separated features that a word has to every
// phoneme of the word (from its first syllable's first phoneme to its last
// syllable's last phoneme), replacing the phonemes' values.
void PropagateWordFeaturesToPhonemes(const std::string& names,
                                     kelvo::LinguisticUtterance* utterance);

// The session options of the stages that turn Kelvo audio into controller
// events. Whole mode always copies the timing back; buffered mode does so
// with `time_pointing`.
struct AudioEventOptions {
  bool buffered = false;
  int32_t audio_buffer_size = 0;
  bool generate_diagnostics = false;
  bool copy_timing = false;
};

// Reads the options from the session; TTS_INITIALIZATION_ERROR for buffered
// mode without a positive audio buffer size (the options are set anyway).
Res ReadAudioEventOptions(const SessionParams& session,
                          AudioEventOptions* options);

// A new event of `type` whose utterance holds only `utterance_id`, with the
// time it was made (an unreadable clock leaves the time out).
std::unique_ptr<TtsControllerEvent> NewAudioEvent(TtsControllerEventType type,
                                                  int64_t utterance_id);

// Sets `count` 16-bit samples (none for 0 or less) and their rate.
void FillAudio(const int16_t* samples, int count, int sample_rate,
               AudioBuffer* buffer);

// The whole-mode result of a request whose waveform has been generated: a
// TTS_EVENT_AUDIO_FINISHED event with `utterance`, the request's timing and
// (with `generate_diagnostics`) diagnostics copied into it, and all the
// audio. TTS_RUNTIME_ERROR "Waveform not generated" or "Failed to copy
// diagnostics" otherwise, with no event.
Res MakeWholeAudioEvent(const kelvo::UtteranceData& request,
                        const kelvo::UtteranceP& utterance,
                        int64_t utterance_id, const AudioEventOptions& options,
                        std::unique_ptr<TtsControllerEvent>* event);

// A controller event whose `utterance` is a record shared with other events
// instead of a copy of its own: the chunks of one buffered utterance all
// carry the same utterance, and copying it into each of them would cost
// more than the chunk's audio. Readers see an ordinary event. The event
// points at the shared record for its whole life and lets go of it before
// it is destroyed; the record must not change while any event holds it.
class SharedUtteranceEventObject
    : public vrella::MessageObject<TtsControllerEvent> {
 public:
  // `utterance` (not null) replaces the event's own `utterance`.
  SharedUtteranceEventObject(
      std::unique_ptr<TtsControllerEvent> event,
      std::shared_ptr<const kelvo::UtteranceP> utterance);
  ~SharedUtteranceEventObject() override;

 private:
  const std::shared_ptr<const kelvo::UtteranceP> utterance_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_SYNTHESIZER_UTILS_H_
