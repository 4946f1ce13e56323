/*
 * Writes an utterance's models out as a readable dump, a one-line-per-model trace or a protocol
 * message, and turns question records into text. The three reports walk the same model list in
 * order, skip null entries and stop at the end of a model's states when it has fewer than the
 * debugger was told. The dump also joins each state with its decision-tree answers, matched by
 * model position and state index. Absent answers become empty text, so the dump works without
 * them.
 */
#include "zovoru/kelvo/engine/hmm/synthesizer/hmm_debugger.h"

#include <algorithm>
#include <cstdio>

#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {
namespace {

// A stream that is not in the map and one stored with a null list both give null, so callers have
// one case to handle.
const std::vector<ModelQuestionAnswers>* Find(const QuestionAnswerMap& map,
                                              const std::string& key) {
  const auto it = map.find(key);
  return it == map.end() ? nullptr : it->second.get();
}

// One state's answers of a model's record, or an empty string when the
// record or the state is missing.
std::string StateText(const std::vector<ModelQuestionAnswers>* list,
                      size_t model, int state) {
  if (list == nullptr || model >= list->size()) return "";
  const ModelQuestionAnswers& record = (*list)[model];
  // The sign is tested before the cast, which would turn a negative index into a huge one.
  if (state < 0 || static_cast<size_t>(state) >= record.states.size()) {
    return "";
  }
  return QuestionAnswersToString(record.states[state]);
}

}  // namespace

// States are identified by the order of the calls. Empty lists still add an empty state, which
// keeps later states at their own index. With two questions and one answer, only the first pair is
// stored.
void AppendStateAnswers(ModelQuestionAnswers* record,
                        const std::vector<std::string>& questions,
                        const std::vector<bool>& answers) {
  std::vector<QuestionAnswer> state;
  const size_t count = std::min(questions.size(), answers.size());
  for (size_t i = 0; i < count; ++i) {
    state.push_back({questions[i], answers[i]});
  }
  record->states.push_back(state);
}

std::string QuestionAnswersToString(const std::vector<QuestionAnswer>& state) {
  std::string text;
  for (const QuestionAnswer& qa : state) {
    text += "    ";
    text += qa.answer ? "yes" : "no";
    text += "\t- " + qa.question + "\n";
  }
  return text;
}

// Gives an empty string unless exactly num_states() states have been appended, so a half-filled
// record is not shown as if it were complete.
std::string ModelQuestionAnswersToString(const ModelQuestionAnswers& record) {
  if (static_cast<int>(record.states.size()) != record.num_states()) return "";
  std::string text;
  for (size_t s = 0; s < record.states.size(); ++s) {
    // Numbering starts at 2 here, so states[0] prints as "State = 2", while PrintSettings numbers
    // the same state 0.
    text += "State = " + std::to_string(s + 2) + "\n";
    text += QuestionAnswersToString(record.states[s]);
  }
  return text;
}

std::string ModelListToString(const std::vector<ModelQuestionAnswers>& list) {
  std::string text;
  for (const ModelQuestionAnswers& record : list) {
    // The name is written even when the record is incomplete and adds no text after it.
    text += record.name() + "\n" + ModelQuestionAnswersToString(record);
  }
  return text;
}

std::string QuestionAnswerMapToString(const QuestionAnswerMap& map) {
  std::string text;
  // The map is unordered, so the order of the streams in the text is unspecified. A null list
  // leaves just the name and a blank line.
  for (const auto& entry : map) {
    text += entry.first + "\n";
    if (entry.second != nullptr) text += ModelListToString(*entry.second);
    text += "\n";
  }
  return text;
}

// An index past the end gives the same empty string as a frame without values; a caller that must
// tell them apart has to check the size itself.
std::string FrameToString(const std::vector<std::vector<float>>& frames,
                          size_t index) {
  if (index >= frames.size()) return "";
  std::string text;
  // The longest finite float in this format, such as "-3.402823e+38 ", takes 14 characters, well
  // within the buffer.
  char buffer[64];
  for (float value : frames[index]) {
    snprintf(buffer, sizeof(buffer), "%e ", value);
    text += buffer;
  }
  return text;
}

// Writes settings and totals first, then checks the answer records, then lists the models. When it
// returns false, the first part is therefore already in the file.
bool HmmDebugger::PrintSettings(tts::FileResource* file) const {
  const std::vector<ModelQuestionAnswers>* f0 = Find(answers_, "f0");
  const std::vector<ModelQuestionAnswers>* mcp = Find(answers_, "mcp");
  const int rate = params_.sample_rate;
  const int period = params_.frame_period;
  file->Printf("sampling frequency                   -> %d(Hz)\n", rate);
  // The period is in samples: 80 at 16000 Hz gives 80 * 1000.0 / 16000 = 5.00 ms. The
  // floating-point constant keeps the fraction for rates that do not divide evenly.
  file->Printf(
      "frame period                           -> %d(point) "
      "%.2f(msec)\n",
      period, period * 1000.0 / rate);
  file->Printf("use state alignment for duration     -> %d\n",
               params_.use_state_align ? 1 : 0);
  file->Printf("use phoneme alignment for duration   -> %d\n",
               params_.use_phone_align ? 1 : 0);
  file->Printf("all-pass constant                    -> %f\n", params_.alpha);
  file->Printf("postfiltering coefficient            -> %f\n",
               params_.postfilter_coef);
  file->Printf("using global variance                -> %d\n",
               params_.use_gv ? 1 : 0);
  file->Printf("GV max number of steps               -> %d\n",
               params_.gv_max_steps);
  file->Printf("GV step size                         -> %f\n",
               params_.gv_step_size);
  file->Printf("GV mcep weigth                       -> %f\n",
               params_.mcep_gvweight);
  file->Printf("GV lf0 weigth                        -> %f\n",
               params_.lf0_gvweight);
  file->Printf("GV me weigth                         -> %f\n",
               params_.me_gvweight);
  file->Printf("control duration parameter           -> %f\n",
               params_.dur_factor);
  file->Printf("multilply f0                         -> %f\n",
               params_.multiply_f0);
  file->Printf("add f0                               -> %f\n", params_.add_f0);
  file->Printf("voiced/unvoiced threshold            -> %f\n",
               params_.uv_threshold);
  file->Printf("start and end silences duration      -> %f\n",
               params_.sils_duration);
  // The stored flag is negative, so it is inverted to match the label: 1 means the vocoder runs.
  file->Printf("use vocoding                         -> %d\n",
               params_.no_vocoder ? 0 : 1);
  file->Printf("specified utterance length           -> %f(sec.)\n\n",
               params_.total_length_secs);
  file->Printf("number of HMMs        -> %zu\n", models_.models.size());
  file->Printf("number of HMM states  -> %d\n", models_.num_states);
  // Converting to float before multiplying avoids integer division. Ten frames of 80 samples at
  // 16000 Hz give 0.050 seconds, where integers would give 0.
  file->Printf("length of this speech -> %1.3lf sec. (%d frames)\n\n",
               static_cast<double>(static_cast<float>(models_.num_frames) *
                                   period / rate),
               models_.num_frames);
  const size_t count = models_.models.size();
  // The counts are compared only when both streams are present. Otherwise StateText's bounds test
  // supplies empty text for a model without a record.
  if (f0 != nullptr && mcp != nullptr &&
      (f0->size() != count || mcp->size() != count)) {
    KELVO_LOG(LogError, "HMM Diagnostics: incorrect number of models!");
    return false;
  }
  // Start of the current state in frames, counted from the beginning of the utterance and carried
  // across models.
  int t = 0;
  for (size_t m = 0; m < count; ++m) {
    const hmm::Model* model = models_.models[m];
    // A null entry prints nothing and takes no time, but m still advances, so later models keep
    // their position number and their own answer record.
    if (model == nullptr) continue;
    file->Printf("%d: %s \n", static_cast<int>(m + 1), model->name().c_str());
    file->Printf("            duration -> %-3d\n", model->duration());
    for (int s = 0; s < num_states_; ++s) {
      if (static_cast<size_t>(s) >= model->states().size()) break;
      const hmm::Model::State& state = model->states()[s];
      // The cast drops any fraction, and the same whole number is printed and added to t, so each
      // state starts where the previous one ended.
      const int d = static_cast<int>(state.duration);
      file->Printf(" %2d-state : spectrum -> %-3d   f0 -> %-3d   ", s,
                   state.mcp_pdf_index, state.lf0_pdf_index);
      // For t = 5 and d = 4, with 80 samples at 16000 Hz, this prints 0.025--0.045.
      file->Printf(
          " %1.3lf--%1.3lf(sec)",
          static_cast<double>(static_cast<float>(t) * period / rate),
          static_cast<double>(static_cast<float>(t + d) * period / rate));
      file->Printf(" %3d(frame)", d);
      file->Printf("   %s\n", state.voiced ? "voiced" : "unvoiced");
      file->Printf("  F0\n%s\n", StateText(f0, m, s).c_str());
      file->Printf("  MCP\n%s\n", StateText(mcp, m, s).c_str());
      t += d;
    }
  }
  return true;
}

// A model of two states lasting 2 and 3 frames, the first voiced, gives "a-b+c 2   2 1   3 0". The
// number after the name is the debugger's state count, even if the model has fewer states and its
// line ends early.
bool HmmDebugger::TraceDurations(tts::FileResource* file) const {
  for (const hmm::Model* model : models_.models) {
    if (model == nullptr) continue;
    file->Printf("%s %d", model->name().c_str(), num_states_);
    for (int s = 0; s < num_states_; ++s) {
      if (static_cast<size_t>(s) >= model->states().size()) break;
      const hmm::Model::State& state = model->states()[s];
      file->Printf(" %3d", static_cast<int>(state.duration));
      file->Printf(" %d", state.voiced ? 1 : 0);
    }
    file->Printf("\n");
  }
  return true;
}

bool HmmDebugger::FillDiagnostics(HmmDiagsProto* diags) const {
  for (const hmm::Model* model : models_.models) {
    if (model == nullptr) continue;
    // Records are appended to what the message already holds, and the message owns them; clear it
    // beforehand if only this utterance is wanted.
    HmmDiagsProto::HmmModel* record = diags->add_model();
    record->set_name(model->name());
    for (int s = 0; s < num_states_; ++s) {
      if (static_cast<size_t>(s) >= model->states().size()) break;
      HmmDiagsProto::HmmModel::State* state = record->add_state();
      state->set_num_frames(static_cast<int>(model->states()[s].duration));
      state->set_voiced(model->states()[s].voiced);
    }
  }
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
