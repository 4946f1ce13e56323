// Table-driven checks of message wire forms, shared by the schema tests.
#ifndef SCHEMA_TESTS_WIRE_FORM_TESTUTIL_H_
#define SCHEMA_TESTS_WIRE_FORM_TESTUTIL_H_

#include <initializer_list>
#include <memory>
#include <string>

#include "google/protobuf/descriptor.h"
#include "google/protobuf/message.h"
#include "google/protobuf/text_format.h"
#include "google/protobuf/util/message_differencer.h"
#include "gtest/gtest.h"

namespace schema_tests {

inline std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

// The tag byte followed by the ten-byte varint of -1.
inline std::string MinusOne(int tag) {
  return Bytes(
      {tag, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01});
}

inline std::string Hex(const std::string& s) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

// A new empty record of the generated type with the given full name, or null.
inline std::unique_ptr<google::protobuf::Message> NewMessage(
    const std::string& type) {
  const google::protobuf::Descriptor* d =
      google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(
          type);
  if (d == nullptr) return nullptr;
  return std::unique_ptr<google::protobuf::Message>(
      google::protobuf::MessageFactory::generated_factory()
          ->GetPrototype(d)
          ->New());
}

// A record in text form and its wire form.
struct GoldenCase {
  const char* type;
  const char* text;
  std::string wire;
};

// The text parses to a record that serializes to `wire`, and `wire` parses
// back to the same record. Required fields are not checked here.
inline void ExpectGolden(const GoldenCase& c) {
  SCOPED_TRACE(std::string(c.type) + " { " + c.text + " }");
  std::unique_ptr<google::protobuf::Message> from_text = NewMessage(c.type);
  ASSERT_NE(from_text, nullptr);
  google::protobuf::TextFormat::Parser parser;
  parser.AllowPartialMessage(true);
  ASSERT_TRUE(parser.ParseFromString(c.text, from_text.get()));
  std::string wire;
  ASSERT_TRUE(from_text->SerializePartialToString(&wire));
  EXPECT_EQ(Hex(wire), Hex(c.wire));

  std::unique_ptr<google::protobuf::Message> from_wire = NewMessage(c.type);
  ASSERT_TRUE(from_wire->ParsePartialFromString(c.wire));
  EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(*from_wire,
                                                                 *from_text))
      << from_wire->DebugString();
}

// Wire input that is written back differently (another encoding, another
// order) or that holds values the schema does not declare. `unset_field`,
// when not empty, names a top-level field that must stay unset.
struct ReadBackCase {
  const char* type;
  std::string input;
  const char* unset_field;
  std::string output;
};

inline void ExpectReadBack(const ReadBackCase& c) {
  SCOPED_TRACE(std::string(c.type) + " <- " + Hex(c.input));
  std::unique_ptr<google::protobuf::Message> m = NewMessage(c.type);
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->ParsePartialFromString(c.input));
  if (*c.unset_field != '\0') {
    const google::protobuf::FieldDescriptor* f =
        m->GetDescriptor()->FindFieldByName(c.unset_field);
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(m->GetReflection()->HasField(*m, f));
  }
  std::string out;
  ASSERT_TRUE(m->SerializePartialToString(&out));
  EXPECT_EQ(Hex(out), Hex(c.output));
}

// Wire input that fails a parse of the named type.
inline void ExpectParseFails(const char* type, const std::string& input) {
  SCOPED_TRACE(std::string(type) + " <- " + Hex(input));
  std::unique_ptr<google::protobuf::Message> m = NewMessage(type);
  ASSERT_NE(m, nullptr);
  EXPECT_FALSE(m->ParseFromString(input));
}

}  // namespace schema_tests

#endif  // SCHEMA_TESTS_WIRE_FORM_TESTUTIL_H_
