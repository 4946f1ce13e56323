// The token text format, as grammar input.
//
// A message is written as its set fields separated by single spaces: a
// message field as its name, " { ", the nested message and " }" (an empty
// nested message gives "name {  }"), any other field as its name, ": " and
// its value. A string value stands between double quotes, unescaped; other
// values are written as the protobuf text printer writes them. A repeated
// field gives one field text per element, kept together. "field_order" is
// never written.
//
// ProtobufSerializer does not write one string: it fills an acceptor over
// bytes with every variant the grammars may meet: the fields in any order
// (or in the order of `field_order` when `preserve_order` is true), string
// values with or without their quotes, `morphosyntactic_features` left out
// at a cost of 1 when another field follows it, and, for number fields when
// factorization styles are given, the factorized readings of the number.
//
//   fst::StdVectorFst acceptor;
//   ProtobufSerializer serializer(token, &acceptor, /*flags=*/0);
//   if (!serializer.Serialize()) ...;  // too large: ERROR record written
//
// Each nested message's acceptor is built once and copied wherever the
// orderings need it; an acceptor that would pass kMaxStates states is
// refused.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_UTILS_PROTOBUF_SERIALIZER_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_UTILS_PROTOBUF_SERIALIZER_H_

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <string>
#include <vector>

#include "base/integral_types.h"
#include "base/logging.h"
// OpenFst after the engine's logging.
#include <fst/vector-fst.h>

namespace zovoru {
namespace tts {

class ProtobufSerializer {
 public:
  using Fst = fst::StdVectorFst;
  using StateId = fst::StdArc::StateId;

  // The largest acceptor (states, before epsilon removal) built for one
  // message.
  static constexpr StateId kMaxStates = 200000;

  // `message` and `fst` are not owned and must outlive the serializer.
  // `flags` are number styles (number_factorization.h); 0 means no
  // factorized readings.
  ProtobufSerializer(const google::protobuf::Message& message, Fst* fst,
                     uint32 flags);

  // Replaces the FST by the message's acceptor (epsilon-free, one final
  // state). False, with an ERROR record and an empty FST, when the acceptor
  // passes kMaxStates.
  bool Serialize();

  // The message in the text format on one line.
  std::string ToString() const;

  // Whether a field of this name gets factorized readings.
  static bool IsFactorizableField(const std::string& name);

 private:
  // The acceptor of `message` into *out (start 0, one final state). False
  // when it passes the cap.
  bool MessageAcceptor(const google::protobuf::Message& message, Fst* out);
  // The text of one field (every element of a repeated field when index is
  // -1 and the field is repeated).
  bool FieldPiece(const google::protobuf::Message& message,
                  const google::protobuf::FieldDescriptor* field, Fst* piece);
  bool ElementPiece(const google::protobuf::Message& message,
                    const google::protobuf::FieldDescriptor* field, int index,
                    StateId state, Fst* piece, StateId* end);
  // Joins pieces into *out: in every order (all_orders) or in the given order.
  bool JoinPieces(const std::vector<Fst>& pieces, int skippable,
                  bool all_orders, Fst* out);

  // Adds the text's path from `state`; returns its end.
  static StateId AddString(const std::string& text, StateId state,
                           bool optional_quotes, Fst* fst);
  StateId AddFactorizations(const std::string& value, StateId start,
                            StateId end, Fst* fst) const;
  // Copies `piece` into `fst`, its start merged into `from`; returns the copy
  // of its final state.
  static StateId Splice(const Fst& piece, StateId from, Fst* fst);
  bool TooLarge(const Fst& fst) const;

  const google::protobuf::Message& message_;
  Fst* fst_;  // not owned
  const uint32 flags_;
  bool too_large_ = false;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_UTILS_PROTOBUF_SERIALIZER_H_
