// The message form of the linguistic utterance: a flat, index-linked copy of
// its six level streams. Every item becomes an `Item` record holding its
// features as `Val` records (sorted by name, so the output is deterministic)
// and its links as positions in the neighbouring levels (-1 for none).
//
// Values that cannot be written (void and unset values, empty lists,
// integers beyond 32 bits) make the conversion fail with a logged message.
// A nested feature set without features is written as a name-only `Val`,
// which reads back as an empty feature set. Failures are logged and
// reported as false; nothing is rolled back.
#ifndef ZOVORU_KELVO_ENGINE_LING_ARCH_LINGUISTIC_UTTERANCE_PROTO_H_
#define ZOVORU_KELVO_ENGINE_LING_ARCH_LINGUISTIC_UTTERANCE_PROTO_H_

#include <string>

#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"
#include "zovoru/kelvo/public/linguistic_utterance.pb.h"

namespace zovoru {
namespace kelvo {

// Clears the record and writes the utterance's name, run-time id and six
// level streams into it.
bool ToProto(const LinguisticUtterance& utterance, ling_utt::Utterance* proto);
// Clears the utterance and rebuilds its levels, name and run-time id from
// the record. Stream records of other names are refused; link positions
// outside their level read as no link; daughter ranges that run backwards
// are refused.
bool FromProto(const ling_utt::Utterance& proto,
               LinguisticUtterance* utterance);

// Appends one `Val` per feature of the map.
bool TreeMapToProto(const TreeMap& features, ling_utt::TreeMap* proto);
// Stores every `Val` of the record into the map.
bool TreeMapFromProto(const ling_utt::TreeMap& proto, TreeMap* features);

// Writes one named value.
bool ValToProto(ling_utt::Val* proto, const std::string& name,
                const Val& value);
// Reads one `Val` record and stores the value in the map under its name;
// returns the stored value, or null when the record cannot be read.
Val* ValFromProto(const ling_utt::Val& proto, TreeMap* features);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_LING_ARCH_LINGUISTIC_UTTERANCE_PROTO_H_
