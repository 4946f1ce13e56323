/*
 * Turns protobuf messages into text: whole messages through the library's text printer, script
 * lines through two layouts assembled by hand. ScriptLineToText writes the braces and indents
 * itself and has a single-line printer fill each innermost row, with tokens and words first copied
 * into reduced messages. ScriptLineTokenSummary uses no printer and joins token names and word ids
 * directly. No state is kept between calls. An unknown enum number, a missing schema field or a
 * line feed in a token name ends the process through CHECK, as the functions have no error return.
 */
#include "zovoru/tts/engine/base/proto_io.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/text_format.h>

#include <vector>

#include "base/logging.h"
#include "strings/join.h"
#include "strings/stringpiece.h"
#include "strings/strip.h"
#include "strings/util.h"

namespace zovoru {
namespace tts {
namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;
using google::protobuf::TextFormat;

void SetUpPrinter(bool single_line, bool short_repeated_primitives,
                  TextFormat::Printer* printer) {
  printer->SetSingleLineMode(single_line);
  printer->SetUseShortRepeatedPrimitives(short_repeated_primitives);
  // Without this the printer writes each byte of a non-ASCII character as an octal escape: é would
  // come out as \303\251.
  printer->SetUseUtf8StringEscaping(true);
}

// Fields are found by their schema name at run time. Renaming one in the schema still compiles,
// but the lookup is then fatal until the literal passed here is changed too.
const FieldDescriptor* FindField(const Message& message,
                                 const std::string& field_name) {
  return CHECK_NOTNULL(message.GetDescriptor()->FindFieldByName(field_name));
}

// The message on one line without the blanks around it.
std::string OneLine(const TextFormat::Printer& printer,
                    const Message& message) {
  std::string text;
  printer.PrintToString(message, &text);
  // Single-line mode leaves a space after the last field. With it gone, the " }" added by the
  // caller gives exactly one space before the brace.
  StripWhiteSpace(&text);
  return text;
}

Token ReducedToken(const Token& token) {
  Token reduced;
  // Presence is tested because a setter marks the field as set, and the printer would then show it
  // even with a default value.
  if (token.has_name()) reduced.set_name(token.name());
  if (token.has_type()) {
    CHECK(Token_Type_IsValid(token.type()));
    reduced.set_type(token.type());
  }
  return reduced;
}

Word ReducedWord(const Word& word) {
  Word reduced;
  // Reading links() on a word without any gives the default instance, so no empty links block
  // appears. Presence decides, not value: a parent of 0 is kept.
  if (word.links().has_parent()) {
    reduced.mutable_links()->set_parent(word.links().parent());
  }
  if (word.has_id()) reduced.set_id(word.id());
  // The flag's value counts here, not its presence: an explicit false is dropped together with the
  // variant.
  if (word.variant_forced()) {
    reduced.set_variant(word.variant());
    reduced.set_variant_forced(true);
  }
  if (word.has_prominence() &&
      word.prominence().prominence_type() != UNDEFINED) {
    CHECK(ProminenceType_IsValid(word.prominence().prominence_type()));
    CHECK(ProminenceLevel_IsValid(word.prominence().prominence_level()));
    Prominence* prominence = reduced.mutable_prominence();
    prominence->set_prominence_type(word.prominence().prominence_type());
    // Set even if the source has no level, so the default level is then printed beside the type.
    prominence->set_prominence_level(word.prominence().prominence_level());
  }
  if (word.has_short_pause_status()) {
    CHECK(Word_ShortPauseAnnotation_IsValid(word.short_pause_status()));
    reduced.set_short_pause_status(word.short_pause_status());
  }
  return reduced;
}

}  // namespace

std::string PrintProtoToString(const Message& message, bool single_line,
                               bool short_repeated_primitives) {
  TextFormat::Printer printer;
  SetUpPrinter(single_line, short_repeated_primitives, &printer);
  std::string text;
  printer.PrintToString(message, &text);
  return text;
}

// Absent parts leave no trace, so an empty line gives an empty string, while a present but empty
// utterance, sentence or linguistic part still prints its braces.
std::string ScriptLineToText(const ScriptLine& line) {
  static const char kIndent[] = "  ";
  static const char kDeepIndent[] = "    ";
  TextFormat::Printer printer;
  SetUpPrinter(true, true, &printer);
  std::string result;

  if (line.has_original_text()) {
    const FieldDescriptor* field = FindField(line, "original_text");
    std::string value;
    // The index -1 is what the printer expects for a field that is not repeated. It yields the
    // bare value, quoted and escaped, without the field name.
    printer.PrintFieldValueToString(line, field, -1, &value);
    result += "original_text: " + value + "\n";
  }
  if (line.property_size() > 0) {
    const Reflection* reflection = CHECK_NOTNULL(line.GetReflection());
    const FieldDescriptor* field = FindField(line, "property");
    const int size = reflection->FieldSize(line, field);
    std::vector<std::string> values(size);
    for (int i = 0; i < size; ++i) {
      printer.PrintFieldValueToString(line, field, i, &values[i]);
    }
    result += "property: [" +
              JoinWithSeparator(values.begin(), values.end(), ", ") + "]\n";
  }
  for (const Utterance& utterance : line.utterance()) {
    result += "utterance {\n";
    if (utterance.has_sentence()) {
      result += std::string(kIndent) + "sentence {\n";
      for (const Say& say : utterance.sentence().say()) {
        result += std::string(kDeepIndent) + "say { " + OneLine(printer, say) +
                  " }\n";
      }
      result += std::string(kIndent) + "}\n";
    }
    if (utterance.has_linguistic()) {
      result += std::string(kIndent) + "linguistic {\n";
      for (const Token& token : utterance.linguistic().tokens()) {
        result += std::string(kDeepIndent) + "tokens { " +
                  OneLine(printer, ReducedToken(token)) + " }\n";
      }
      for (const Word& word : utterance.linguistic().words()) {
        result += std::string(kDeepIndent) + "words { " +
                  OneLine(printer, ReducedWord(word)) + " }\n";
      }
      result += std::string(kIndent) + "}\n";
    }
    result += "}\n";
  }
  return result;
}

std::string ScriptLineTokenSummary(const ScriptLine& line) {
  std::string result = "# Tokens: \"";
  for (const Utterance& utterance : line.utterance()) {
    if (!utterance.has_linguistic()) continue;
    // The list starts anew for each utterance, so punctuation that opens an utterance finds
    // nothing to attach to and becomes a piece of its own.
    std::vector<std::string> pieces;
    for (const Token& token : utterance.linguistic().tokens()) {
      if (token.name().empty()) continue;
      std::string name = token.name();
      StringPiece token_name(name);
      // A line feed would push the rest of the summary onto a line without its leading "#". The
      // check comes before the replacements because they may move the buffer that token_name
      // points into.
      CHECK(token_name.find("\n") == StringPiece::npos);
      // Backslashes must be doubled first. The other way round, the backslash put before a quote
      // would itself be doubled.
      GlobalReplaceSubstring("\\", "\\\\", &name);
      GlobalReplaceSubstring("\"", "\\\"", &name);
      // "Hello" followed by "," becomes "Hello,". Nameless tokens were skipped above, so one
      // standing between the two does not keep them apart.
      if (token.type() == Token::PUNCT && !pieces.empty()) {
        pieces.back() += name;
      } else {
        pieces.push_back(name);
      }
    }
    result += JoinWithSeparator(pieces.begin(), pieces.end(), " ");
  }
  result += "\"\n# Words: \"";
  for (const Utterance& utterance : line.utterance()) {
    if (!utterance.has_linguistic()) continue;
    std::vector<std::string> pieces;
    for (const Word& word : utterance.linguistic().words()) {
      // Unlike a nameless token, a word without an id still adds a piece, which is empty or just
      // "|" and the variant.
      std::string piece = word.id();
      if (word.variant_forced()) piece += "|" + word.variant();
      pieces.push_back(piece);
    }
    result += JoinWithSeparator(pieces.begin(), pieces.end(), " ");
  }
  result += "\"\n";
  return result;
}

}  // namespace tts
}  // namespace zovoru
