/*
 * Turns a protobuf message into a finite-state acceptor over bytes that takes the message's text
 * in its permitted field orders, with or without quotes. Serialize() drives a recursion: a
 * message's acceptor is joined from one piece per field, and a message-typed field builds its
 * nested acceptor the same way before it becomes part of a piece. Pieces are spliced in as copies,
 * and alternative spellings are tied together with epsilon arcs, which are removed once at the
 * end. The helpers rely on each piece having one final state and a start state that no arc enters.
 */
#include "zovoru/tts/engine/textnorm/utils/protobuf_serializer.h"

#include <google/protobuf/text_format.h>
#include <re2/re2.h>

#include <utility>

#include "zovoru/tts/engine/textnorm/utils/number_factorization.h"
#include "zovoru/tts/engine/textnorm/utils/proto_text.h"
// OpenFst after the engine's logging.
#include <fst/rmepsilon.h>

namespace zovoru {
namespace tts {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

namespace {

using Arc = fst::StdArc;
using Weight = Arc::Weight;

// These fields are matched by name through reflection, so their special handling applies in
// whichever message type has them, nested or not.
const char kFieldOrder[] = "field_order";
const char kPreserveOrder[] = "preserve_order";
const char kMorphosyntacticFeatures[] = "morphosyntactic_features";

// The non-digit text before a run of zeros, and the zeros, at the start of
// a factorized reading.
const RE2& LeadingZeros() {
  // For the text "00WShort:7" with its quotes, the first group is the opening quote and the second
  // is 00. The zeros of a number such as 10 don't match, because \D* cannot pass the 1.
  static const RE2* const pattern = new RE2(R"((\D*)(0+)\D+\d)");
  return *pattern;
}

// A piece with one state that is both start and final.
ProtobufSerializer::Fst EmptyPiece() {
  ProtobufSerializer::Fst piece;
  piece.SetStart(piece.AddState());
  piece.SetFinal(0, Weight::One());
  return piece;
}

// Without the cast, bytes from 0x80 up would become negative labels where char is signed, and
// OpenFst reserves negative labels.
int Label(char c) { return static_cast<unsigned char>(c); }

}  // namespace

ProtobufSerializer::ProtobufSerializer(const Message& message, Fst* fst,
                                       uint32 flags)
    : message_(message), fst_(fst), flags_(flags) {}

bool ProtobufSerializer::Serialize() {
  // Cleared before anything can fail, and filled only after success, so the caller gets an empty
  // FST and not a partial one.
  fst_->DeleteStates();
  too_large_ = false;
  Fst acceptor;
  if (!MessageAcceptor(message_, &acceptor)) {
    LOG(ERROR) << "The token text acceptor of a "
               << message_.GetDescriptor()->full_name() << " exceeds "
               << kMaxStates << " states: " << ToString();
    return false;
  }
  // No weight or state threshold is set, so nothing is pruned by cost. Connecting also drops
  // states that lie on no complete path. The size cap has been applied by now, to the larger graph
  // with epsilons.
  fst::RmEpsilon(&acceptor, /*connect=*/true, Weight::Zero(), fst::kNoStateId,
                 fst::kDelta);
  *fst_ = std::move(acceptor);
  return true;
}

std::string ProtobufSerializer::ToString() const {
  return SingleLineText(message_);
}

bool ProtobufSerializer::IsFactorizableField(const std::string& name) {
  static const char* const kNames[] = {
      "integer", "numerator",    "denominator",  "hours",           "minutes",
      "seconds", "milliseconds", "integer_part", "fractional_part", "exponent",
      "year",    "day",          "country_code", "number_part",     "extension",
      "name",    "number",       "post_code",    "po_box"};
  for (const char* known : kNames) {
    if (name == known) return true;
  }
  return false;
}

bool ProtobufSerializer::TooLarge(const Fst& fst) const {
  return fst.NumStates() > kMaxStates;
}

bool ProtobufSerializer::MessageAcceptor(const Message& message, Fst* out) {
  const Reflection* reflection = message.GetReflection();
  std::vector<const FieldDescriptor*> set_fields;
  // Lists only the fields that are set, and repeated fields only when they have elements, so each
  // one listed here yields some text.
  reflection->ListFields(message, &set_fields);

  std::vector<const FieldDescriptor*> fields;
  const FieldDescriptor* preserve_order = nullptr;
  const FieldDescriptor* field_order = nullptr;
  for (const FieldDescriptor* field : set_fields) {
    if (field->name() == kFieldOrder) {
      field_order = field;
      continue;
    }
    if (field->name() == kPreserveOrder) preserve_order = field;
    fields.push_back(field);
  }

  bool all_orders = true;
  // The type checks come before the reads because reflection aborts on a getter of the wrong type.
  // If one of them fails, or preserve_order is false, the fields stay free to take any order.
  if (preserve_order != nullptr && field_order != nullptr &&
      preserve_order->cpp_type() == FieldDescriptor::CPPTYPE_BOOL &&
      !preserve_order->is_repeated() &&
      reflection->GetBool(message, preserve_order) &&
      field_order->cpp_type() == FieldDescriptor::CPPTYPE_STRING &&
      field_order->is_repeated()) {
    all_orders = false;
    // The list now comes from the names alone: a name given twice is written twice, and a set
    // field that is not named is dropped at no cost.
    fields.clear();
    const int count = reflection->FieldSize(message, field_order);
    for (int i = 0; i < count; ++i) {
      const std::string name =
          reflection->GetRepeatedString(message, field_order, i);
      const FieldDescriptor* field =
          message.GetDescriptor()->FindFieldByName(name);
      if (field == nullptr) {
        LOG(ERROR) << "Couldn't find field " << name;
        continue;
      }
      if (field->name() == kFieldOrder) continue;  // never written
      fields.push_back(field);
    }
    // Appended by hand because clearing the list removed it; in the fixed order it comes last.
    fields.push_back(preserve_order);
  }

  std::vector<Fst> pieces(fields.size());
  std::vector<bool> skippable(fields.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    // Each piece is built once here, whatever the number of orders; the join only copies it.
    if (!FieldPiece(message, fields[i], &pieces[i])) return false;
    skippable[i] = fields[i]->name() == kMorphosyntacticFeatures;
  }
  int skippable_index = -1;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (skippable[i]) skippable_index = i;
  }
  return JoinPieces(pieces, skippable_index, all_orders, out);
}

bool ProtobufSerializer::JoinPieces(const std::vector<Fst>& pieces,
                                    int skippable, bool all_orders, Fst* out) {
  out->DeleteStates();
  const int n = pieces.size();
  if (n == 0) {
    *out = EmptyPiece();
    return true;
  }
  // Every order: one state per (set of fields written, anything written yet)
  // pair, so that each order is one path and no piece is built twice. In the
  // fixed order the set is the first k fields.
  if (all_orders && n > 20) {
    // Checked before the shifts below, since the tables grow as 2^n and a large n would overflow
    // the int.
    too_large_ = true;
    return false;
  }
  const int slots = all_orders ? (1 << n) : n + 1;
  const int full = all_orders ? (1 << n) - 1 : n;
  // States are created on first use, so a pair that no path reaches costs no state. The flag
  // records whether a space is due before the next field.
  std::vector<StateId> ids(2 * slots, fst::kNoStateId);
  auto state_of = [&](int slot, bool emitted) {
    StateId& id = ids[2 * slot + (emitted ? 1 : 0)];
    if (id == fst::kNoStateId) id = out->AddState();
    return id;
  };
  out->SetStart(state_of(0, false));
  // Adding a field always gives a larger slot number, so by the time a slot is visited all arcs
  // into it have been made.
  for (int slot = 0; slot < full; ++slot) {
    for (int emitted = 0; emitted < 2; ++emitted) {
      const StateId state = ids[2 * slot + emitted];
      if (state == fst::kNoStateId) continue;
      StateId after_space = fst::kNoStateId;
      for (int i = 0; i < n; ++i) {
        int next;
        if (all_orders) {
          if (slot & (1 << i)) continue;
          next = slot | (1 << i);
        } else {
          if (i != slot) continue;
          next = slot + 1;
        }
        // A repeated field without elements gives such a piece. It counts as written but leaves
        // the flag alone, so no stray space appears.
        const bool empty = pieces[i].NumStates() == 1 &&
                           pieces[i].NumArcs(pieces[i].Start()) == 0;
        if (empty) {
          out->AddArc(state, Arc(0, 0, Weight::One(), state_of(next, emitted)));
          continue;
        }
        StateId from = state;
        if (emitted) {
          // One space state serves all the fields that can follow this state.
          if (after_space == fst::kNoStateId) {
            after_space = out->AddState();
            out->AddArc(state, Arc(' ', ' ', Weight::One(), after_space));
          }
          from = after_space;
        }
        const StateId end = Splice(pieces[i], from, out);
        out->AddArc(end, Arc(0, 0, Weight::One(), state_of(next, true)));
        // The features may be left out when another field follows.
        if (i == skippable && next != full) {
          // With an integer and the features, skipping is offered at the start, where the integer
          // is still to come, so the integer alone costs 1. After the integer the features would
          // complete the set, so they must be written. The flag is kept because a skip writes no
          // text.
          out->AddArc(state, Arc(0, 0, Weight(1.0), state_of(next, emitted)));
        }
        // Tested after each copy, so a join with too many orders stops early instead of filling
        // memory.
        if (TooLarge(*out)) {
          too_large_ = true;
          return false;
        }
      }
    }
  }
  // At least one field has text here: set fields are never empty, and the fixed order ends with
  // preserve_order. So the full set is reached with the flag on.
  out->SetFinal(state_of(full, true), Weight::One());
  return true;
}

bool ProtobufSerializer::FieldPiece(const Message& message,
                                    const FieldDescriptor* field, Fst* piece) {
  *piece = EmptyPiece();
  // Takes back the final mark of the empty piece, so that only the end of the whole text is final,
  // as Splice() needs.
  piece->SetFinal(0, Weight::Zero());
  StateId end = 0;
  if (field->is_repeated()) {
    const int size = message.GetReflection()->FieldSize(message, field);
    for (int i = 0; i < size; ++i) {
      // The elements form one chain inside one piece, so the orderings cannot separate them or put
      // another field between them.
      if (i > 0) end = AddString(" ", end, false, piece);
      if (!ElementPiece(message, field, i, end, piece, &end)) return false;
    }
  } else if (!ElementPiece(message, field, -1, end, piece, &end)) {
    return false;
  }
  piece->SetFinal(end, Weight::One());
  return !TooLarge(*piece);
}

bool ProtobufSerializer::ElementPiece(const Message& message,
                                      const FieldDescriptor* field, int index,
                                      StateId state, Fst* piece, StateId* end) {
  const Reflection* reflection = message.GetReflection();
  if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
    // An index of -1 stands for a singular field, both here and in the text printer's call below.
    const Message& nested =
        index < 0 ? reflection->GetMessage(message, field)
                  : reflection->GetRepeatedMessage(message, field, index);
    Fst acceptor;
    if (!MessageAcceptor(nested, &acceptor)) return false;
    StateId s = AddString(field->name() + " { ", state, false, piece);
    s = Splice(acceptor, s, piece);
    *end = AddString(" }", s, false, piece);
    return !TooLarge(*piece);
  }
  std::string value;
  // Only string fields skip the printer and its escaping; bytes fields go through it like the
  // other types.
  if (field->type() == FieldDescriptor::TYPE_STRING) {
    value = "\"";
    value += index < 0 ? reflection->GetString(message, field)
                       : reflection->GetRepeatedString(message, field, index);
    value += "\"";
  } else {
    google::protobuf::TextFormat::Printer printer;
    printer.SetUseUtf8StringEscaping(true);
    printer.PrintFieldValueToString(message, field, index, &value);
  }
  const StateId s = AddString(field->name() + ": ", state, false, piece);
  StateId e = AddString(value, s, false, piece);
  // The readings branch off at s, after the name and colon, so they share that prefix with the
  // plain value.
  if (flags_ != 0 && IsFactorizableField(field->name())) {
    e = AddFactorizations(value, s, e, piece);
  }
  *end = e;
  return true;
}

ProtobufSerializer::StateId ProtobufSerializer::AddString(
    const std::string& text, StateId state, bool optional_quotes, Fst* fst) {
  StateId cur = state;
  for (size_t i = 0; i < text.size(); ++i) {
    const StateId next = fst->AddState();
    const int label = Label(text[i]);
    fst->AddArc(cur, Arc(label, label, Weight::One(), next));
    // This mode is for fragments of a quoted text, where the opening and closing quotes may fall
    // in different calls.
    if (optional_quotes && text[i] == '"' && (i == 0 || i + 1 == text.size())) {
      fst->AddArc(cur, Arc(0, 0, Weight::One(), next));
    }
    cur = next;
  }
  // A quoted text is also accepted without its outer quotes.
  if (!optional_quotes && text.size() >= 2 && text.front() == '"' &&
      text.back() == '"') {
    // For "3" with quotes, this adds a second path reading 3 alone from the same state and ties it
    // to the same end. For an empty quoted text the inner path has no arcs, and the epsilon arc
    // alone skips both quotes.
    const StateId inner_end =
        AddString(text.substr(1, text.size() - 2), state, false, fst);
    fst->AddArc(inner_end, Arc(0, 0, Weight::One(), cur));
  }
  return cur;
}

ProtobufSerializer::StateId ProtobufSerializer::AddFactorizations(
    const std::string& value, StateId start, StateId end, Fst* fst) const {
  std::vector<std::string> readings;
  // Without a factorization the plain value's end is returned, and the field keeps just its
  // ordinary spelling.
  if (!FactorizeNumber(NumberParts(value), &readings, flags_)) return end;
  StateId prev = end;
  for (const std::string& reading : readings) {
    re2::StringPiece input(reading);
    std::string before, zeros;
    StateId form_end;
    if (RE2::Consume(&input, LeadingZeros(), &before, &zeros)) {
      StateId c = start;
      if (!before.empty()) c = AddString(before, start, true, fst);
      const StateId z = AddString(zeros, c, true, fst);
      // The zeros are kept or dropped as a whole: 00WShort:7 and WShort:7 are accepted through
      // this arc, but 0WShort:7 is not.
      fst->AddArc(c, Arc(0, 0, Weight::One(), z));  // the zeros may go
      form_end =
          AddString(reading.substr(before.size() + zeros.size()), z, true, fst);
    } else {
      form_end = AddString(reading, start, false, fst);
    }
    // Chains the ends: with two readings, the value's end leads to the first reading's end and
    // that to the second's, which is returned. Every spelling thus reaches one common end.
    fst->AddArc(prev, Arc(0, 0, Weight::One(), form_end));
    prev = form_end;
  }
  return prev;
}

ProtobufSerializer::StateId ProtobufSerializer::Splice(const Fst& piece,
                                                       StateId from, Fst* fst) {
  std::vector<StateId> map(piece.NumStates(), fst::kNoStateId);
  const StateId start = piece.Start();
  // All states are mapped before any arc is copied, since an arc may lead to a state with a lower
  // or a higher number.
  for (StateId s = 0; s < piece.NumStates(); ++s) {
    map[s] = s == start ? from : fst->AddState();
  }
  // If the start is itself final, as in the acceptor of an empty message, the copy ends where it
  // began. The caller then adds " }" straight after " { ", which gives the two spaces.
  StateId final_state = from;
  for (StateId s = 0; s < piece.NumStates(); ++s) {
    for (fst::ArcIterator<Fst> arcs(piece, s); !arcs.Done(); arcs.Next()) {
      Arc arc = arcs.Value();
      arc.nextstate = map[arc.nextstate];
      fst->AddArc(map[s], arc);
    }
    // The final weight is not carried over, which loses nothing because pieces end with weight
    // One. Costs on arcs are copied, so skips in nested messages add up.
    if (piece.Final(s) != Weight::Zero()) final_state = map[s];
  }
  return final_state;
}

}  // namespace tts
}  // namespace zovoru
