// Helpers of the schema tests: records built by full type name from their
// text form, and byte strings written as hexadecimal.
#ifndef SCHEMA_TESTS_RECORD_TEST_UTIL_H_
#define SCHEMA_TESTS_RECORD_TEST_UTIL_H_

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "google/protobuf/descriptor.h"
#include "google/protobuf/message.h"
#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"

namespace schema_tests {

inline const google::protobuf::Descriptor* FindType(const std::string& type) {
  return google::protobuf::DescriptorPool::generated_pool()
      ->FindMessageTypeByName(type);
}

// A new, empty record of the generated class of `type`; null when the type
// is not linked.
inline std::unique_ptr<google::protobuf::Message> NewRecord(
    const std::string& type) {
  const google::protobuf::Descriptor* descriptor = FindType(type);
  if (descriptor == nullptr) return nullptr;
  return std::unique_ptr<google::protobuf::Message>(
      google::protobuf::MessageFactory::generated_factory()
          ->GetPrototype(descriptor)
          ->New());
}

// Parses `text` into `message`, allowing missing required fields.
inline bool ParseTextPartial(const std::string& text,
                             google::protobuf::Message* message) {
  google::protobuf::TextFormat::Parser parser;
  parser.AllowPartialMessage(true);
  return parser.ParseFromString(text, message);
}

// "0a 01" style: two hex digits per byte, separated by blanks.
inline std::string Hex(const std::string& bytes) {
  std::string out;
  char buffer[4];
  for (unsigned char c : bytes) {
    std::snprintf(buffer, sizeof(buffer), "%02X", c);
    if (!out.empty()) out += ' ';
    out += buffer;
  }
  return out;
}

inline std::string Unhex(const std::string& hex) {
  std::istringstream in(hex);
  std::string out;
  std::string byte;
  while (in >> byte) out += static_cast<char>(std::stoi(byte, nullptr, 16));
  return out;
}

}  // namespace schema_tests

#endif  // SCHEMA_TESTS_RECORD_TEST_UTIL_H_
