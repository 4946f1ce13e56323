// Renaming of an utterance's phonemes from the voice's phone set into
// another one (for example IPA) through a map built from the phonology's
// `tts_to_ipa` table. The silence phoneme "sil" is never renamed.
#ifndef ZOVORU_TTS_ENGINE_PHONOLOGY_UNIVERSAL_PHONEME_MAPPING_H_
#define ZOVORU_TTS_ENGINE_PHONOLOGY_UNIVERSAL_PHONEME_MAPPING_H_

#include <map>
#include <string>

#include "zovoru/tts/engine/phonology/universal/tts_to_ipa_mapping.pb.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"

namespace zovoru {
namespace tts {

// Adds the table's pairs to the map (not cleared first; for a repeated
// source phoneme the last pair wins). ERROR "Invalid output map!" for null.
void ConvertMappingProtoToMap(const TtsToIpaMapping& table,
                              std::map<std::string, std::string>* map);

// Appends the map's entries in ascending key order to the table. ERROR
// "Invalid output proto!" for null.
void ConvertMapToMappingProto(const std::map<std::string, std::string>& map,
                              TtsToIpaMapping* table);

// Renames every phoneme of the utterance's linguistic structure (created
// when absent) but "sil" through the map. False at the first phoneme the map
// lacks, after an ERROR record; the phonemes before it keep their new names.
bool ConvertPhonemeStream(const std::map<std::string, std::string>& map,
                          Utterance* utterance);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PHONOLOGY_UNIVERSAL_PHONEME_MAPPING_H_
