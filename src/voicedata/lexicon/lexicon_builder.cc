#include "voicedata/lexicon/lexicon_builder.h"

#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/phonology/lexicon/combined_lexicon.h"
#include "zovoru/kelvo/engine/phonology/lexicon/marisa_lexicon.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"
#include "zovoru/tts/engine/phonology/lexicon/binary_lexicon.h"

namespace voicedata {
namespace {

using zovoru::tts::LexiconProto;
using zovoru::tts::LexiconProto_Entry;

std::string JoinWords(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += ' ';
    out += item;
  }
  return out;
}

std::string LegalVowelsText(const zovoru::tts::Phonology& phonology) {
  return JoinWords(phonology.legal_vowels());
}

}  // namespace

LexiconBuilder::LexiconBuilder(const zovoru::tts::Phonology* phonology)
    : phonology_(phonology) {
  used_ids_["sil"] = true;
}

bool LexiconBuilder::MakePronunciation(const FestlexEntry& entry,
                                       std::string* text,
                                       std::string* error) const {
  // Check the phones and find each syllable's vowel.
  struct Syllable {
    std::vector<std::string> onset, coda;
    std::string vowel;
    int stress = 0;
  };
  std::vector<Syllable> syllables;
  std::vector<std::string> pending;  // consonants of vowelless syllables
  for (const FestlexSyllable& source : entry.syllables) {
    Syllable syllable;
    bool has_vowel = false;
    for (const std::string& phone : source.phones) {
      if (!phonology_->IsPhoneme(phone)) {
        *error = "unknown phone \"" + phone + "\"";
        return false;
      }
      if (phonology_->IsVowel(phone)) {
        if (has_vowel) {
          *error = "syllable with two vowels";
          return false;
        }
        has_vowel = true;
        syllable.vowel = phone;
      } else if (has_vowel) {
        syllable.coda.push_back(phone);
      } else {
        syllable.onset.push_back(phone);
      }
    }
    if (!has_vowel) {
      // Joined to the onset of the next syllable (or the last coda).
      pending.insert(pending.end(), source.phones.begin(), source.phones.end());
      continue;
    }
    syllable.onset.insert(syllable.onset.begin(), pending.begin(),
                          pending.end());
    pending.clear();
    syllable.stress = source.stress;
    if (!phonology_->IsLegalStress(syllable.stress, syllable.vowel)) {
      // The reduced vowel never carries stress; other vowels must.
      if (phonology_->IsSchwa(syllable.vowel) &&
          phonology_->IsLegalStress(0, syllable.vowel)) {
        syllable.stress = 0;
      } else {
        *error = "vowel \"" + syllable.vowel + "\" cannot carry stress " +
                 std::to_string(source.stress);
        return false;
      }
    }
    syllables.push_back(syllable);
  }
  if (syllables.empty()) {
    // No vowel at all: the legalizing vowel after the first consonant.
    Syllable syllable;
    syllable.vowel = phonology_->legalizing_vowel();
    syllable.stress = 0;
    if (!phonology_->IsLegalStress(0, syllable.vowel)) {
      *error = "no vowel, and the legalizing vowel cannot be unstressed";
      return false;
    }
    syllable.onset.assign(pending.begin(), pending.begin() + 1);
    syllable.coda.assign(pending.begin() + 1, pending.end());
    pending.clear();
    syllables.push_back(syllable);
  }
  if (!pending.empty()) {
    std::vector<std::string>& coda = syllables.back().coda;
    coda.insert(coda.end(), pending.begin(), pending.end());
  }
  std::string out;
  for (const Syllable& syllable : syllables) {
    if (!out.empty()) out += " . ";
    std::vector<std::string> phones = syllable.onset;
    phones.push_back(syllable.vowel + std::to_string(syllable.stress));
    phones.insert(phones.end(), syllable.coda.begin(), syllable.coda.end());
    out += JoinWords(phones);
  }
  *text = out;
  return true;
}

void LexiconBuilder::AddEntries(const std::vector<FestlexEntry>& entries) {
  for (const FestlexEntry& entry : entries) {
    std::string text, error;
    if (!MakePronunciation(entry, &text, &error)) {
      problems_.push_back("line " + std::to_string(entry.line) + " (\"" +
                          entry.spelling + "\"): " + error);
      continue;
    }
    if (!phonology_->spelling_regex().FullMatch(entry.spelling)) {
      problems_.push_back("line " + std::to_string(entry.line) + " (\"" +
                          entry.spelling + "\"): illegal spelling");
      continue;
    }
    std::vector<size_t>& positions = by_spelling_[entry.spelling];
    bool known = false;
    for (size_t position : positions) {
      for (const std::string& p : words_[position].pronunciations) {
        if (p == text) known = true;
      }
    }
    if (known) continue;
    // The first pronunciation of a spelling takes the spelling as id.
    std::string id = entry.spelling;
    if (!positions.empty() || used_ids_.count(id) > 0) {
      id = entry.spelling + "_" + (entry.pos == "nil" ? "x" : entry.pos);
      for (int n = 2; used_ids_.count(id) > 0; ++n) {
        id = entry.spelling + "_" + std::to_string(n);
      }
    }
    used_ids_[id] = true;
    Word word;
    word.id = id;
    word.spelling = entry.spelling;
    word.pos = entry.pos;
    word.pronunciations.push_back(text);
    positions.push_back(words_.size());
    words_.push_back(word);
  }
}

LexiconProto LexiconBuilder::MakeProto() const {
  LexiconProto proto;
  proto.set_header("CombinedLexicon");
  proto.set_legal_vowels(LegalVowelsText(*phonology_));
  const std::string locale = phonology_->locale();
  const std::string language = phonology_->language();
  LexiconProto_Entry* sil = proto.add_w();
  sil->set_id("sil");
  auto* sil_pron = sil->add_p();
  sil_pron->set_id(locale + ".0");
  sil_pron->set_v("sil");
  sil->set_c("");
  sil->set_syn(LexiconProto_Entry::SILENCE);
  for (const Word& word : words_) {
    LexiconProto_Entry* entry = proto.add_w();
    entry->set_id(word.id);
    for (size_t i = 0; i < word.pronunciations.size(); ++i) {
      auto* p = entry->add_p();
      p->set_id(locale + "." + std::to_string(i));
      p->set_v(word.pronunciations[i]);
    }
    auto* s = entry->add_s();
    s->set_id(language + ".0");
    s->set_v(word.spelling);
    entry->set_c(word.pos == "nil" ? "" : "pos " + word.pos);
  }
  return proto;
}

bool WriteTextLexicon(const zovoru::tts::FlexibleLexicon& lexicon,
                      const std::string& path, std::string* error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    *error = "cannot write " + path;
    return false;
  }
  out << "header: \"CombinedLexicon\"\n";
  out << "legal_vowels: \"" << JoinWords(lexicon.legal_vowels()) << "\"\n";
  for (const auto& item : lexicon.words()) {
    out << item.second->ToString() << "\n";
  }
  out.close();
  if (!out) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

bool WriteBinaryLexicon(const zovoru::tts::Phonology& phonology,
                        const zovoru::tts::FlexibleLexicon& lexicon,
                        const std::string& path, std::string* error) {
  zovoru::tts::BinaryLexicon binary(&phonology);
  if (!binary.BuildFromLexicon(lexicon)) {
    *error = "the binary lexicon could not be compiled";
    return false;
  }
  std::unique_ptr<zovoru::tts::SimpleFileResource> file(
      zovoru::tts::SimpleFileResource::Create(path, 1));
  if (file == nullptr) {
    *error = "cannot write " + path;
    return false;
  }
  if (!binary.Save(file.get())) {
    *error = "cannot write the binary lexicon to " + path;
    return false;
  }
  return true;
}

bool WriteKelvoLexicon(const zovoru::tts::Phonology& phonology,
                       const zovoru::tts::LexiconProto& proto,
                       const std::string& path, std::string* error) {
  std::set<std::string> phones;
  for (const std::string& vowel : phonology.legal_vowels())
    phones.insert(vowel);
  for (const auto& def : phonology.definitions().phoneme_def()) {
    if (!def.vowel()) phones.insert(def.name());
  }
  phones.insert("sil");
  std::string params_text = "phone_defs.all_with_stress {";
  for (const std::string& phone : phones) params_text += " \"" + phone + "\"";
  params_text +=
      " } ; text_norm.all_explicit_wordids { \"text_norm.fixed_wordids\" } ; "
      "text_norm.fixed_wordids { \"sil\" } ;";
  zovoru::kelvo::TreeMap params;
  if (!zovoru::kelvo::TreeMap::StringToTreeMap(params_text, &params)) {
    *error = "internal error: Kelvo lexicon parameters do not parse";
    return false;
  }
  zovoru::kelvo::CombinedLexicon combined;
  combined.SetProto(proto);
  zovoru::kelvo::MarisaLexicon trie;
  std::map<std::string, uint32> word_ids;
  if (!trie.Build(params, combined, {}, &word_ids, false)) {
    *error = "the Kelvo lexicon could not be compiled";
    return false;
  }
  std::unique_ptr<zovoru::tts::SimpleFileResource> file(
      zovoru::tts::SimpleFileResource::Create(path, 1));
  if (file == nullptr) {
    *error = "cannot write " + path;
    return false;
  }
  if (!trie.Save(file.get())) {
    *error = "cannot write the Kelvo lexicon to " + path;
    return false;
  }
  return true;
}

bool CopyFile(const std::string& from, const std::string& to,
              std::string* error) {
  std::ifstream in(from, std::ios::binary);
  if (!in) {
    *error = "cannot read " + from;
    return false;
  }
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out << in.rdbuf();
  out.close();
  if (!out) {
    *error = "cannot write " + to;
    return false;
  }
  return true;
}

}  // namespace voicedata
