/*
 * Shared helpers for synthesizer stages: they move features between linguistic utterances and
 * utterance protos, read the session's audio options and build audio events. MakeWholeAudioEvent
 * combines several of them: it creates the event, copies times and diagnostics into its utterance
 * and packs the samples. The last part lets an event point at an utterance record owned elsewhere,
 * which works only while the constructor and destructor of SharedUtteranceEventObject keep the
 * hand-over balanced.
 */
#include "zovoru/tts/engine/pipeline/synthesizer/utils.h"

#include <string>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "strings/split.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance_utils.h"
#include "zovoru/tts/engine/pipeline/core/set_event_timestamp.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/pipeline/core/utterance_marks.h"

namespace zovoru {
namespace tts {

// Pairs source items with target specifications by position, adding specifications where the
// target has too few. On false the target may already be partly changed, so callers should discard
// it.
bool CopySpecificationTimingAndDiagnostics(
    const kelvo::LinguisticUtterance& source, bool copy_diagnostics,
    bool copy_timing, kelvo::UtteranceP* target) {
  if (!copy_diagnostics && !copy_timing) return true;
  const kelvo::LinguisticStream* stream = source.Specification();
  target->mutable_specifications()->Reserve(stream->size());
  int i = 0;
  for (const kelvo::LinguisticItem* item = stream->head(); item != nullptr;
       item = item->next(), ++i) {
    kelvo::Specification* spec = i < target->specifications_size()
                                     ? target->mutable_specifications(i)
                                     : target->add_specifications();
    // A specification without a parent is tied to the phoneme with the same index. With 3 phonemes
    // and no specifications, items 0 to 2 are linked one to one, and a fourth item fails because
    // phoneme 3 does not exist.
    if (!spec->has_parent()) {
      if (i >= target->phonemes_size()) {
        LOG(ERROR) << "Non-existing phoneme for specification #" << i;
        return false;
      }
      spec->set_parent(i);
      kelvo::Phoneme* phoneme = target->mutable_phonemes(i);
      phoneme->set_first_daughter(i);
      phoneme->set_last_daughter(i);
    }
    if (copy_diagnostics) spec->set_kelvo1_diagnostics(item->ToString());
    if (copy_timing && item->Contains("end")) {
      const kelvo::Val* end = item->Get("end");
      // Integer and float ends are both stored as float; a value of another type leaves the
      // target's end as it was.
      if (end->type == kelvo::Val::INT) {
        spec->set_end(static_cast<float>(end->AsInt()));
      } else if (end->type == kelvo::Val::FLOAT) {
        spec->set_end(end->AsFloat());
      }
    }
  }
  return true;
}

void SwitchDiagnostics(const SessionParams& params,
                       kelvo::LinguisticUtterance* utterance) {
  if (!params.generate_diagnostics() || utterance == nullptr) return;
  utterance->features()->Set("diag",
                             new kelvo::Val(kelvo::Val::MakeBool(true)));
}

// Copies the named features from each word to the phonemes below it. Empty names are skipped, so
// "a,,b" gives "a" and "b", and a name the word lacks is ignored.
void PropagateWordFeaturesToPhonemes(const std::string& names,
                                     kelvo::LinguisticUtterance* utterance) {
  const std::vector<std::string> list =
      strings::Split(names, ",", strings::SkipEmpty());
  for (kelvo::LinguisticItem* word = utterance->Word()->head(); word != nullptr;
       word = word->next()) {
    // Two steps down, through the syllables, give the word's first and last phoneme. A word
    // without syllables, or whose first or last syllable has no phonemes, is passed over.
    kelvo::LinguisticItem* first = word->first_daughter();
    kelvo::LinguisticItem* last = word->last_daughter();
    if (first != nullptr) first = first->first_daughter();
    if (last != nullptr) last = last->last_daughter();
    if (first == nullptr || last == nullptr) continue;
    for (const std::string& name : list) {
      if (!word->Contains(name)) continue;
      const kelvo::Val* value = word->Get(name);
      for (kelvo::LinguisticItem* phoneme = first; phoneme != nullptr;
           phoneme = phoneme->next()) {
        kelvo::SetFeatureCopy(phoneme, name, *value);
        // next() can lead on into the following word's phonemes, so the walk has to stop at this
        // word's last one.
        if (phoneme == last) break;
      }
    }
  }
}

Res ReadAudioEventOptions(const SessionParams& session,
                          AudioEventOptions* options) {
  options->buffered = session.buffered_mode();
  options->audio_buffer_size = session.audio_buffer_size();
  options->generate_diagnostics = session.generate_diagnostics();
  // Whole mode copies the times regardless of the session's time_pointing.
  options->copy_timing = options->buffered ? session.time_pointing() : true;
  // The size is checked in buffered mode alone, as whole mode does not use it.
  if (options->buffered && options->audio_buffer_size <= 0) {
    return Res(TTS_INITIALIZATION_ERROR,
               "Buffered synthesis needs a positive audio buffer size");
  }
  return Res();
}

std::unique_ptr<TtsControllerEvent> NewAudioEvent(TtsControllerEventType type,
                                                  int64_t utterance_id) {
  auto event = std::make_unique<TtsControllerEvent>();
  event->set_event_type(type);
  event->mutable_utterance()->set_id(utterance_id);
  // The clock may be unreadable; the event is useful without a time.
  SetEventTimestamp(event.get());
  return event;
}

// Stores the samples as raw bytes in the machine's byte order, two per sample, so 3 samples become
// 6 bytes. With a count of zero or less, `samples` is not read.
void FillAudio(const int16_t* samples, int count, int sample_rate,
               AudioBuffer* buffer) {
  buffer->set_samples(count > 0
                          ? std::string(reinterpret_cast<const char*>(samples),
                                        static_cast<size_t>(count) * 2)
                          : std::string());
  buffer->set_sample_rate(sample_rate);
}

// The request's linguistic utterance must be set, since it is dereferenced here. `event` is
// assigned on success only.
Res MakeWholeAudioEvent(const kelvo::UtteranceData& request,
                        const kelvo::UtteranceP& utterance,
                        int64_t utterance_id, const AudioEventOptions& options,
                        std::unique_ptr<TtsControllerEvent>* event) {
  if (request.waveform == nullptr || request.waveform->wave() == nullptr) {
    return Res(TTS_RUNTIME_ERROR, "Waveform not generated");
  }
  std::unique_ptr<TtsControllerEvent> result =
      NewAudioEvent(TTS_EVENT_AUDIO_FINISHED, utterance_id);
  *result->mutable_utterance() = utterance;
  if (!CopySpecificationTimingAndDiagnostics(
          *request.linguistic_utterance, options.generate_diagnostics,
          options.copy_timing, result->mutable_utterance())) {
    return Res(TTS_RUNTIME_ERROR, "Failed to copy diagnostics");
  }
  const kelvo::Wave& wave = *request.waveform->wave();
  FillAudio(wave.samples().data(), static_cast<int>(wave.samples().size()),
            wave.sample_rate(), result->mutable_audio());
  *event = std::move(result);
  return Res();
}

namespace {

// Points the event's `utterance` at the shared record. The event lives on
// the heap, so the call frees the event's own utterance and stores the
// pointer without copying.
std::unique_ptr<TtsControllerEvent> WithSharedUtterance(
    std::unique_ptr<TtsControllerEvent> event,
    const kelvo::UtteranceP* utterance) {
  // The event ends up with a mutable pointer to a record others may share, so nothing may change
  // the utterance through the event.
  CHECK(utterance != nullptr) << "A shared utterance is needed";
  event->unsafe_arena_set_allocated_utterance(
      const_cast<kelvo::UtteranceP*>(utterance));
  return event;
}

}  // namespace

kelvo::TokensAcrossCuts TokensAcrossCutsOf(
    const google::protobuf::Message* beside) {
  const UtteranceMarks& marks = MarksOf(beside);
  kelvo::TokensAcrossCuts cuts;
  cuts.before = marks.tokens_before_cut();
  cuts.after = marks.tokens_after_cut();
  return cuts;
}

// The base is initialized before utterance_, so utterance.get() is read before the pointer is
// moved. The member then keeps the record alive for as long as the event points to it.
SharedUtteranceEventObject::SharedUtteranceEventObject(
    std::unique_ptr<TtsControllerEvent> event,
    std::shared_ptr<const kelvo::UtteranceP> utterance)
    : vrella::MessageObject<TtsControllerEvent>(
          WithSharedUtterance(std::move(event), utterance.get())),
      utterance_(std::move(utterance)) {}

// This body runs before the base destructor, which is what makes the release come in time. The
// released pointer is ignored because utterance_ still holds its reference and drops it
// afterwards.
SharedUtteranceEventObject::~SharedUtteranceEventObject() {
  // Hands the shared record back before the event would delete it.
  const_cast<TtsControllerEvent&>(proto()).unsafe_arena_release_utterance();
}

}  // namespace tts
}  // namespace zovoru
