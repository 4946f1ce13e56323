/*
 * Builds one pronunciation record per word, lets up to two grammar rules rewrite the records, and
 * turns the result into syllables, phonemes and merged words. Init prepares the grammar rules;
 * Apply then runs lexicon lookup, the parser rule, ResolveComponents, the postlexical rule and
 * FillUtterance, in that order. Records and words are paired by index, so their counts must stay
 * equal until FillUtterance removes merged words from its own copy. An entry with an empty id
 * stands for a lexicon miss in the later steps. Word ids, variants and syntax are set in the
 * utterance itself before the fill, so they stay changed when Apply returns false.
 */
#include "zovoru/tts/engine/textnorm/pronounce/pronounce_grm.h"

#include <algorithm>

#include "base/logging.h"
#include "zovoru/portable/fst/best_path.h"
#include "zovoru/portable/grm/grm_utils.h"
#include "zovoru/tts/engine/textnorm/base/diagnostics_log.h"
#include "zovoru/tts/engine/textnorm/utils/protobuf_parser.h"
#include "zovoru/tts/engine/textnorm/utils/protobuf_serializer.h"
#include "zovoru/tts/engine/utterance/linguistic_structure_helper.h"
// OpenFst after the engine's logging.
#include <fst/shortest-path.h>

namespace zovoru {
namespace tts {

namespace {

const char kParserRule[] = "PARSER_MARKUP";
const char kPostlexicalRule[] = "POSTLEXICAL_MARKUP";

// OpenFst names the matcher in the type string of a look-ahead FST, so a substring test is enough.
// A plain type such as "vector" does not match, and such a rule is used as it is.
bool IsLookAhead(const fst::Fst<fst::StdArc>& rule) {
  return rule.Type().find("ilabel_lookahead") != std::string::npos;
}

// The single-line text form of a record, for the traces.
std::string RecordText(const google::protobuf::Message& message) {
  return TextnormAlgorithm::DebugString(message);
}

}  // namespace

bool PronounceGrm::Init(const Phonology* phonology, const Lexicon* lexicon,
                        const PronunciationGenerator* generator,
                        const GrmManager* grm_manager, bool lexical_precedence,
                        const MultiLexicon* cross_lingual_lexicons) {
  Pronounce::Init(phonology, lexicon, generator, cross_lingual_lexicons);
  // Put before numeric pronunciation ids in ResolveComponent: language "en" and region "US" give
  // "en-US.", so "1" becomes "en-US.1". Without a phonology the prefix is empty and the number
  // stands alone.
  pronunciation_id_prefix_ =
      phonology != nullptr
          ? phonology->language() + "-" + phonology->region() + "."
          : "";
  lexical_precedence_ = lexical_precedence;
  // Drops what an earlier Init expanded, so that a non-null private manager below means that this
  // call expanded a rule.
  private_manager_.reset();
  set_grm_manager(grm_manager);
  if (!ExpandLookAheadRule(grm_manager, kParserRule) ||
      !ExpandLookAheadRule(grm_manager, kPostlexicalRule)) {
    return false;
  }
  // The algorithm reads one manager only. Once it switches to the private one, a rule left behind
  // in the shared manager would no longer be found, so both rules must be there first. grm_manager
  // is not null here, since ExpandLookAheadRule creates the private manager only after reading a
  // rule from it.
  if (private_manager_ != nullptr) {
    // Rules that needed no expansion are copied beside the expanded ones.
    for (const char* rule : {kParserRule, kPostlexicalRule}) {
      const fst::Fst<Arc>* shared = grm_manager->GetFst(rule);
      if (shared != nullptr && private_manager_->GetFst(rule) == nullptr) {
        // In OpenFst a safe copy may be used in another thread independently of the FST it was
        // made from, which matters because the shared manager has other users.
        private_manager_->SetFst(rule, shared->Copy(/*safe=*/true));
      }
    }
    set_grm_manager(private_manager_.get());
  }
  return true;
}

bool PronounceGrm::ExpandLookAheadRule(const GrmManager* grm_manager,
                                       const std::string& rule) {
  // No grammar, no such rule, or a rule in plain form all count as success: there is nothing to
  // expand. Only a look-ahead rule that cannot be expanded makes Init fail.
  if (grm_manager == nullptr) return true;
  const fst::Fst<Arc>* shared = grm_manager->GetFst(rule);
  if (shared == nullptr || !IsLookAhead(*shared)) return true;
  const fst::Fst<Arc>* expanded =
      nlp_fst::grm_utils::ExpandLookAheadFst(*shared);
  if (expanded == nullptr) {
    LOG(ERROR) << "Failed to expand FST - its type is not known.";
    return false;
  }
  // The shared manager stays as its other users see it.
  if (private_manager_ == nullptr) private_manager_.reset(new GrmManager);
  private_manager_->SetFst(rule, expanded);
  return true;
}

bool PronounceGrm::RewriteMessage(const std::string& rule,
                                  const google::protobuf::Message& input,
                                  google::protobuf::Message* output,
                                  TextnormDiagnostics* diagnostics) const {
  if (!IsInitialized()) {
    LOG(ERROR) << "Grammar failed because of bad Fst";
    return false;
  }
  // The message becomes an FST, the rule is applied to it, and the best path of the result is
  // parsed back into a message. Each stage can fail, and `output` is not touched until the last
  // one has succeeded.
  fst::StdVectorFst serialized;
  ProtobufSerializer serializer(input, &serialized, /*flags=*/0);
  if (!serializer.Serialize()) return false;
  fst::StdVectorFst rewritten;
  if (!RewriteFst(rule, GrmCore::kLookAheadOptional, &serialized, &rewritten,
                  diagnostics)) {
    return false;
  }
  fst::StdVectorFst best;
  std::string error;
  if (!nlp_fst::BestPath(rewritten, &best, &error)) {
    LOG(ERROR) << "Rule " << rule << " failed: " << error << ".";
    return false;
  }
  // An FST without a start state has no path at all: the rule accepted nothing, which is a plain
  // false without an ERROR record.
  if (best.Start() == fst::kNoStateId) return false;
  // Parsing goes into a fresh message of the same type, so a parse that stops halfway leaves no
  // partial fields in `output`. The swap at the end also needs both messages to have one type.
  std::unique_ptr<google::protobuf::Message> parsed(output->New());
  ProtobufParser parser(&best);
  if (!parser.ParseMessage(parsed.get())) return false;
  // The parsed message moves into `output`, uncopied.
  output->GetReflection()->Swap(output, parsed.get());
  return true;
}

// Used for ids that a component names. It looks in two places only, the user lexicon first so that
// the text's markup overrides the voice; the cross-lingual lexicons are not asked.
bool PronounceGrm::GetLexiconWord(const Utterance& utterance,
                                  const std::string& id,
                                  LexicalWord* entry) const {
  if (GetUserLexiconWord(utterance, id, entry)) return true;
  return lexicon_ != nullptr && lexicon_->GetWord(id, entry);
}

// The entry is filled in both cases; the result only tells where it came from. ResolveComponent
// uses it to decide whether the word gets a new id.
bool PronounceGrm::GenerateOrSilence(const std::string& spelling,
                                     LexicalWord* entry) const {
  if (pronunciation_generator_ != nullptr &&
      pronunciation_generator_->Generate(spelling, "", entry)) {
    return true;
  }
  GetSilenceEntry(entry);
  return false;
}

bool PronounceGrm::Apply(Utterance* utterance, bool diagnostics_enabled) const {
  TextnormDiagnostics* diagnostics =
      GetTextnormDiagnostics(utterance, diagnostics_enabled);
  LinguisticStructure* linguistic = utterance->mutable_linguistic();
  // Phonemes already present mean that the utterance has been pronounced. Going on would append a
  // second set under the same words.
  if (linguistic->phonemes_size() > 0) return true;

  const int num_words = linguistic->words_size();
  PronUtterance records;
  // One slot per word, at the word's index. A slot keeps its empty entry unless a lexicon has the
  // word.
  std::vector<LexicalWord> entries(num_words, NewEntry());
  for (int i = 0; i < num_words; ++i) {
    Word* word = linguistic->mutable_words(i);
    PronWord_Component* component = records.add_word()->add_component();
    LexicalWord entry = NewEntry();
    // The qualified call runs the base lexicon chain without virtual dispatch. The fallback is off
    // because the generator must wait: the parser rule may still split the word or supply
    // phonemes, and ResolveComponent generates only for what is left.
    if (Pronounce::PopulateEntry(utterance, word, &entry, diagnostics,
                                 /*use_fallback=*/false)) {
      ChooseVariant(entry, word);
      entries[i] = entry;
      // Such a word is identified by its spelling. The suffix keeps it apart from a standard
      // lexicon word with that id: spelling "read" becomes "read_exl" when the lexicon has "read",
      // else it stays "read".
      if (word->type() == Word::EXL || !word->has_id()) {
        std::string id = word->spelling();
        if (lexicon_ != nullptr && lexicon_->HasWord(id)) id += "_exl";
        word->set_id(id);
      }
      component->set_id(word->id());
      if (entry.syntax() != LexiconProto::Entry::UNSPECIFIED) {
        word->set_lexical_syntax(
            static_cast<LexiconProto::Entry::Syntax>(entry.syntax()));
      }
    } else if (word->id() == "sil" || word->spelling() == "sil") {
      word->set_lexical_syntax(LexiconProto::Entry::SILENCE);
      component->set_id("sil_exl");
    } else {
      word->set_lexical_syntax(LexiconProto::Entry::UNSPECIFIED);
      // With no entry, the spelling serves as the id that the grammar sees. If it comes back
      // unchanged and differs from the word's id, ResolveComponent looks it up as a lexicon id
      // before generating.
      component->set_id(word->spelling());
    }
  }

  if (IsInitialized() && HasRule(kParserRule)) {
    // With lexical precedence the rule sees one word at a time, and only those without an entry,
    // so it cannot alter a lexicon pronunciation. Otherwise it gets the whole utterance as one
    // message and may rewrite any word.
    if (lexical_precedence_) {
      for (int i = 0; i < num_words; ++i) {
        if (!entries[i].id().empty()) {
          if (diagnostics != nullptr) {
            DiagnosticsLog(name(), diagnostics)
                .Append("Keeping pronunciation in word [")
                .Append(RecordText(records.word(i)))
                .Append(
                    "] as found in lexicon and "
                    "unaffected from parsing grammar.");
          }
          continue;
        }
        PronWord result;
        // A rejected word keeps its record as built above, and is resolved from that.
        if (RewriteMessage(kParserRule, records.word(i), &result,
                           diagnostics)) {
          *records.mutable_word(i) = result;
        }
      }
    } else {
      for (int i = 0; i < num_words; ++i) {
        if (entries[i].id().empty() && records.word(i).component_size() > 0) {
          records.mutable_word(i)->mutable_component(0)->set_rule("LEXICON");
        }
      }
      PronUtterance result;
      if (RewriteMessage(kParserRule, records, &result, diagnostics)) {
        records = result;
      } else if (diagnostics != nullptr) {
        DiagnosticsLog(name(), diagnostics)
            .Append("Keeping pronunciation in utterance [")
            .Append(RecordText(records))
            .Append(
                "] as found in lexicon and unaffected"
                "by the parse grammar.");
      }
    }
    // The later steps match record i with word i. A record added or dropped by the rule would put
    // pronunciations under the wrong words, so Apply stops here.
    if (records.word_size() != num_words) {
      LOG(ERROR) << "Parse grammar outputs a different number of words than "
                    "the utterance";
      return false;
    }
  }

  ResolveComponents(utterance, entries, &records, diagnostics);

  // Runs after resolving because it works on phonemes. If the rule fails, the resolved records are
  // used as they are; a changed number of words is caught at the start of FillUtterance.
  if (IsInitialized() && HasRule(kPostlexicalRule)) {
    PronUtterance result;
    if (RewriteMessage(kPostlexicalRule, records, &result, diagnostics)) {
      records = result;
    }
  }
  return FillUtterance(utterance, records);
}

bool PronounceGrm::ResolveComponents(Utterance* utterance,
                                     const std::vector<LexicalWord>& entries,
                                     PronUtterance* records,
                                     TextnormDiagnostics* diagnostics) const {
  LinguisticStructure* linguistic = utterance->mutable_linguistic();
  const int num_words =
      std::min(records->word_size(), linguistic->words_size());
  for (int i = 0; i < num_words; ++i) {
    PronWord* record = records->mutable_word(i);
    Word* word = linguistic->mutable_words(i);
    // The conditional yields a temporary, whose life the const reference extends to the end of
    // this pass of the loop.
    const LexicalWord& entry =
        i < static_cast<int>(entries.size()) ? entries[i] : NewEntry();
    // ResolveComponent may shrink the record to one component and set c to 0. The size is read
    // again on each pass, so the loop then ends instead of walking over components that are gone.
    for (int c = 0; c < record->component_size(); ++c) {
      const bool ok =
          ResolveComponent(entry, utterance, word, record, &c, diagnostics);
      // Holds when the last of several components was resolved without the generator. The word no
      // longer matches a single lexicon entry, so its id becomes its spelling, with "_grm" added
      // when the lexicon already has that id.
      if (ok && c > 0 && c == record->component_size() - 1) {
        std::string id = word->spelling();
        if (lexicon_ != nullptr && lexicon_->HasWord(id)) id += "_grm";
        word->set_id(id);
      }
      PronWord_Component* component = record->mutable_component(c);
      // Ids and the "LEXICON" tag have served their purpose once phonemes are set. The postlexical
      // rule and FillUtterance see the phonemes and the remaining rule tags, such as "LEFT" and
      // "RIGHT".
      component->clear_id();
      if (component->rule() == "LEXICON") component->clear_rule();
    }
  }
  return true;
}

bool PronounceGrm::ResolveComponent(const LexicalWord& entry,
                                    Utterance* utterance, Word* word,
                                    PronWord* record, int* index,
                                    TextnormDiagnostics* diagnostics) const {
  PronWord_Component* component = record->mutable_component(*index);
  // Phonemes given by the parser rule win over the lexicon and the generator.
  if (component->has_phonemes()) return true;
  const auto trace = [&](const std::string& phonemes, const char* how) {
    if (diagnostics == nullptr) return;
    DiagnosticsLog(name(), diagnostics)
        .Append("Setting phonemes [")
        .Append(phonemes)
        .Append("] in component [")
        .Append(RecordText(*record))
        .Append(how);
  };
  const bool single = record->component_size() == 1;
  bool generate = false;
  // The grammar left the word whole and under its own id, so the entry that Apply found is used
  // without another lookup.
  if (single && !entry.id().empty() && component->id() == word->id()) {
    // A variant the entry lacks falls back to its first pronunciation
    // rather than leaving the word without phonemes.
    const LexicalPronunciation* pronunciation =
        FindPronunciation(entry, word->variant());
    if (pronunciation == nullptr) {
      pronunciation = FindPronunciation(entry, "default");
    }
    const std::string phonemes =
        pronunciation != nullptr ? pronunciation->ToString() : "";
    component->set_phonemes(phonemes);
    trace(phonemes, "] via lexicon entry.");
    return true;
  }
  // An equal id gets here when the entry is empty or the record has several components. The
  // generator then reads the word's spelling.
  if (component->id() == word->id()) {
    generate = true;
  } else {
    std::string word_id = component->id();
    std::string pronunciation_id = "default";
    // An id may name a pronunciation after a bar. With the prefix "en-US.", "read|1" means word
    // "read" and pronunciation "en-US.1", while "read|noun" keeps "noun" because only ids that
    // start with a digit get the prefix. Without a bar it is "default".
    const size_t bar = word_id.find('|');
    if (bar != std::string::npos) {
      pronunciation_id = word_id.substr(bar + 1);
      word_id = word_id.substr(0, bar);
      if (!pronunciation_id.empty() && pronunciation_id[0] >= '0' &&
          pronunciation_id[0] <= '9') {
        pronunciation_id = pronunciation_id_prefix_ + pronunciation_id;
      }
    }
    LexicalWord found = NewEntry();
    if (GetLexiconWord(*utterance, word_id, &found)) {
      // A single component stands for the whole word, so the word takes over its id and variant.
      // One part among several must not rename the word.
      if (single) {
        word->set_id(word_id);
        word->set_variant(pronunciation_id);
      }
      // The exact pronunciation id is preferred; an id that the entry lacks falls back to the
      // entry's first pronunciation.
      const LexicalPronunciation* pronunciation =
          found.HasPronunciation(pronunciation_id)
              ? &found.pronunciations().at(pronunciation_id)
              : FindPronunciation(found, "default");
      const std::string phonemes =
          pronunciation != nullptr ? pronunciation->ToString() : "";
      component->set_phonemes(phonemes);
      trace(phonemes, "] via user lexicon.");
      return true;
    }
    // One unknown part spoils the split: the generator reads the spelling of the whole word, so
    // its result beside the other parts would say them twice. All components give way to a single
    // new one, and `component` is set again because clearing ends the use of the old pointer.
    if (!single) {
      record->clear_component();
      component = record->add_component();
      *index = 0;
    }
    generate = true;
  }
  if (!generate) return false;
  LexicalWord generated = NewEntry();
  // The id changes only when the generator succeeded; a word that falls to silence keeps the id it
  // had.
  if (GenerateOrSilence(word->spelling(), &generated)) {
    std::string id = word->spelling();
    if (lexicon_ != nullptr && lexicon_->HasWord(id)) id += "_exl";
    word->set_id(id);
  }
  const LexicalPronunciation* pronunciation =
      FindPronunciation(generated, "default");
  const std::string phonemes =
      pronunciation != nullptr ? pronunciation->ToString() : "";
  component->set_phonemes(phonemes);
  trace(phonemes, "] via g2p.");
  // False here means "not from a lexicon", not failure: the phonemes are set. It keeps
  // ResolveComponents from giving the word a "_grm" id.
  return false;
}

bool PronounceGrm::FillUtterance(Utterance* utterance,
                                 const PronUtterance& records) const {
  if (utterance->linguistic().words_size() != records.word_size()) {
    LOG(ERROR) << "Inconsistent number of words before filling the utterance";
    return false;
  }
  // Filled into a copy, committed only when every record was written.
  Utterance filled = *utterance;
  LinguisticStructureHelper helper(&filled);
  LinguisticStructure* linguistic = helper.mutable_structure();
  LexicalWord silence = NewEntry();
  GetSilenceEntry(&silence);
  // Each merged word shifts the later ones down by one. If word 1 of three is merged, record 2
  // belongs to the word now at index 1, which is 2 - 1.
  int removed = 0;
  for (int i = 0; i < records.word_size(); ++i) {
    const int w = i - removed;
    const PronWord& record = records.word(i);
    // Apply gives each record one component, so an empty record can only come from a grammar rule.
    // It is refused here because the code below reads component(0).
    if (record.component_size() == 0) {
      LOG(ERROR) << "Pronunciation record of word " << linguistic->words(w).id()
                 << " has no component";
      return false;
    }
    // The components' pronunciations, joined in order.
    LexicalPronunciation pronunciation(phonology_ != nullptr
                                           ? phonology_->shared_legal_vowels()
                                           : LegalVowelsPtr());
    bool has_phonemes = false;
    for (const PronWord_Component& component : record.component()) {
      // An empty component adds nothing. Only when no component has phonemes does the word go on
      // to the merge rules below.
      if (component.phonemes().empty()) continue;
      LexicalPronunciation part(pronunciation.shared_legal_vowels());
      if (!part.FromString(component.phonemes())) {
        LOG(ERROR) << "Could not parse pronunciation " << component.phonemes()
                   << " for wordid " << linguistic->words(w).id();
        return false;
      }
      for (int s = 0; s < part.num_syllables(); ++s) {
        pronunciation.add_syllable(part.syllable(s));
      }
      has_phonemes = true;
    }
    if (has_phonemes) {
      AddSyllablesAndPhonemes(&filled, pronunciation,
                              linguistic->mutable_words(w));
      continue;
    }
    const std::string& rule = record.component(0).rule();
    // Read again for each record, since RemoveWord shortens the list.
    const int num_words = linguistic->words_size();
    const auto joined_id = [this](const std::string& id) {
      return lexicon_ != nullptr && lexicon_->HasWord(id) ? id + "_grm" : id;
    };
    // The left word already has its syllables from an earlier pass, so only id and spelling are
    // joined: "going" and "to" give id "goingto" (or "goingto_grm" when the lexicon has that id)
    // and spelling "going to". A pause never takes a word, and neither does the start of the
    // utterance.
    if (w > 0 && linguistic->words(w - 1).id() != "sil" && rule == "LEFT") {
      Word* left = linguistic->mutable_words(w - 1);
      const Word& word = linguistic->words(w);
      left->set_id(joined_id(left->id() + word.id()));
      // The spelling must be joined before RemoveWord, after which `word` no longer refers to this
      // word.
      left->set_spelling(left->spelling() + " " + word.spelling());
    } else if (w + 1 < num_words && linguistic->words(w + 1).id() != "sil" &&
               rule == "RIGHT") {
      // The right word gets its syllables on the next pass: after the removal it sits at index w,
      // which is what i - removed then gives. Its own record supplies the phonemes, while id and
      // spelling now begin with those of the merged word.
      Word* right = linguistic->mutable_words(w + 1);
      const Word& word = linguistic->words(w);
      right->set_id(joined_id(word.id() + right->id()));
      right->set_spelling(word.spelling() + " " + right->spelling());
    } else {
      // A word that no neighbour takes keeps its place, as silence.
      const LexicalPronunciation* pause = FindPronunciation(silence, "default");
      AddSyllablesAndPhonemes(
          &filled, pause != nullptr ? *pause : LexicalPronunciation(),
          linguistic->mutable_words(w));
      continue;
    }
    // Returning here, as on the errors above, drops the copy and leaves the caller's utterance as
    // it was before the fill.
    if (!helper.RemoveWord(w)) return false;
    ++removed;
  }
  utterance->Swap(&filled);
  return true;
}

}  // namespace tts
}  // namespace zovoru
