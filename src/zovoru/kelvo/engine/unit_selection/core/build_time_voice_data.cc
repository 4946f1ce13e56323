/*
 * Saves and loads the build-time voice data as tagged text, and answers lookups of audio files,
 * unit lists and distance tables. Load reads the sections in the order in which Save writes them:
 * two fixed header lines, the file names, then optional distance tables up to the end tag. The
 * file id lookups go through the composite audio rather than the loaded list of names. The
 * memory-mapped calls log an error and fail.
 */
#include "zovoru/kelvo/engine/unit_selection/core/build_time_voice_data.h"

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/file_utils.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/string_utils.h"

namespace zovoru {
namespace kelvo {

bool BuildTimeVoiceData::Initialize(const TreeMap&,
                                    const LinguisticAttributes* attributes) {
  attributes_ = attributes;
  return true;
}

void BuildTimeVoiceData::SaveFilenames(tts::FileResource* file) const {
  file->Printf("<FILENAMES>\n");
  file->Printf("  <NUM_FILENAMES> %lu\n",
               static_cast<unsigned long>(filenames_.size()));
  for (const std::string& name : filenames_) file->Printf("%s ", name.c_str());
  file->Printf("\n");
  file->Printf("<END_FILENAMES>\n");
}

bool BuildTimeVoiceData::Save(tts::FileResource* file) {
  file->Printf("X_File DataSet\n");
  file->Printf("<VOICE_DATA>\n");
  SaveFilenames(file);
  // The section is optional: Load accepts a voice without it and then leaves its tables as they
  // were.
  if (distance_tables_ != nullptr) {
    WriteDistanceTables(file, *distance_tables_);
  }
  file->Printf("<END_VOICE_DATA>\n");
  return true;
}

bool BuildTimeVoiceData::LoadFilenames(tts::FileResource* file) {
  ExpectToken("<FILENAMES>", file);
  ExpectToken("<NUM_FILENAMES>", file);
  const int count = StringToInt(ReadToken(file));
  // Every name takes at least two bytes (a character and a separator).
  const int64 remaining = RemainingBytes(file);
  // The count is checked before the resize, so a damaged number cannot demand a huge allocation.
  // With 100 bytes left at most 50 names are accepted. When the remaining size is unknown,
  // reported as negative, the limit is 1048576.
  if (count < 0 || (remaining >= 0 ? count > remaining / 2 : count > 1 << 20)) {
    KELVO_LOG_ERROR("Invalid number of file names: %d", count);
    return false;
  }
  filenames_.resize(count);
  for (int i = 0; i < count; ++i) filenames_[i] = ReadToken(file);
  ExpectToken("<END_FILENAMES>", file);
  return true;
}

bool BuildTimeVoiceData::Load(tts::FileResource* file) {
  // The first two lines are compared whole, so extra text on either of them rejects the voice.
  if (ReadLine(file) != "X_File DataSet") {
    LOG(ERROR) << "Voice doesn't contain X_File DataSet in the header";
    return false;
  }
  if (ReadLine(file) != "<VOICE_DATA>") {
    LOG(ERROR) << "Voice doesn't contain a <VOICE_DATA> section";
    return false;
  }
  if (!LoadFilenames(file)) return false;
  std::string token;
  // Tokens other than the two tested tags are skipped. After a table section the token holds that
  // section's end tag, so the loop goes on to the next one.
  while (token != "<END_VOICE_DATA>") {
    token = ReadToken(file);
    // Without this test a file that lacks the end tag would keep the loop running on empty tokens.
    // An empty token counts as the end when the file is at its end as well.
    if (token.empty() && file->Eof()) {
      KELVO_LOG_ERROR("Voice data ends before <END_VOICE_DATA>");
      return false;
    }
    if (token == "<DISTANCE_TABLES>") {
      Log(1, "Loading MFCC distance tables...");
      const int count = StringToInt(ReadToken(file));
      DistanceTableMap* tables = ReadDistanceTables(file, count);
      if (tables == nullptr) return false;
      // Takes over the returned map, so a second table section replaces the first.
      distance_tables_.reset(tables);
      token = ReadToken(file);
      if (token != "<END_DISTANCE_TABLES>") {
        LOG(ERROR) << "Reading voice file. Expected '<END_DISTANCE_TABLES>',"
                   << "got \"" << token << "\"";
        return false;
      }
    }
  }
  return true;
}

bool BuildTimeVoiceData::LoadMemoryMapped(tts::FileResource*) {
  KELVO_LOG_ERROR("No memory-mapped operations on flexible data");
  return false;
}

bool BuildTimeVoiceData::SaveMemoryMapped(tts::FileResource*) {
  KELVO_LOG_ERROR("No memory-mapped operations on flexible data");
  return false;
}

bool BuildTimeVoiceData::GetFilenameId(const std::string& name,
                                       uint16* id) const {
  // Without composite audio the id is 0 and the call succeeds with a warning, so the result alone
  // does not tell this case from a real id 0.
  if (composite_audio_ == nullptr) {
    KELVO_LOG(LogWarn, "Composite audio not initialized");
    *id = 0;
    return true;
  }
  int found = -1;
  // Ids have to fit in 16 bits. A larger one is refused because the cast would wrap it: 65536
  // would become 0.
  if (!composite_audio_->FindFileId(name, &found) || found < 0 ||
      found > 0xFFFF) {
    KELVO_LOG_ERROR("Audio file \"%s\" is not in the composite audio",
                    name.c_str());
    return false;
  }
  *id = static_cast<uint16>(found);
  return true;
}

bool BuildTimeVoiceData::GetFilename(uint16 index, std::string* name) const {
  if (composite_audio_ == nullptr) {
    KELVO_LOG_ERROR("Composite audio not initialized");
    return false;
  }
  // Checked before the name is fetched, and on failure the caller's string is left unchanged.
  if (index >= composite_audio_->entries().size()) {
    KELVO_LOG_ERROR("No audio file %d in the composite audio", index);
    return false;
  }
  *name = composite_audio_->GetFileName(index);
  return true;
}

const std::vector<int32>* BuildTimeVoiceData::GetUnits(
    const std::string& name) const {
  auto found = unit_lists_.find(name);
  if (found == unit_lists_.end()) {
    KELVO_LOG_ERROR("No unit list named \"%s\"", name.c_str());
    return nullptr;
  }
  // The pointer leads into the stored list, so the caller must not delete it.
  return &found->second;
}

// A missing table gives null without a log message, unlike a missing unit list, so callers have to
// test the result themselves.
const DistanceTable* BuildTimeVoiceData::GetDistanceTable(
    const std::string& name) const {
  if (distance_tables_ == nullptr) return nullptr;
  auto found = distance_tables_->find(name);
  return found == distance_tables_->end() ? nullptr : found->second.get();
}

}  // namespace kelvo
}  // namespace zovoru
