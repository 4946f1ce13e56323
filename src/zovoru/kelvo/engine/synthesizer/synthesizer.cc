/*
 * Loads a synthesizer from a project file and prepares utterances for synthesis. LoadProjectFile
 * picks the implementation by its registered method name, then fills a ProjectResources record
 * with parameters, lexicon and voice file in an order where each step relies on the earlier ones.
 * The synthesizer borrows what the record owns, so the record must outlive it. For a request,
 * PrepareSpecification first fetches pronunciations and creates specification items, then
 * AddSpecification fills them in and adds HMM labels when the settings call for them.
 */
#include "zovoru/kelvo/engine/synthesizer/synthesizer.h"

#include <memory>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/hmm/labels/hmm_labels.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance_utils.h"
#include "zovoru/kelvo/engine/phonology/lexicon/combined_lexicon.h"
#include "zovoru/kelvo/engine/phonology/lexicon/marisa_lexicon.h"
#include "zovoru/kelvo/engine/synthesizer/synthesizer_registry.h"

namespace zovoru {
namespace kelvo {
namespace {

// The string value of `name`, or "" when absent or not a string.
std::string StringSetting(const TreeMap* params, const std::string& name) {
  if (params == nullptr || !params->Contains(name)) return "";
  const Val* value = params->Get(name);
  return value->type == Val::STRING ? value->AsString() : "";
}

}  // namespace

ProjectResources::~ProjectResources() {
  // Lexicons and voices may point into the file objects: they go first.
  delete lexicon;
  delete params;
  delete data_file;
  delete voice_file;
  delete lexicon_file;
  delete secondary_voice_file;
}

// Deletes only what the synthesizer owns. params_ and lexicon_ are left alone, since they may
// point to objects that belong to the project record.
Synthesizer::~Synthesizer() {
  delete linguistic_attributes_;
  delete loaded_lexicon_;
}

// Default hook for specialized data: accepts without loading anything. LoadProjectFile calls it
// once parameters and lexicon are in place and before the voice file is opened, so an override can
// use the first two but not the voice.
bool Synthesizer::Load(const ProjectFile& /*project*/,
                       FileResourceFactory* /*plain_factory*/,
                       FileResourceFactory* /*mapped_factory*/,
                       bool /*memory_mapped*/,
                       ProjectResources* /*resources*/) {
  return true;
}

// Replaces the active lexicon only after the new one has loaded, so a failed load keeps the
// previous one in use. params_ has to be set beforehand for the language filter to take effect.
bool Synthesizer::LoadActiveLexicon(tts::FileResource* lexicon_file) {
  Lexicon* lexicon = LoadLexicon(lexicon_file);
  if (lexicon == nullptr) return false;
  // The type test is what makes the cast below valid. Other lexicon types are used unfiltered.
  if (lexicon->type() == COMBINED && params_ != nullptr &&
      params_->Contains("language")) {
    const std::string language = StringSetting(params_, "language");
    static_cast<CombinedLexicon*>(lexicon)->FilterByVariant(language, nullptr);
  }
  // Only loaded_lexicon_ is deleted, never lexicon_, because lexicon_ may refer to a lexicon owned
  // elsewhere.
  delete loaded_lexicon_;
  loaded_lexicon_ = lexicon;
  lexicon_ = lexicon;
  return true;
}

namespace {

// Opens the project entry `name` in a new plain file object (replacing
// `*file`) and reads it into `params`.
bool ReadParamsEntry(const ProjectFile& project, const char* name,
                     const char* read_error, bool read_error_has_path,
                     FileResourceFactory* factory,
                     std::unique_ptr<tts::FileResource>* file,
                     TreeMap* params) {
  file->reset(factory->NewFileResource());
  if (*file == nullptr || !const_cast<ProjectFile&>(project).OpenResource(
                              file->get(), name, false)) {
    // The configured value is looked up only for the message, with "" standing in for a missing
    // one so that "%s" does not receive a null pointer.
    const char* value =
        project.Contains(name) ? project.GetValue(name) : nullptr;
    KELVO_LOG_ERROR("Failed to load \"%s\" \"%s\" from project file", name,
                    value == nullptr ? "" : value);
    return false;
  }
  if (!params->Read(file->get())) {
    if (read_error_has_path) {
      KELVO_LOG_ERROR("%s: %s", read_error, (*file)->path().c_str());
    } else {
      KELVO_LOG_ERROR("%s", read_error);
    }
    return false;
  }
  return true;
}

}  // namespace

// Returns a synthesizer owned by the caller, or nullptr. On failure the partly built synthesizer
// is destroyed, but whatever was already put into *resources stays there and is released with the
// record. memory_mapped is merely passed on to the Load hook; the lexicon and voice files use
// mapped_factory either way.
Synthesizer* Synthesizer::LoadProjectFile(const ProjectFile& project,
                                          bool memory_mapped,
                                          ProjectResources* resources,
                                          FileResourceFactory* plain_factory,
                                          FileResourceFactory* mapped_factory) {
  if (resources == nullptr || plain_factory == nullptr ||
      mapped_factory == nullptr) {
    KELVO_LOG_ERROR("Project loading needs a record and two file factories");
    return nullptr;
  }
  // A project lacking one of these entries is rejected without a log message, unlike the later
  // failures.
  for (const char* entry :
       {"ActiveLexicon", "CompileParamsFile", "DataParamsFile",
        "EngineParamsFile", "RunVoiceFile"}) {
    if (!project.HasDefinition(entry)) return nullptr;
  }
  // OpenResource is not callable on a const project, hence the cast.
  ProjectFile& mutable_project = const_cast<ProjectFile&>(project);

  std::unique_ptr<tts::FileResource> file(plain_factory->NewFileResource());
  if (file == nullptr ||
      !mutable_project.OpenResource(file.get(), "EngineParamsFile", false)) {
    KELVO_LOG_ERROR("Failed to load EngineParamsFile: %s",
                    file == nullptr ? "" : file->path().c_str());
    return nullptr;
  }
  std::string method;
  {
    // The method name is read into a scratch tree, so an unreadable file, a missing method or an
    // unknown synthesizer leaves the caller's record untouched.
    TreeMap engine;
    if (!engine.Read(file.get())) {
      KELVO_LOG_ERROR("Failed to load engine params file: %s",
                      file->path().c_str());
      return nullptr;
    }
    if (!engine.Contains("synthesis_method") ||
        engine.Get("synthesis_method")->type != Val::STRING) {
      KELVO_LOG_ERROR("Engine params file without \"synthesis_method\": %s",
                      file->path().c_str());
      return nullptr;
    }
    method = engine.Get("synthesis_method")->AsString();
  }
  // An unregistered method and a factory that returns nothing both end in a null pointer and share
  // the error below.
  const SynthesizerFactory factory = FindSynthesizerFactory(method);
  std::unique_ptr<Synthesizer> synthesizer(factory == nullptr ? nullptr
                                                              : factory());
  if (synthesizer == nullptr) {
    KELVO_LOG_ERROR(
        "Failed to manufacture a synthesizer called \"%s\"! Check that the "
        "executable was linked against targets that register the appropriate "
        "TTS modules, (e.g. :duveduro_ziva_tts_lib not just "
        ":duveduro_ziva_tts_api) and that the synthesis_method setting in the "
        "engine config matches the name that the corresponding TTS module was "
        "registered with.",
        method.c_str());
    return nullptr;
  }

  // The scratch read has already consumed this file, so it must be rewound before it can be read
  // again into the shared tree.
  file->Rewind();
  // A tree already in the record is kept and read into, so loads sharing a record also share their
  // parameters, and pointers to the tree held by earlier synthesizers stay valid.
  if (resources->params == nullptr) resources->params = new TreeMap;
  TreeMap* params = resources->params;
  if (!params->Read(file.get())) {
    KELVO_LOG_ERROR("Failed to load engine params file: %s",
                    file->path().c_str());
    return nullptr;
  }
  // All files go into the same tree, one after another: data, compile, then the engine file once
  // more, with the optional speaker file last. The order is part of the behaviour wherever files
  // define the same name. The || chain stops at the first failure.
  if (!ReadParamsEntry(project, "DataParamsFile",
                       "Failed to load language params file", true,
                       plain_factory, &file, params) ||
      !ReadParamsEntry(project, "CompileParamsFile",
                       "Failed to load compile params file", false,
                       plain_factory, &file, params) ||
      !ReadParamsEntry(project, "EngineParamsFile",
                       "Failed to load engine params file", true, plain_factory,
                       &file, params)) {
    return nullptr;
  }
  if (project.Contains("SpeakerParamsFile") &&
      !ReadParamsEntry(project, "SpeakerParamsFile",
                       "Failed to load speaker params file", true,
                       plain_factory, &file, params)) {
    return nullptr;
  }
  if (project.Contains("subset")) {
    const char* subset = project.GetValue("subset");
    if (subset != nullptr && std::string(subset) == "tiny") {
      params->Set("suppress_missing_basetype_warning",
                  new Val(Val::MakeBool(true)));
    }
  }

  // Must come before the attributes are compiled and the lexicon is loaded, as both read params_.
  synthesizer->params_ = params;
  if (!synthesizer->CompileLinguisticAttributes()) {
    KELVO_LOG_ERROR("Failed to compile linguistic attributes");
    return nullptr;
  }

  // A lexicon from an earlier load is shared as it is: it is not filtered again by language, and
  // the record remains its owner.
  if (resources->lexicon != nullptr) {
    synthesizer->lexicon_ = resources->lexicon;
  } else if (resources->lexicon_file != nullptr) {
    // An earlier loader opened the lexicon file but has no lexicon from it:
    // the builder would have nothing to look words up in.
    KELVO_LOG_ERROR("Project record holds a lexicon file but no lexicon: %s",
                    resources->lexicon_file->path().c_str());
    return nullptr;
  } else {
    // The file object goes into the record before it is opened, because the lexicon may keep
    // pointing into it and the record deletes the two in the right order. If opening or loading
    // fails, the record is left with a file but no lexicon, and a later load with it is refused
    // above.
    resources->lexicon_file = mapped_factory->NewFileResource();
    if (resources->lexicon_file == nullptr ||
        !mutable_project.OpenResource(resources->lexicon_file, "ActiveLexicon",
                                      false)) {
      const char* value = project.GetValue("ActiveLexicon");
      KELVO_LOG_ERROR(
          "Failed to load \"ActiveLexicon\" \"%s\" from project "
          "file",
          value == nullptr ? "" : value);
      return nullptr;
    }
    if (!synthesizer->LoadActiveLexicon(resources->lexicon_file)) {
      KELVO_LOG_ERROR("Failed to load lexicon: %s",
                      resources->lexicon_file->path().c_str());
      return nullptr;
    }
    // The record's destructor deletes this lexicon, so the synthesizer has to give up ownership
    // here; otherwise both destructors would delete it. lexicon_ is still needed for building
    // utterances.
    resources->lexicon = synthesizer->ReleaseLoadedLexicon();
  }

  if (!synthesizer->Load(project, plain_factory, mapped_factory, memory_mapped,
                         resources)) {
    KELVO_LOG_ERROR("Failed to load specialized data");
    return nullptr;
  }

  if (resources->voice_file != nullptr) {
    // A voice loaded earlier may still read from it.
    KELVO_LOG_ERROR("Project record already holds a voice file: %s",
                    resources->voice_file->path().c_str());
    return nullptr;
  }
  // Kept in the record even when opening or loading fails. Once this point is reached, the same
  // record cannot serve another load, since the check above rejects a record that has a voice
  // file.
  resources->voice_file = mapped_factory->NewFileResource();
  if (resources->voice_file == nullptr ||
      !mutable_project.OpenResource(resources->voice_file, "RunVoiceFile",
                                    false)) {
    const char* value = project.GetValue("RunVoiceFile");
    KELVO_LOG_ERROR("Failed to load \"RunVoiceFile\" \"%s\" from project file",
                    value == nullptr ? "" : value);
    return nullptr;
  }
  if (!synthesizer->LoadVoice(resources->voice_file)) {
    KELVO_LOG_ERROR("Failed to load voice: %s",
                    resources->voice_file->path().c_str());
    return nullptr;
  }
  return synthesizer.release();
}

// True as soon as one word has a string name other than "sil". Words without a name, or with a
// name of another type, do not count, and a missing request or utterance gives false.
bool Synthesizer::HasNonSilenceWords(const UtteranceData* request) const {
  if (request == nullptr || request->linguistic_utterance == nullptr) {
    return false;
  }
  for (const LinguisticItem* word =
           request->linguistic_utterance->Word()->head();
       word != nullptr; word = word->next()) {
    if (word->Contains("name") && word->Get("name")->type == Val::STRING &&
        word->Get("name")->AsString() != "sil") {
      return true;
    }
  }
  return false;
}

// Adds a pronunciation to each word and hangs one new specification item under each phoneme
// visited. It stops at the first word that fails, leaving the words before it already changed, so
// the utterance should not be used after a false result.
bool Synthesizer::FetchPronunciations(const LinguisticBuilder& builder,
                                      UtteranceData* request) const {
  if (params_ == nullptr || !params_->Contains("unit_type")) {
    KELVO_LOG_ERROR("Parameters without \"unit_type\"");
    return false;
  }
  if (request == nullptr || request->linguistic_utterance == nullptr) {
    KELVO_LOG_ERROR("Request without a linguistic utterance");
    return false;
  }
  const bool diphone = StringSetting(params_, "unit_type") == "diphone";
  LinguisticUtterance* utterance = request->linguistic_utterance;
  for (LinguisticItem* word = utterance->Word()->head(); word != nullptr;
       word = word->next()) {
    if (!builder.AddPronunciations(utterance, word)) {
      if (!word->Contains("name") || word->Get("name")->type != Val::STRING) {
        KELVO_LOG_ERROR(
            "Failed to fetch pronunciation for a word without "
            "a name from lexicon");
      } else {
        KELVO_LOG_ERROR("Failed to fetch pronunciation for \"%s\" from lexicon",
                        word->Get("name")->AsString().c_str());
      }
      return false;
    }
    // Read only after AddPronunciations has succeeded for this word. A word without syllables or
    // phonemes is not an error; it simply gets no specification items.
    const LinguisticItem* syllable = word->first_daughter();
    LinguisticItem* phoneme =
        syllable == nullptr ? nullptr : syllable->first_daughter();
    for (; phoneme != nullptr; phoneme = phoneme->next()) {
      // A diphone spans two neighbouring phonemes, so a phoneme with no predecessor has no unit. A
      // chain of four phonemes starting at such a phoneme gets three items, on the second to the
      // fourth.
      if (diphone && phoneme->prev() == nullptr) continue;
      LinguisticItem* spec = utterance->Specification()->AppendItem();
      // Old daughter links are dropped first; the new item then becomes both first and last
      // daughter, giving the phoneme exactly one specification.
      phoneme->ClearDaughters();
      phoneme->first_daughter(spec);
      phoneme->last_daughter(spec);
    }
  }
  return true;
}

// Entry point for a request. The builder sees both the shared lexicon and the request's own one.
// Pronunciations must come first, because that step creates the specification items the second one
// works on.
bool Synthesizer::PrepareSpecification(UtteranceData* request) {
  if (request == nullptr) {
    KELVO_LOG_ERROR("No request");
    return false;
  }
  const LinguisticBuilder builder(params_, lexicon_, &request->request_lexicon,
                                  linguistic_attributes_);
  if (!FetchPronunciations(builder, request)) return false;
  return AddSpecification(builder, request);
}

bool Synthesizer::AddSpecification(const LinguisticBuilder& builder,
                                   UtteranceData* request) const {
  if (request == nullptr || request->linguistic_utterance == nullptr) {
    KELVO_LOG_ERROR("Request without a linguistic utterance");
    return false;
  }
  LinguisticUtterance* utterance = request->linguistic_utterance;
  if (!builder.MakeSpecification(utterance, false, false)) {
    KELVO_LOG_ERROR("Failed to make specification");
    return false;
  }
  // Copies these word-level features down to the specification items, so it needs the utterance's
  // specification to exist already.
  PropagateWordFeaturesToSpecifications(
      "unit_exclude,model_exclude,unit_include", utterance);
  const std::string target_cost = StringSetting(params_, "target_cost_method");
  const std::string synthesis = StringSetting(params_, "synthesis_method");
  const std::string prosody = StringSetting(params_, "prosody_method");
  // Any one of these settings is enough. For example, a "hmm" prosody method needs the labels even
  // when the synthesis method is something else. Absent or non-string settings read as "" and
  // match none of them.
  const bool needs_hmm_features = synthesis == "hmm" || synthesis == "vinsak" ||
                                  synthesis == "embedded_hmm" ||
                                  target_cost == "tamblor" || prosody == "hmm";
  if (needs_hmm_features) {
    if (params_ == nullptr || !hmm::AddHmmLabels(*params_, utterance)) {
      KELVO_LOG_ERROR("Failed to add HMM features to utterance");
      return false;
    }
  }
  return true;
}

// The compiled attributes are owned by this object and handed to each builder in
// PrepareSpecification. params_ must be set first.
bool Synthesizer::CompileLinguisticAttributes() {
  if (params_ == nullptr) {
    KELVO_LOG_ERROR("Failed to compile linguistic attributes. Params not set.");
    return false;
  }
  if (linguistic_attributes_ != nullptr) return true;
  linguistic_attributes_ = new LinguisticAttributes;
  if (!linguistic_attributes_->Compile(*params_)) {
    KELVO_LOG_ERROR("Failed to load linguistic attributes");
    return false;
  }
  return true;
}

// The caller owns the returned request. The default-constructed builder has no parameters or
// lexicon, so this step only turns the text into an utterance; pronunciations are added later by
// PrepareSpecification.
UtteranceData* Synthesizer::CreateUtteranceData(
    const std::string& word_id_text) {
  auto* request = new UtteranceData;
  LinguisticBuilder builder;
  request->linguistic_utterance = builder.ReadWordIdFile(word_id_text, true);
  return request;
}

}  // namespace kelvo
}  // namespace zovoru
