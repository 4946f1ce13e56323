/*
 * Chooses which kind of HMM voice to build for a file by looking ahead at its opening tags. A
 * table with one constructor slot per storage kind is filled through RegisterVoiceCreator and read
 * by NewVoice; CreateVoice peeks at the file for the kind and hands it to NewVoice. Constructors
 * must therefore be registered before a voice is asked for, or the result is null.
 */
#include "zovoru/kelvo/engine/hmm/synthesizer_common/abstract_voice_factory.h"

#include <cstdio>
#include <string>

#include "zovoru/kelvo/engine/common/core/file_utils.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/string_utils.h"
#include "zovoru/kelvo/engine/hmm/core/io_section_tags.h"
#include "zovoru/kelvo/engine/hmm/core/types.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

constexpr int kNumKinds = 4;

// Being local to the function, the table is ready, with null in each slot, even when another
// file's static initializer registers first.
AbstractVoiceFactory::VoiceCreator* Creators() {
  static AbstractVoiceFactory::VoiceCreator creators[kNumKinds] = {};
  return creators;
}

}  // namespace

AbstractVoiceFactory::VoiceCreator AbstractVoiceFactory::RegisterVoiceCreator(
    int compression_kind, VoiceCreator creator) {
  // Null also stands for an empty slot, so this result alone does not tell a refused kind from a
  // first registration.
  if (compression_kind < 0 || compression_kind >= kNumKinds) return nullptr;
  VoiceCreator previous = Creators()[compression_kind];
  Creators()[compression_kind] = creator;
  return previous;
}

HmmVoice* AbstractVoiceFactory::NewVoice(int compression_kind) {
  const int kind =
      compression_kind >= 1 && compression_kind <= 3 ? compression_kind : 0;
  const VoiceCreator creator = Creators()[kind];
  if (creator == nullptr) {
    KELVO_LOG(LogError, "No HMM voice of compression type %d (%s) available",
              kind, CompressionTypeName(kind).c_str());
    return nullptr;
  }
  return creator();
}

bool PeekVoiceCompressionKind(tts::FileResource* file, int* kind,
                              std::string* fault) {
  const int64 start = file->Tell();
  if (ReadLine(file) != OpeningTag(kSectionVoice)) {
    KELVO_LOG(LogError, "Invalid opening tag in HMM voice");
    return false;
  }
  *kind = 0;
  if (ReadToken(file) == OpeningTag(kSectionCompression)) {
    // The kind is read whole: a text that is no whole number from 0 to 3
    // is refused as it is written.
    std::string line = ReadLine(file);
    StripWhitespace(&line);
    // A sign, digits, and a fraction of zeros after them if any ("+0",
    // "1.0").
    std::string digits = line;
    const size_t point = digits.find('.');
    // Only an all-zero fraction is cut: "1.0" and "1." become "1", while "1.5" keeps its point and
    // fails the digit test below.
    if (point != std::string::npos &&
        digits.find_first_not_of('0', point + 1) == std::string::npos) {
      digits.erase(point);
    }
    const size_t first =
        !digits.empty() && (digits[0] == '-' || digits[0] == '+') ? 1 : 0;
    // At most ten characters, with a digit after any sign, keep std::stoll from throwing; "-0"
    // passes as 0, while a lone "+" fails.
    const bool whole =
        digits.size() > first && digits.size() <= 10 &&
        digits.find_first_not_of("0123456789", first) == std::string::npos;
    const long long value = whole ? std::stoll(digits) : -1;
    if (!whole || value < 0 || value > 3) {
      if (whole) {
        KELVO_LOG(LogError, "Invalid compression type: %d",
                  static_cast<int>(value));
      }
      const std::string record =
          "The HMM voice file \"" + file->path().substr(0, 200) +
          "\" is refused: its compression (" + OpeningTag(kSectionCompression) +
          ") is \"" + line.substr(0, 60) + "\", and may be from 0 to 3";
      KELVO_LOG(LogError, "%s", record.c_str());
      if (fault != nullptr) *fault = record;
      file->Seek(SEEK_SET, start);
      return false;
    }
    *kind = static_cast<int>(value);
    if (ReadToken(file) != ClosingTag(kSectionCompression)) {
      // Named by the section, as every section reader names a missing
      // closing tag.
      KELVO_LOG(LogError, "Closing tag \"%s\" not found", kSectionCompression);
      return false;
    }
  }
  if (!file->Seek(SEEK_SET, start)) {
    KELVO_LOG(LogError, "Cannot return to the start of the HMM voice");
    return false;
  }
  return true;
}

// A kind outside 0 to 3 already fails in the peek, so NewVoice's fallback to kind 0 plays no part
// here.
HmmVoice* AbstractVoiceFactory::CreateVoice(tts::FileResource* file) {
  int kind = 0;
  if (!PeekVoiceCompressionKind(file, &kind)) return nullptr;
  return NewVoice(kind);
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
