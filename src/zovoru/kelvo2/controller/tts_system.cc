/*
 * Builds a chain of speech modules from a project and passes utterances through it. LoadFromFile
 * reads the project and hands it to Load, which prepares the phonology, then the lexicon, then the
 * modules, since the lexicon loader takes the phonology and each module is created with a pointer
 * to this system. Run walks module_names_, which keeps order and repeats, and finds the instances
 * in modules_, which holds one per name. A listed name without an instance ends Run with false,
 * unless it is the skipped boundary name.
 */
#include "zovoru/kelvo2/controller/tts_system.h"

#include <algorithm>
#include <memory>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/tts/engine/base/text_message_parse.h"
#include "zovoru/tts/engine/phonology/lexicon/flexible_lexicon.h"
#include "zovoru/tts/engine/utterance/kelvo2_utterance_converter.h"

namespace zovoru {
namespace kelvo {

TTSSystem::TTSSystem(FileResourceFactory* file_factory,
                     FileResourceFactory* second_factory)
    : file_factory_(file_factory), second_factory_(second_factory) {}

TTSSystem::TTSSystem(FileResourceFactory* file_factory,
                     FileResourceFactory* second_factory, tts::Lexicon* lexicon)
    : lexicon_(lexicon),
      file_factory_(file_factory),
      second_factory_(second_factory) {}

TTSSystem::~TTSSystem() { Clear(); }

// Resets pointers and the ownership flag along with the deletes, so the destructor can run it
// again after an explicit call without deleting twice. The phonology, the debug names and the dump
// flags stay as they were.
void TTSSystem::Clear() {
  if (owns_lexicon_) delete lexicon_;
  lexicon_ = nullptr;
  owns_lexicon_ = false;
  for (auto& module : modules_) delete module.second;
  modules_.clear();
  module_names_.clear();
  file_factory_ = nullptr;
  second_factory_ = nullptr;
}

bool TTSSystem::LoadFromFile(const std::string& path,
                             const std::string& directory) {
  std::unique_ptr<tts::FileResource> file(
      file_factory_ != nullptr ? file_factory_->NewFileResource() : nullptr);
  if (file == nullptr || !file->Open(path, 0, false)) {
    KELVO_LOG_ERROR("Failed to open project file %s", path.c_str());
    return false;
  }
  ProjectFile project;
  if (!project.Load(file.get())) {
    KELVO_LOG_ERROR("Failed to open project file: %s", path.c_str());
    return false;
  }
  // The directory has to be set before Load, which resolves the entries: with "voice", an entry
  // "phonology.pb" is opened as "voice/phonology.pb".
  if (!directory.empty()) project.SetDirectory(directory);
  return Load(&project);
}

bool TTSSystem::Load(ProjectFile* project) {
  if (project->Contains("phonology")) {
    tts::PhonologyDefinitions definitions;
    if (!LoadProto(project, "phonology", &definitions)) {
      KELVO_LOG_ERROR("Failed to load phonology file: %s", "phonology");
      return false;
    }
    if (!phonology_.Init(definitions)) {
      KELVO_LOG_ERROR("Failed to setup phonology file: %s", "phonology");
      return false;
    }
  }
  // A lexicon is already present when the constructor was given one; the "lexicon" entry is then
  // not read and ownership stays with the caller.
  if (lexicon_ == nullptr) {
    if (project->Contains("lexicon")) {
      lexicon_ =
          tts::Lexicon::LoadFromFile(&phonology_, project->GetPath("lexicon"));
      if (lexicon_ == nullptr) return false;
    } else {
      lexicon_ = new tts::FlexibleLexicon;
    }
    // Reached only when the lexicon was made here, so Clear deletes exactly those.
    owns_lexicon_ = true;
  }
  if (!project->HasDefinition("modules")) return false;
  const char* value = project->GetValue("modules");
  if (value == nullptr) return false;
  std::vector<std::string> names;
  std::string current;
  // Splits at spaces and treats the terminating zero as a last separator, so the final name is
  // stored too. Empty pieces are dropped: "a  b" gives "a" and "b". Other white space would become
  // part of a name.
  for (const char* c = value;; ++c) {
    if (*c == ' ' || *c == '\0') {
      if (!current.empty()) names.push_back(current);
      current.clear();
      if (*c == '\0') break;
    } else {
      current.push_back(*c);
    }
  }
  for (const std::string& name : names) {
    // The name is recorded before the duplicate check, so "a b a" runs three steps with two
    // instances. It is also recorded before creation, so a name that can't be created stays in the
    // list.
    module_names_.push_back(name);
    if (modules_.count(name) != 0) continue;
    TTSModule* module = CreateTTSModule(name, this);
    if (module == nullptr) {
      KELVO_LOG_ERROR("Failed to manufacture module '%s'", name.c_str());
      return false;
    }
    // Stored before Setup, so that a module whose set-up fails is still deleted by Clear.
    modules_[name] = module;
    if (!module->Setup(project)) {
      KELVO_LOG_ERROR("Failed to Setup module '%s'", name.c_str());
      return false;
    }
  }
  return true;
}

bool TTSSystem::LoadProto(ProjectFile* project, const char* name,
                          google::protobuf::Message* message) {
  // A factory that gives nothing fails the read instead of the process.
  std::unique_ptr<tts::FileResource> file(
      file_factory_ != nullptr ? file_factory_->NewFileResource() : nullptr);
  if (file == nullptr || !project->OpenResource(file.get(), name, false)) {
    KELVO_LOG_ERROR("Couldn't open \"%s\" from \"%s\"", name,
                    file != nullptr ? file->path().c_str() : "");
    return false;
  }
  std::string bytes;
  if (file->ReadToString(&bytes, -1) < 0) {
    KELVO_LOG_ERROR("Failed to read data from \"%s\"", file->path().c_str());
    return false;
  }
  // The lambda parses into the message the helper passes it, which need not be taken to be
  // `message` itself.
  if (!tts::ParseWithinLoadScope(message,
                                 [&bytes](google::protobuf::Message* target) {
                                   return target->ParseFromString(bytes);
                                 })) {
    KELVO_LOG_ERROR("Failed to parse %s proto from \"%s\"",
                    message->GetTypeName().c_str(), file->path().c_str());
    return false;
  }
  return true;
}

bool TTSSystem::Run(Utterance* utterance) {
  if (utterance == nullptr) {
    KELVO_LOG_ERROR("Found null Utterance object.");
    return false;
  }
  // Done before the first step because modules such as the pronunciation one look words up in the
  // user lexicon.
  utterance->PopulateUserLexicon(phonology_);
  tts::Utterance pipeline;
  // Tells which of the two utterances holds the latest data. It starts true because the caller's
  // utterance is filled and the pipeline one is still empty.
  bool in_kelvo2 = true;
  for (const std::string& name : module_names_) {
    if (name == "sentence_boundary") continue;
    TTSModule* module = GetModule(name);
    if (module == nullptr) return false;
    const bool on_kelvo2 = module->RunsOnKelvo2Utterance();
    // Converts only at a change of kind. For Kelvo2, pipeline, pipeline, Kelvo2 there is one
    // conversion before the second step and one before the fourth; the two pipeline steps share
    // the same record.
    if (on_kelvo2 && !in_kelvo2) {
      if (!tts::ConvertToKelvo2Utterance(pipeline, &utterance->uttp_,
                                         tts::Specification::NONE)) {
        return false;
      }
    } else if (!on_kelvo2 && in_kelvo2) {
      if (!tts::ConvertFromKelvo2Utterance(utterance->uttp_, &pipeline,
                                           tts::Specification::NONE)) {
        return false;
      }
    }
    const bool ok = on_kelvo2 ? module->Run(utterance) : module->Run(&pipeline);
    // When a pipeline module fails, what it wrote stays in the local record and isn't copied to
    // the caller's utterance.
    if (!ok) return false;
    in_kelvo2 = on_kelvo2;
    // Matches by exact name, so a module listed twice is logged after both runs. The logged text
    // is empty below its heading until SetDebugOutput has chosen a level.
    if (std::find(debug_modules_.begin(), debug_modules_.end(), name) !=
        debug_modules_.end()) {
      LogVerbatim("Output of Module %s:\n%s", name.c_str(),
                  UtteranceDebugString(utterance).c_str());
    }
  }
  // After a last step on the pipeline record the results exist only there and would be lost with
  // the local variable.
  if (!in_kelvo2) {
    return tts::ConvertToKelvo2Utterance(pipeline, &utterance->uttp_,
                                         tts::Specification::NONE);
  }
  return true;
}

bool TTSSystem::RunModule(const std::string& name, Utterance* utterance) {
  TTSModule* module = GetModule(name);
  return module != nullptr && module->Run(utterance);
}

TTSModule* TTSSystem::GetModule(const std::string& name) const {
  const auto found = modules_.find(name);
  return found == modules_.end() ? nullptr : found->second;
}

void TTSSystem::SetDebugOutput(bool tokens, bool words, bool syllables,
                               bool phonemes) {
  dump_tokens_ = tokens;
  dump_words_ = words;
  dump_syllables_ = syllables;
  dump_phonemes_ = phonemes;
}

std::string TTSSystem::UtteranceDebugString(const Utterance* utterance) const {
  if (utterance == nullptr) {
    KELVO_LOG_ERROR("Found null Utterance object.");
    return "";
  }
  std::string text;
  if (dump_tokens_) text += utterance->TokensToString();
  if (dump_words_) text += utterance->WordsToString();
  if (dump_syllables_) text += utterance->SyllablesToString();
  if (dump_phonemes_) text += utterance->PhonemesToString();
  return text;
}

}  // namespace kelvo
}  // namespace zovoru
