/*
 * Loads a voice's parameters and lexicon, builds the Sorrin module chain over them, and runs one
 * sentence at a time through that chain. Both kinds of markup end up as the input of the same
 * Utterance, whose result is converted into the linguistic utterance of a new bundle. Parameters
 * and lexicon live in the shared voice data and outlast the normalizer, while the chain is rebuilt
 * on each load that gets that far. Load must succeed before Run; a failed reload also blocks Run,
 * even if an earlier load had worked.
 */
#include "zovoru/kelvo/engine/text_normalizer/sorrin/text_normalizer.h"

#include <string>
#include <vector>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/phonology/lexicon/combined_lexicon.h"
#include "zovoru/kelvo/engine/phonology/lexicon/marisa_lexicon.h"
#include "zovoru/kelvo/engine/text_normalizer/core/markup_conversion.h"
#include "zovoru/kelvo/engine/text_normalizer/core/utterance_conversion.h"

namespace zovoru {
namespace kelvo {

namespace {

const char* const kSorrinModules[] = {"tokenize_and_classify_sorrin",
                                      "verbalize_sorrin", "pronounce"};

bool IsSorrinModule(const std::string& name) {
  for (const char* module : kSorrinModules) {
    if (name == module) return true;
  }
  return false;
}

}  // namespace

Sorrin::~Sorrin() {
  delete lexicon_adapter_;
  delete tts_;
}

// The chain object exists before the first check that can fail, so a non-null tts_ does not prove
// a usable chain. TextNormalizer relies on its own loaded_ flag for that.
bool Sorrin::Load(ProjectFile* project, FileResourceFactory* file_factory,
                  FileResourceFactory* second_factory, TreeMap* params,
                  Lexicon* lexicon) {
  delete tts_;
  tts_ = nullptr;
  delete lexicon_adapter_;
  lexicon_adapter_ = new LexiconAdapter(lexicon, params);
  tts_ = new TTSSystem(file_factory, second_factory, lexicon_adapter_);
  if (!project->Contains("modules")) {
    KELVO_LOG_ERROR("project must contain modules definition to run Sorrin");
    return false;
  }
  const char* value = project->GetValue("modules");
  std::string kept;
  std::string current;
  // The terminating zero counts as a separator, so the last name is handled like the others.
  // Doubled spaces give an empty name, which matches no module. For example, "other
  // verbalize_sorrin  pronounce" becomes "verbalize_sorrin pronounce".
  for (const char* c = value != nullptr ? value : "";; ++c) {
    if (*c == ' ' || *c == '\0') {
      if (IsSorrinModule(current)) {
        if (!kept.empty()) kept += " ";
        kept += current;
      }
      current.clear();
      if (*c == '\0') break;
    } else {
      current.push_back(*c);
    }
  }
  // Must come before the chain loads, since it is given this same project. The change stays in the
  // caller's project.
  project->SetValue("modules", kept);
  if (!tts_->Load(project)) return false;
  return params != nullptr && lexicon_adapter_->Init(*params);
}

bool Sorrin::Run(const markup::Sentence* kelvo_sentence,
                 const tts::Sentence* sentence, UtteranceData* data) {
  if (kelvo_sentence != nullptr && sentence != nullptr) {
    LOG(ERROR) << "Error: input_kelvo1 != NULL && input_tts != NULL";
    return false;
  }
  if (tts_ == nullptr) return false;
  Utterance utt;
  // With both sentences null the input would stay empty; TextNormalizer::Run turns that case away
  // first.
  if (kelvo_sentence == nullptr) {
    if (sentence != nullptr) utt.SetInput(*sentence);
  } else {
    ConvertMarkup(*kelvo_sentence, utt.uttp_.mutable_input());
  }
  if (!tts_->Run(&utt)) {
    LOG(ERROR) << "Error: !(tts_->Run(&utt))";
    return false;
  }
  if (!Convert(utt.uttp_, *tts_->phonology(), sorrin_prons_, false, true,
               data->linguistic_utterance)) {
    LOG(ERROR) << "Error: !(Convert(utt.uttp_, tts_->phonology(), "
                  "sorrin_prons_, false, true, synth_out->utt))";
    return false;
  }
  return true;
}

TextNormalizer::~TextNormalizer() { delete sorrin_; }

bool TextNormalizer::Load(ProjectFile* project, SharedVoiceData* shared,
                          FileResourceFactory* file_factory,
                          FileResourceFactory* second_factory) {
  // Cleared first so that any early return below leaves Run refusing, even with an older sorrin_
  // still in place.
  loaded_ = false;
  if (!project->HasDefinition("ActiveLexicon") ||
      !project->HasDefinition("DataParamsFile")) {
    return false;
  }
  // An existing parameter map is read into again, so other users of the shared data see the
  // result.
  if (shared->params == nullptr) shared->params = new TreeMap;
  {
    // A factory that gives nothing fails the load instead of the process.
    std::unique_ptr<tts::FileResource> file(
        file_factory != nullptr ? file_factory->NewFileResource() : nullptr);
    if (file == nullptr ||
        !project->OpenResource(file.get(), "DataParamsFile", false)) {
      KELVO_LOG_ERROR("Failed to load %s \"%s\" from project file",
                      "DataParamsFile",
                      project->GetPath("DataParamsFile").c_str());
      return false;
    }
    if (!shared->params->Read(file.get())) {
      KELVO_LOG_ERROR("Failed to load params");
      return false;
    }
  }
  // Must be set before LoadLexicon, which takes the "language" from params_.
  params_ = shared->params;
  if (shared->lexicon == nullptr) {
    // A raw pointer, because on success the file passes to the shared data and has to outlive this
    // call.
    tts::FileResource* file =
        second_factory != nullptr ? second_factory->NewFileResource() : nullptr;
    if (file == nullptr ||
        !project->OpenResource(file, "ActiveLexicon", false)) {
      delete file;
      KELVO_LOG_ERROR("Failed to open lexicon resource: %s",
                      project->GetPath("ActiveLexicon").c_str());
      return false;
    }
    // Kept open for the lexicon, which reads from it.
    shared->lexicon_file = file;
    if (!LoadLexicon(file)) {
      KELVO_LOG_ERROR("Failed to load lexicon");
      return false;
    }
    shared->lexicon = lexicon_;
  }
  // A lexicon that was already shared is taken as it is, without loading or filtering it again.
  lexicon_ = shared->lexicon;
  delete sorrin_;
  sorrin_ = new Sorrin;
  if (!sorrin_->Load(project, file_factory, second_factory, params_,
                     shared->lexicon)) {
    KELVO_LOG_ERROR("Failed to load Sorrin textnorm system.");
    return false;
  }
  loaded_ = true;
  return true;
}

// The filter applies when the lexicon is a combined one and "language" is a string; otherwise the
// lexicon is kept whole. The type check is what makes the static_cast valid.
bool TextNormalizer::LoadLexicon(tts::FileResource* file) {
  Lexicon* lexicon = kelvo::LoadLexicon(file);
  if (lexicon == nullptr) return false;
  if (lexicon->type() == COMBINED && params_ != nullptr &&
      params_->Contains("language")) {
    const Val* language = params_->Get("language");
    if (language->type == Val::STRING) {
      static_cast<CombinedLexicon*>(lexicon)->FilterByVariant(
          language->AsString(), nullptr);
    }
  }
  lexicon_ = lexicon;
  return true;
}

UtteranceData* TextNormalizer::Run(const markup::Sentence& sentence) {
  return Run(&sentence, nullptr);
}

UtteranceData* TextNormalizer::Run(const tts::Sentence& sentence) {
  return Run(nullptr, &sentence);
}

// Both public overloads meet here with one pointer set. The bundle is held by a unique_ptr until
// the end, so a failed run frees it and returns null.
UtteranceData* TextNormalizer::Run(const markup::Sentence* kelvo_sentence,
                                   const tts::Sentence* sentence) {
  if (kelvo_sentence == nullptr && sentence == nullptr) {
    KELVO_LOG_ERROR("No markup supplied!");
    return nullptr;
  }
  if (kelvo_sentence != nullptr && sentence != nullptr) {
    KELVO_LOG_ERROR("Can only accept one type of markup!");
    return nullptr;
  }
  if (!loaded_ || sorrin_ == nullptr) {
    KELVO_LOG_ERROR("Text normalizer is not loaded");
    return nullptr;
  }
  std::unique_ptr<UtteranceData> data(new UtteranceData);
  data->linguistic_utterance = new LinguisticUtterance;
  if (!sorrin_->Run(kelvo_sentence, sentence, data.get())) {
    KELVO_LOG_ERROR("Failed to run text normalizer.");
    return nullptr;
  }
  if (kelvo_sentence != nullptr) {
    for (const tts::LexiconProto::Entry& entry : kelvo_sentence->entry()) {
      data->request_lexicon.AddEntry(entry);
    }
  }
  // Comes after the last AddEntry so that the index covers the request's entries; it also runs
  // when there are none.
  data->request_lexicon.MakeSpellingIndex();
  // Presence decides, not content: an empty transform message still creates the object.
  if (kelvo_sentence != nullptr && kelvo_sentence->has_transform()) {
    data->morphing_transform =
        new ZovoruMorphingTransform(kelvo_sentence->transform());
  }
  return data.release();
}

}  // namespace kelvo
}  // namespace zovoru
