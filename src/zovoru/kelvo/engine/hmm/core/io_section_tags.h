// Section names of the HMM voice file and the primitives that write and read
// its tagged sections: padded tag lines, small value sections and the text
// section reader.
#ifndef ZOVORU_KELVO_ENGINE_HMM_CORE_IO_SECTION_TAGS_H_
#define ZOVORU_KELVO_ENGINE_HMM_CORE_IO_SECTION_TAGS_H_

#include <string>

#include "base/integral_types.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

extern const char kSectionVoice[];              // "QUARL-HMM-VOICE"
extern const char kSectionDescription[];        // "DESCRIPTION"
extern const char kSectionTimestamp[];          // "TIMESTAMP"
extern const char kSectionTrees[];              // "TREES"
extern const char kSectionModels[];             // "MODELS"
extern const char kSectionWindowCoeffs[];       // "WINDOW-COEFFS"
extern const char kSectionDsp[];                // "DSP"
extern const char kSectionVoiceType[];          // "VOICE-TYPE"
extern const char kSectionSampleRate[];         // "SAMPLE-RATE"
extern const char kSectionFramePeriod[];        // "FRAME-PERIOD"
extern const char kSectionFreqWarping[];        // "FREQ-WARPING"
extern const char kSectionGammaStage[];         // "MGC-GAMMA-STAGE"
extern const char kSectionBoxCoxLambda[];       // "F0-BOX-COX-LAMBDA"
extern const char kSectionGlobalVariance[];     // "GLOBAL-VARIANCE"
extern const char kSectionCompression[];        // "COMPRESSION"
extern const char kSectionRegressionClasses[];  // "REGRESSION-CLASS-MAP"
extern const char kSectionChecksum[];           // "CHECKSUM"

// "<name>" and "</name>".
std::string OpeningTag(const std::string& name);
std::string ClosingTag(const std::string& name);

// Writes three spaces, padding spaces up to a multiple of 4 bytes, the text
// and a line feed in one formatted write.
void WritePaddedLine(tts::FileResource* file, const std::string& text);
// Writes a tag as one padded line; always true.
bool WriteTag(tts::FileResource* file, const std::string& tag);
// Writes the opening tag, the value and the closing tag as one padded unit
// (the value on a line of its own); always true.
bool WriteSection(tts::FileResource* file, const std::string& name,
                  const std::string& value);
bool WriteSection(tts::FileResource* file, const std::string& name,
                  uint32 value);
bool WriteSection(tts::FileResource* file, const std::string& name,
                  float value);

// Reads the section `name`: one token that must be its opening tag (a
// mismatch is logged only when `report_missing`), then lines up to the one
// that is exactly its closing tag. The lines are stripped and joined with
// line feeds; leading empty lines are dropped. End of file before the closing
// tag is always logged. The numeric forms write their output only on success.
bool ReadSection(tts::FileResource* file, const std::string& name,
                 std::string* value, bool report_missing);
bool ReadSection(tts::FileResource* file, const std::string& name, int32* value,
                 bool report_missing);
bool ReadSection(tts::FileResource* file, const std::string& name, float* value,
                 bool report_missing);

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_CORE_IO_SECTION_TAGS_H_
