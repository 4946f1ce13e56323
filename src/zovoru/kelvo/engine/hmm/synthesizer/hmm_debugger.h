// Reports over an utterance's HMM models once their durations are known: a
// readable dump of the synthesis settings with every model, state and
// decision-tree answer, a compact duration trace, and the diagnostics
// record. Beside it, the records of the questions asked per model and state
// with their text forms.
#ifndef ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_HMM_DEBUGGER_H_
#define ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_HMM_DEBUGGER_H_

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "zovoru/kelvo/engine/hmm/core/model.h"
#include "zovoru/kelvo/engine/hmm/core/synthesis_control_params.h"
#include "zovoru/kelvo/engine/hmm/synthesizer/hmm_diags.pb.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {

struct QuestionAnswer {
  std::string question;
  bool answer = false;
};

class ModelQuestionAnswers {
 public:
  ModelQuestionAnswers(const std::string& name, int num_states)
      : name_(name), num_states_(num_states) {}

  std::string name() const { return name_; }
  int num_states() const { return num_states_; }
  std::vector<std::vector<QuestionAnswer>> states;

 private:
  std::string name_;
  int num_states_;
};

// Stream name ("f0", "mcp") to one record per model.
using QuestionAnswerMap =
    std::unordered_map<std::string,
                       std::unique_ptr<std::vector<ModelQuestionAnswers>>>;

// Appends one state: answer i belongs to question i (the shorter list
// decides the count).
void AppendStateAnswers(ModelQuestionAnswers* record,
                        const std::vector<std::string>& questions,
                        const std::vector<bool>& answers);

std::string QuestionAnswersToString(const std::vector<QuestionAnswer>& state);
std::string ModelQuestionAnswersToString(const ModelQuestionAnswers& record);
std::string ModelListToString(const std::vector<ModelQuestionAnswers>& list);
std::string QuestionAnswerMapToString(const QuestionAnswerMap& map);
std::string FrameToString(const std::vector<std::vector<float>>& frames,
                          size_t index);

class HmmDebugger {
 public:
  // Nothing is owned; all must outlive the debugger.
  HmmDebugger(const hmm::UtteranceHmm& models,
              const hmm::SynthesisControlParams& params, int num_states,
              const QuestionAnswerMap& answers)
      : models_(models),
        params_(params),
        num_states_(num_states),
        answers_(answers) {}

  // False (after the settings) when the "f0" or "mcp" records are not one
  // per model.
  bool PrintSettings(tts::FileResource* file) const;
  bool TraceDurations(tts::FileResource* file) const;
  bool FillDiagnostics(HmmDiagsProto* diags) const;

 private:
  const hmm::UtteranceHmm& models_;
  const hmm::SynthesisControlParams& params_;
  int num_states_;
  const QuestionAnswerMap& answers_;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_HMM_DEBUGGER_H_
