#include "zovoru/tts/engine/utterance/kelvo2_utterance_converter.h"

#include <string>

#include "base/logging.h"
#include "google/protobuf/io/tokenizer.h"
#include "google/protobuf/repeated_ptr_field.h"
#include "google/protobuf/text_format.h"
#include "zovoru/kelvo2/arch/token.pb.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/tts/engine/base/message_copy.h"
#include "zovoru/tts/engine/phonology/base/phonology_defs.pb.h"
#include "zovoru/tts/engine/utterance/diagnostics_wrapper.pb.h"
#include "zovoru/tts/engine/utterance/linguistic_structure_helper.h"
#include "zovoru/tts/engine/utterance/specification_helper.h"

namespace proto2 = google::protobuf;

namespace zovoru {
namespace tts {
namespace {

// The two syntax analyzer lists whose field names differ between the
// schemas: Kelvo2 `mirvane_analyzer_features` is the pipeline's
// `pendrell_analyzer_features`, Kelvo2 `teskel_analyzer_features` the
// pipeline's `vokam_analyzer_features`. They are left out of the text-form
// copy of a token or word and copied by hand into the item parsed from it.

// The strings of `from` added to `to`, each into room the list already has
// (owned by the list before it is set).
void AppendStrings(const proto2::RepeatedPtrField<std::string>& from,
                   proto2::RepeatedPtrField<std::string>* to) {
  to->Reserve(to->size() + from.size());
  for (const std::string& text : from) *to->Add() = text;
}

void ClearAnalyzerLists(kelvo::Syntax* syntax) {
  syntax->clear_mirvane_analyzer_features();
  syntax->clear_teskel_analyzer_features();
}

void ClearAnalyzerLists(Syntax* syntax) {
  syntax->clear_pendrell_analyzer_features();
  syntax->clear_vokam_analyzer_features();
}

void CopyAnalyzerLists(const kelvo::Syntax& from, Syntax* to) {
  AppendStrings(from.mirvane_analyzer_features(),
                to->mutable_pendrell_analyzer_features());
  AppendStrings(from.teskel_analyzer_features(),
                to->mutable_vokam_analyzer_features());
}

void CopyAnalyzerLists(const Syntax& from, kelvo::Syntax* to) {
  AppendStrings(from.pendrell_analyzer_features(),
                to->mutable_mirvane_analyzer_features());
  AppendStrings(from.vokam_analyzer_features(),
                to->mutable_teskel_analyzer_features());
}

// Items without syntax have no lists to leave out.
template <typename Item>
void TakeAnalyzerLists(Item*) {}
template <typename Source, typename Target>
void GiveAnalyzerLists(const Source&, Target*) {}

// Tokens and words: out of the copy before printing, into the target after
// parsing, from the source. The target has `syntax` exactly when the copy
// had it.
template <typename ItemWithSyntax>
void ClearSyntaxLists(ItemWithSyntax* item) {
  if (item->has_syntax()) ClearAnalyzerLists(item->mutable_syntax());
}
template <typename Source, typename Target>
void CopySyntaxLists(const Source& source, Target* target) {
  if (source.has_syntax() && target->has_syntax()) {
    CopyAnalyzerLists(source.syntax(), target->mutable_syntax());
  }
}
void TakeAnalyzerLists(kelvo::Token* item) { ClearSyntaxLists(item); }
void TakeAnalyzerLists(kelvo::Word* item) { ClearSyntaxLists(item); }
void TakeAnalyzerLists(Token* item) { ClearSyntaxLists(item); }
void TakeAnalyzerLists(Word* item) { ClearSyntaxLists(item); }
void GiveAnalyzerLists(const kelvo::Token& source, Token* target) {
  CopySyntaxLists(source, target);
}
void GiveAnalyzerLists(const kelvo::Word& source, Word* target) {
  CopySyntaxLists(source, target);
}
void GiveAnalyzerLists(const Token& source, kelvo::Token* target) {
  CopySyntaxLists(source, target);
}
void GiveAnalyzerLists(const Word& source, kelvo::Word* target) {
  CopySyntaxLists(source, target);
}

// Cleanups: prepare the copy of an item for printing; false refuses it.

bool CleanupKelvo2Token(kelvo::Token* token) {
  ENSURE_EQ(token->homograph_size(), 0);
  if (token->has_semiotic_class()) {
    LOG(ERROR) << "Error: token->has_semiotic_class()";
    return false;
  }
  return true;
}

template <typename Item>
bool NoCleanup(Item*) {
  return true;
}

// Stress and tone are moved by hand: plain numbers in Kelvo2, enumerations
// in the pipeline.
template <typename SyllableType>
bool CleanupSyllable(SyllableType* syllable) {
  syllable->clear_stress();
  syllable->clear_tone();
  return true;
}

bool CleanupKelvo2Phoneme(kelvo::Phoneme* phoneme) {
  phoneme->clear_stats();
  return true;
}

bool CleanupPhoneme(Phoneme* phoneme) {
  phoneme->clear_aligner_stats();
  return true;
}

// Logs the parse errors of an item's text form as the parser itself would
// and drops its warnings. The only warning the parser gives here names a
// deprecated field; the records carry those fields like every other one,
// so copying one is no news to report on every utterance.
class ItemErrorCollector : public proto2::io::ErrorCollector {
 public:
  explicit ItemErrorCollector(const proto2::Message& target)
      : type_name_(target.GetTypeName()) {}

  void AddError(int line, proto2::io::ColumnNumber column,
                const std::string& message) override {
    // Written from inside the parse's allocation log: what the logger
    // keeps is its own.
    AllocationLog::Paused paused;
    LOG(ERROR) << "Error parsing text-format " << type_name_ << ": " << line + 1
               << ":" << column + 1 << ": " << message;
  }
  void AddWarning(int /*line*/, proto2::io::ColumnNumber /*column*/,
                  const std::string& /*message*/) override {}

 private:
  const std::string type_name_;
};

// The text parser's lookups of extensions and types build tables of the
// whole process the first time: made outside the parse's allocation log,
// never refused halfway, and so are the tables of a type found (an
// extension's), which the parse then makes a message of.
class LogPausingFinder : public proto2::TextFormat::Finder {
 public:
  const proto2::FieldDescriptor* FindExtension(
      proto2::Message* message, const std::string& name) const override {
    LoadRefusalsSuspended suspended;
    AllocationLog::Paused paused;
    return Linked(Finder::FindExtension(message, name));
  }
  const proto2::FieldDescriptor* FindExtensionByNumber(
      const proto2::Descriptor* descriptor, int number) const override {
    LoadRefusalsSuspended suspended;
    AllocationLog::Paused paused;
    return Linked(Finder::FindExtensionByNumber(descriptor, number));
  }
  const proto2::Descriptor* FindAnyType(
      const proto2::Message& message, const std::string& prefix,
      const std::string& name) const override {
    LoadRefusalsSuspended suspended;
    AllocationLog::Paused paused;
    const proto2::Descriptor* type = Finder::FindAnyType(message, prefix, name);
    if (type != nullptr) LinkFieldTypes(type);
    return type;
  }

 private:
  static const proto2::FieldDescriptor* Linked(
      const proto2::FieldDescriptor* extension) {
    if (extension != nullptr && extension->message_type() != nullptr) {
      LinkFieldTypes(extension->message_type());
    }
    return extension;
  }
};

// Parses a text-form item into `target`, replacing its content. Required
// fields may be missing; unknown field and value names fail.
bool ParseItemInto(const std::string& item_as_text, proto2::Message* target) {
  ItemErrorCollector errors(*target);
  LogPausingFinder finder;
  proto2::TextFormat::Parser parser;
  parser.AllowPartialMessage(true);
  parser.RecordErrorsTo(&errors);
  parser.SetFinder(&finder);
  ENSURE(parser.ParseFromString(item_as_text, target));
  return true;
}

// ParseItemInto inside an allocation log (FillOwningEachPart): the
// library's parser adds each element of a list before the list has room
// for it, and an allocation that fails there leaves the element owned by
// nothing; one that fails frees all the parse made and leaves `target` as
// it was. The parser reads the types of the item's fields through the
// library's tables, and asks its factory for the types it makes: built
// before the log (LinkFieldTypes, by FillOwningEachPart).
template <typename Target>
bool ParseItem(const std::string& item_as_text, Target* target) {
  bool parsed = false;
  FillOwningEachPart(target, [&](Target* into) {
    parsed = ParseItemInto(item_as_text, into);
  });
  return parsed;
}

// One item into the pipeline record; `target` was appended with its
// `own_index` set.
template <typename Source, typename Target, typename Cleanup>
bool ConvertFromKelvo2(const Source& source, Cleanup cleanup, Target* target) {
  Source copy;
  CopyOwningEachPart(source, &copy);
  ENSURE(cleanup(&copy));
  copy.clear_parent();
  copy.clear_first_daughter();
  copy.clear_last_daughter();
  const int32 own_index = target->links().own_index();
  TakeAnalyzerLists(&copy);
  // The printer reads the item's types through the library's tables,
  // built the first time they are asked for: whole, before it.
  LinkFieldTypes(copy);
  std::string item_as_text;
  ENSURE(proto2::TextFormat::PrintToString(copy, &item_as_text));
  if (!ParseItem(item_as_text, target)) return false;
  GiveAnalyzerLists(source, target);
  Links* links = target->mutable_links();
  if (source.has_parent()) links->set_parent(source.parent());
  if (source.has_first_daughter()) {
    links->set_first_child(source.first_daughter());
  }
  if (source.has_last_daughter()) links->set_last_child(source.last_daughter());
  links->set_own_index(own_index);
  return true;
}

// One item into the Kelvo2 record.
template <typename Source, typename Target, typename Cleanup>
bool ConvertToKelvo2(const Source& source, Cleanup cleanup, Target* target) {
  Source copy;
  CopyOwningEachPart(source, &copy);
  ENSURE(cleanup(&copy));
  copy.clear_links();
  TakeAnalyzerLists(&copy);
  // The printer reads the item's types through the library's tables,
  // built the first time they are asked for: whole, before it.
  LinkFieldTypes(copy);
  std::string item_as_text;
  ENSURE(proto2::TextFormat::PrintToString(copy, &item_as_text));
  if (!ParseItem(item_as_text, target)) return false;
  GiveAnalyzerLists(source, target);
  const Links& links = source.links();
  if (links.has_parent()) target->set_parent(links.parent());
  if (links.has_first_child()) target->set_first_daughter(links.first_child());
  if (links.has_last_child()) target->set_last_daughter(links.last_child());
  return true;
}

bool ConvertStressAndToneFromKelvo2(const kelvo::Syllable& syllable,
                                    Syllable* target) {
  if (syllable.has_stress()) {
    if (!Stress_IsValid(syllable.stress())) {
      LOG(ERROR) << "Unknown stress value encountered while converting "
                 << "to new utterance: " << syllable.DebugString();
      return false;
    }
    target->set_stress(static_cast<Stress>(syllable.stress()));
  }
  if (syllable.has_tone()) {
    if (!Tone_IsValid(syllable.tone())) {
      LOG(ERROR) << "Unknown tone value encountered while converting "
                 << "to new utterance: " << syllable.DebugString();
      return false;
    }
    target->set_tone(static_cast<Tone>(syllable.tone()));
  }
  return true;
}

bool ConvertStressAndToneToKelvo2(const Syllable& syllable,
                                  kelvo::Syllable* target) {
  if (syllable.has_stress()) {
    if (!Stress_IsValid(syllable.stress())) {
      LOG(ERROR) << "Unknown stress value encountered while converting "
                 << "to Kelvo2 utterance: " << syllable.DebugString();
      return false;
    }
    target->set_stress(syllable.stress());
  }
  if (syllable.has_tone()) {
    if (!Tone_IsValid(syllable.tone())) {
      LOG(ERROR) << "Unknown tone value encountered while converting "
                 << "to Kelvo2 utterance: " << syllable.DebugString();
      return false;
    }
    target->set_tone(syllable.tone());
  }
  return true;
}

void CopyStatsFromKelvo2(const kelvo::PhoneStats& stats,
                         Phoneme::AlignerStatistics* target) {
  if (stats.has_abszdur()) target->set_abs_z_duration(stats.abszdur());
  if (stats.has_zscore()) target->set_z_score(stats.zscore());
  if (stats.has_phon_score()) target->set_phone_score(stats.phon_score());
  if (stats.has_cut()) target->set_cut_time(stats.cut());
  if (stats.has_score()) target->set_score(stats.score());
}

void CopyStatsToKelvo2(const Phoneme::AlignerStatistics& stats,
                       kelvo::PhoneStats* target) {
  if (stats.has_abs_z_duration()) target->set_abszdur(stats.abs_z_duration());
  if (stats.has_z_score()) target->set_zscore(stats.z_score());
  if (stats.has_phone_score()) target->set_phon_score(stats.phone_score());
  if (stats.has_cut_time()) target->set_cut(stats.cut_time());
  if (stats.has_score()) target->set_score(stats.score());
}

void CopySpecificationFromKelvo2(const kelvo::Specification& spec,
                                 Specification* target) {
  if (spec.has_name()) target->set_name(spec.name());
  if (spec.has_model_name()) target->set_model_name(spec.model_name());
  if (spec.has_supra_segmental_model_name()) {
    target->set_supra_segmental_model_name(spec.supra_segmental_model_name());
  }
  if (spec.durations_size() > 0) {
    *target->mutable_durations() = spec.durations();
  }
  if (spec.has_f()) {
    CopyOwningEachPart(spec.f(), target->mutable_feature_data());
  }
  if (spec.has_start()) {
    target->mutable_voice_building()->mutable_timing()->set_start_seconds(
        spec.start());
  }
  if (spec.has_mid()) {
    target->mutable_voice_building()->mutable_timing()->set_mid_seconds(
        spec.mid());
  }
  if (spec.has_end()) {
    target->mutable_voice_building()->mutable_timing()->set_end_seconds(
        spec.end());
  }
  Links* links = target->mutable_links();
  if (spec.has_parent()) links->set_parent(spec.parent());
  if (spec.has_first_daughter()) links->set_first_child(spec.first_daughter());
  if (spec.has_last_daughter()) links->set_last_child(spec.last_daughter());
}

void CopySpecificationToKelvo2(const Specification& spec,
                               kelvo::Specification* target) {
  if (spec.has_name()) target->set_name(spec.name());
  if (spec.has_model_name()) target->set_model_name(spec.model_name());
  if (spec.has_supra_segmental_model_name()) {
    target->set_supra_segmental_model_name(spec.supra_segmental_model_name());
  }
  if (spec.durations_size() > 0) {
    *target->mutable_durations() = spec.durations();
  }
  if (spec.has_feature_data()) {
    CopyOwningEachPart(spec.feature_data(), target->mutable_f());
  }
  const TimingInfo& timing = spec.voice_building().timing();
  if (timing.has_start_seconds()) target->set_start(timing.start_seconds());
  if (timing.has_mid_seconds()) target->set_mid(timing.mid_seconds());
  if (timing.has_end_seconds()) target->set_end(timing.end_seconds());
  const Links& links = spec.links();
  if (links.has_parent()) target->set_parent(links.parent());
  if (links.has_first_child()) target->set_first_daughter(links.first_child());
  if (links.has_last_child()) target->set_last_daughter(links.last_child());
}

// Whether the utterance holds the data record of a synthesis-target type;
// other types count as present, so that the synthesis-target view refuses
// them.
bool HasSpecificationData(const Utterance& utterance,
                          Specification::Type type) {
  switch (type) {
    case Specification::UNIT_SELECTION:
      return utterance.has_unit_selection_data();
    case Specification::PARAMETRIC_SYNTHESIS:
      return utterance.has_parametric_synthesis_data();
    case Specification::SUPRASEGMENTAL_SYLLABLE:
      return utterance.has_suprasegmental_syllable_data();
    default:
      return true;
  }
}

}  // namespace

bool ConvertFromKelvo2Utterance(const kelvo::UtteranceP& source,
                                Utterance* target,
                                Specification::Type specification_type) {
  target->Clear();
  if (source.has_id()) target->set_id(static_cast<uint64>(source.id()));
  if (source.has_filename()) target->set_filename(source.filename());
  if (source.has_speaker_name()) {
    target->mutable_voice_params()->set_speaker(source.speaker_name());
  }
  CopyOwningEachPart(source.input(), target->mutable_sentence());

  LinguisticStructureHelper helper(target);
  for (const kelvo::Token& token : source.tokens()) {
    if (!ConvertFromKelvo2<kelvo::Token, Token>(
            token, CleanupKelvo2Token, helper.AppendTokenWithoutLinks())) {
      LOG(ERROR) << "Error: !((ConvertFromKelvo2<kelvo::Token, Token>( "
                    "token, CleanupKelvo2Token, "
                    "helper.AppendTokenWithoutLinks())))";
      return false;
    }
  }
  for (const kelvo::Word& word : source.words()) {
    if (!ConvertFromKelvo2<kelvo::Word, Word>(
            word, NoCleanup<kelvo::Word>, helper.AppendWordWithoutLinks())) {
      LOG(ERROR) << "Error: !((ConvertFromKelvo2<kelvo::Word, Word>( word, "
                    "NoCleanup<kelvo::Word>, "
                    "helper.AppendWordWithoutLinks())))";
      return false;
    }
  }
  for (const kelvo::Syllable& syllable : source.syllables()) {
    Syllable* target_syllable = helper.AppendSyllableWithoutLinks();
    if (!ConvertFromKelvo2<kelvo::Syllable, Syllable>(
            syllable, CleanupSyllable<kelvo::Syllable>, target_syllable)) {
      LOG(ERROR) << "Error: !((ConvertFromKelvo2<kelvo::Syllable, Syllable>( "
                    "syllable, CleanupSyllable<kelvo::Syllable>, "
                    "target_syllable)))";
      return false;
    }
    if (!ConvertStressAndToneFromKelvo2(syllable, target_syllable)) {
      LOG(ERROR) << "Error: !(ConvertStressAndToneFromKelvo2(syllable, "
                    "target_syllable))";
      return false;
    }
  }
  for (const kelvo::Phoneme& phoneme : source.phonemes()) {
    Phoneme* target_phoneme = helper.AppendPhonemeWithoutLinks();
    if (!ConvertFromKelvo2<kelvo::Phoneme, Phoneme>(
            phoneme, CleanupKelvo2Phoneme, target_phoneme)) {
      LOG(ERROR) << "Error: !((ConvertFromKelvo2<kelvo::Phoneme, Phoneme>( "
                    "phoneme, CleanupKelvo2Phoneme, target_phoneme)))";
      return false;
    }
    if (phoneme.has_stats()) {
      CopyStatsFromKelvo2(phoneme.stats(),
                          target_phoneme->mutable_aligner_stats());
    }
  }

  if (specification_type != Specification::NONE &&
      source.specifications_size() > 0) {
    SpecificationHelper specs(target, specification_type);
    for (const kelvo::Specification& spec : source.specifications()) {
      CopySpecificationFromKelvo2(spec, specs.Add());
    }
  }

  if (helper.Empty()) target->clear_linguistic();

  if (source.HasExtension(DiagnosticsWrapper::id)) {
    CopyOwningEachPart(
        source.GetExtension(DiagnosticsWrapper::id).diagnostics(),
        target->mutable_diagnostics());
  }
  if (source.has_external_utterance_vectors()) {
    CopyOwningEachPart(source.external_utterance_vectors(),
                       target->mutable_external_utterance_vectors());
  }
  return true;
}

bool ConvertToKelvo2Utterance(const Utterance& source,
                              kelvo::UtteranceP* target,
                              Specification::Type specification_type) {
  target->Clear();
  if (source.has_id()) target->set_id(static_cast<int64>(source.id()));
  if (source.has_filename()) target->set_filename(source.filename());
  if (source.voice_params().has_speaker()) {
    target->set_speaker_name(source.voice_params().speaker());
  }
  CopyOwningEachPart(source.sentence(), target->mutable_input());

  const LinguisticStructure& linguistic = source.linguistic();
  // Each list's room first: an item is added (owned by the list) before it
  // is filled, in room already taken.
  target->mutable_tokens()->Reserve(linguistic.tokens_size());
  target->mutable_words()->Reserve(linguistic.words_size());
  target->mutable_syllables()->Reserve(linguistic.syllables_size());
  target->mutable_phonemes()->Reserve(linguistic.phonemes_size());
  for (const Token& token : linguistic.tokens()) {
    if (!ConvertToKelvo2<Token, kelvo::Token>(token, NoCleanup<Token>,
                                              target->add_tokens())) {
      LOG(ERROR) << "Error: !((ConvertToKelvo2<Token, kelvo::Token>( token, "
                    "NoCleanup<Token>, target->add_tokens())))";
      return false;
    }
  }
  for (const Word& word : linguistic.words()) {
    if (!ConvertToKelvo2<Word, kelvo::Word>(word, NoCleanup<Word>,
                                            target->add_words())) {
      LOG(ERROR) << "Error: !((ConvertToKelvo2<Word, kelvo::Word>( word, "
                    "NoCleanup<Word>, target->add_words())))";
      return false;
    }
  }
  for (const Syllable& syllable : linguistic.syllables()) {
    kelvo::Syllable* target_syllable = target->add_syllables();
    if (!ConvertToKelvo2<Syllable, kelvo::Syllable>(
            syllable, CleanupSyllable<Syllable>, target_syllable)) {
      LOG(ERROR) << "Error: !((ConvertToKelvo2<Syllable, kelvo::Syllable>( "
                    "syllable, CleanupSyllable<Syllable>, target_syllable)))";
      return false;
    }
    if (!ConvertStressAndToneToKelvo2(syllable, target_syllable)) {
      LOG(ERROR) << "Error: !(ConvertStressAndToneToKelvo2(syllable, "
                    "target_syllable))";
      return false;
    }
  }
  for (const Phoneme& phoneme : linguistic.phonemes()) {
    kelvo::Phoneme* target_phoneme = target->add_phonemes();
    if (!ConvertToKelvo2<Phoneme, kelvo::Phoneme>(phoneme, CleanupPhoneme,
                                                  target_phoneme)) {
      LOG(ERROR) << "Error: !((ConvertToKelvo2<Phoneme, kelvo::Phoneme>( "
                    "phoneme, CleanupPhoneme, target_phoneme)))";
      return false;
    }
    if (phoneme.has_aligner_stats()) {
      CopyStatsToKelvo2(phoneme.aligner_stats(),
                        target_phoneme->mutable_stats());
    }
  }

  if (source.has_diagnostics()) {
    CopyOwningEachPart(source.diagnostics(),
                       target->MutableExtension(DiagnosticsWrapper::id)
                           ->mutable_diagnostics());
  }
  if (source.has_external_utterance_vectors()) {
    CopyOwningEachPart(source.external_utterance_vectors(),
                       target->mutable_external_utterance_vectors());
  }

  if (specification_type == Specification::NONE ||
      !HasSpecificationData(source, specification_type)) {
    return true;
  }
  const SpecificationHelper specs(source, specification_type);
  // The list's room first, as for the items above.
  target->mutable_specifications()->Reserve(target->specifications_size() +
                                            specs.num_specs());
  for (int i = 0; i < specs.num_specs(); ++i) {
    CopySpecificationToKelvo2(specs.Get(i), target->add_specifications());
  }
  return true;
}

std::unique_ptr<Utterance> ConvertFromKelvo2UtteranceOrDie(
    const kelvo::UtteranceP& source, Specification::Type specification_type) {
  std::unique_ptr<Utterance> target(new Utterance);
  CHECK(ConvertFromKelvo2Utterance(source, target.get(), specification_type));
  return target;
}

std::unique_ptr<kelvo::UtteranceP> ConvertToKelvo2UtteranceOrDie(
    const Utterance& source, Specification::Type specification_type) {
  std::unique_ptr<kelvo::UtteranceP> target(new kelvo::UtteranceP);
  CHECK(ConvertToKelvo2Utterance(source, target.get(), specification_type));
  return target;
}

}  // namespace tts
}  // namespace zovoru
