#include "zovoru/tts/engine/phonology/universal/phoneme_mapping.h"

#include "base/logging.h"

namespace zovoru {
namespace tts {

void ConvertMappingProtoToMap(const TtsToIpaMapping& table,
                              std::map<std::string, std::string>* map) {
  if (map == nullptr) {
    LOG(ERROR) << "Invalid output map!";
    return;
  }
  for (const auto& pair : table.phonemes()) {
    (*map)[pair.tts_phoneme()] = pair.ipa_phoneme();
  }
}

void ConvertMapToMappingProto(const std::map<std::string, std::string>& map,
                              TtsToIpaMapping* table) {
  if (table == nullptr) {
    LOG(ERROR) << "Invalid output proto!";
    return;
  }
  table->mutable_phonemes()->Reserve(table->phonemes_size() +
                                     static_cast<int>(map.size()));
  for (const auto& entry : map) {
    TtsToIpaMapping::PhonemePair* pair = table->add_phonemes();
    pair->set_tts_phoneme(entry.first);
    pair->set_ipa_phoneme(entry.second);
  }
}

bool ConvertPhonemeStream(const std::map<std::string, std::string>& map,
                          Utterance* utterance) {
  LinguisticStructure* linguistic = utterance->mutable_linguistic();
  for (Phoneme& phoneme : *linguistic->mutable_phonemes()) {
    if (phoneme.name() == "sil") continue;
    auto it = map.find(phoneme.name());
    if (it == map.end()) {
      LOG(ERROR) << "Failed to lookup target phoneme for source phoneme \""
                 << phoneme.name() << "\"!";
      return false;
    }
    phoneme.set_name(it->second);
  }
  return true;
}

}  // namespace tts
}  // namespace zovoru
