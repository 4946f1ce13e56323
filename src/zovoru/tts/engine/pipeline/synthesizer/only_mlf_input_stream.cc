/*
 * Builds a flat utterance from a sentence, without looking at the text itself. Init stores the
 * session id, and ProcessProto stamps it on each utterance it makes, so the utterances of one
 * session share an id.
 */
#include "zovoru/tts/engine/pipeline/synthesizer/only_mlf_input_stream.h"

#include "zovoru/tts/engine/controller/api/session_params.pb.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

Res OnlyMlfInputStream::Init(const vrella::Params& params) {
  session_id_ = params.HasExtension(SessionParams::id)
                    ? params.GetExtension(SessionParams::id).session_id()
                    : 0;
  return Res();
}

std::unique_ptr<kelvo::UtteranceP> OnlyMlfInputStream::ProcessProto(
    const Sentence& in) {
  auto utterance = std::make_unique<kelvo::UtteranceP>();
  utterance->set_id(session_id_);
  for (int i = 0; i < in.say_size(); ++i) {
    const uint32_t n = static_cast<uint32_t>(i);
    kelvo::Token* token = utterance->add_tokens();
    // Items refer to each other by index, and each level gets one item per pass, so the same n
    // serves as parent and daughter throughout. For the third say element n is 2: token 2, word 2,
    // syllable 2, phoneme 2 and target 2 form one chain.
    token->set_first_daughter(n);
    token->set_last_daughter(n);
    kelvo::Word* word = utterance->add_words();
    word->set_parent(n);
    word->set_first_daughter(n);
    word->set_last_daughter(n);
    kelvo::Syllable* syllable = utterance->add_syllables();
    syllable->set_parent(n);
    syllable->set_first_daughter(n);
    syllable->set_last_daughter(n);
    kelvo::Phoneme* phoneme = utterance->add_phonemes();
    phoneme->set_parent(n);
    phoneme->set_first_daughter(n);
    phoneme->set_last_daughter(n);
    kelvo::Specification* spec = utterance->add_specifications();
    spec->set_parent(n);
    spec->set_model_name(in.say(i).text());
  }
  return utterance;
}

REGISTER_CLASS(OnlyMlfInputStream);

}  // namespace tts
}  // namespace zovoru
