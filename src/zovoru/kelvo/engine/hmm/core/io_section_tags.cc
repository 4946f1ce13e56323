/*
 * Writes named values as tagged text blocks and reads them back from the file's current position.
 * The numeric writers turn their value into text and pass it to the string form, which, like a
 * single tag, ends in the padded write. The numeric readers likewise run the text reader first and
 * parse what it returns. Reading only moves forward, so sections have to be asked for in the order
 * in which they lie in the file.
 */
#include "zovoru/kelvo/engine/hmm/core/io_section_tags.h"

#include "zovoru/kelvo/engine/common/core/file_utils.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/string_utils.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

const char kSectionVoice[] = "QUARL-HMM-VOICE";
const char kSectionDescription[] = "DESCRIPTION";
const char kSectionTimestamp[] = "TIMESTAMP";
const char kSectionTrees[] = "TREES";
const char kSectionModels[] = "MODELS";
const char kSectionWindowCoeffs[] = "WINDOW-COEFFS";
const char kSectionDsp[] = "DSP";
const char kSectionVoiceType[] = "VOICE-TYPE";
const char kSectionSampleRate[] = "SAMPLE-RATE";
const char kSectionFramePeriod[] = "FRAME-PERIOD";
const char kSectionFreqWarping[] = "FREQ-WARPING";
const char kSectionGammaStage[] = "MGC-GAMMA-STAGE";
const char kSectionBoxCoxLambda[] = "F0-BOX-COX-LAMBDA";
const char kSectionGlobalVariance[] = "GLOBAL-VARIANCE";
const char kSectionCompression[] = "COMPRESSION";
const char kSectionRegressionClasses[] = "REGRESSION-CLASS-MAP";
const char kSectionChecksum[] = "CHECKSUM";

std::string OpeningTag(const std::string& name) { return "<" + name + ">"; }

std::string ClosingTag(const std::string& name) { return "</" + name + ">"; }

void WritePaddedLine(tts::FileResource* file, const std::string& text) {
  // Three spaces and the line feed already make four bytes, so only the text needs filling up:
  // "<DSP>" has 5 characters, gets 3 more spaces and takes 12 bytes.
  const size_t pad = (4 - text.size() % 4) % 4;
  const std::string line = std::string(3 + pad, ' ') + text + "\n";
  file->Printf("%s", line.c_str());
}

bool WriteTag(tts::FileResource* file, const std::string& tag) {
  WritePaddedLine(file, tag);
  return true;
}

bool WriteSection(tts::FileResource* file, const std::string& name,
                  const std::string& value) {
  // The padding is counted over all three lines together and goes before the opening tag, so the
  // value and the closing tag each start at the beginning of a line.
  WritePaddedLine(file,
                  OpeningTag(name) + "\n" + value + "\n" + ClosingTag(name));
  return true;
}

bool WriteSection(tts::FileResource* file, const std::string& name,
                  uint32 value) {
  return WriteSection(file, name, std::to_string(value));
}

bool WriteSection(tts::FileResource* file, const std::string& name,
                  float value) {
  // Three decimals are kept: 0.42 is stored as 0.420, and finer digits are lost.
  return WriteSection(file, name, ToString(value, 3));
}

bool ReadSection(tts::FileResource* file, const std::string& name,
                 std::string* value, bool report_missing) {
  // The token is consumed even when it does not match, so a caller probing for an optional section
  // has to restore the position itself.
  if (ReadToken(file) != OpeningTag(name)) {
    if (report_missing) {
      KELVO_LOG_ERROR("Opening tag \"%s\" not found", name.c_str());
    }
    return false;
  }
  const std::string closing = ClosingTag(name);
  value->clear();
  while (true) {
    const std::string line = ReadLine(file);
    // Compared before the end-of-file test, so a closing tag that ends the file without a line
    // feed still counts.
    if (line == closing) return true;
    if (file->Eof()) {
      KELVO_LOG_ERROR("Closing tag \"%s\" not found", name.c_str());
      return false;
    }
    if (!value->empty()) value->push_back('\n');
    value->append(line);
  }
}

bool ReadSection(tts::FileResource* file, const std::string& name, int32* value,
                 bool report_missing) {
  std::string text;
  if (!ReadSection(file, name, &text, report_missing)) return false;
  // Values written unsigned with the top bit set come back modulo 2^32.
  *value = static_cast<int32>(static_cast<uint32>(StringToInt64(text)));
  return true;
}

bool ReadSection(tts::FileResource* file, const std::string& name, float* value,
                 bool report_missing) {
  std::string text;
  if (!ReadSection(file, name, &text, report_missing)) return false;
  *value = StringToFloat(text);
  return true;
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
