// Writer and reader of the dictionary file: a magic number, named sections
// padded to 4 bytes, and an end marker.
#ifndef ZARVELCLIENT_IME_YARLO_DICTIONARY_FILE_CODEC_H_
#define ZARVELCLIENT_IME_YARLO_DICTIONARY_FILE_CODEC_H_

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace yarlo {
namespace dictionary {

// Describes a section by pointer, length and name, the form in which callers pass data to the
// codec and get it back. The interface lets DictionaryFile work with any codec, and
// DictionaryFileCodec is the plain one, which stores names unchanged.
struct DictionarySection {
  DictionarySection(const char* data, int32_t length, const std::string& name)
      : data(data), length(length), name(name) {}
  // Not owned: after decoding it points into the image, which must outlive the section.
  const char* data;
  int32_t length;
  std::string name;
};

class DictionaryFileCodecInterface {
 public:
  virtual ~DictionaryFileCodecInterface() = default;
  virtual void EncodeSections(const std::vector<DictionarySection>& sections,
                              std::ostream* ofs) const = 0;
  // Appends to `sections` and does not clear it; sections read before a failure stay there.
  virtual bool DecodeSections(
      const char* image, int32_t length,
      std::vector<DictionarySection>* sections) const = 0;
  // Applied both when writing and when looking up, so it must give the same result for a name each
  // time.
  virtual std::string MapSectionName(const std::string& name) const = 0;
};

class DictionaryFileCodec : public DictionaryFileCodecInterface {
 public:
  static constexpr int32_t kFileMagic = 0x0132DD6D;

  DictionaryFileCodec() : filemagic_(kFileMagic) {}
  ~DictionaryFileCodec() override = default;

  void EncodeSections(const std::vector<DictionarySection>& sections,
                      std::ostream* ofs) const override;
  bool DecodeSections(const char* image, int32_t length,
                      std::vector<DictionarySection>* sections) const override;
  std::string MapSectionName(const std::string& name) const override {
    return name;
  }

 private:
  void WritePadding(int count, std::ostream* ofs) const;

  const int32_t filemagic_;
};

}  // namespace dictionary
}  // namespace yarlo

#endif  // ZARVELCLIENT_IME_YARLO_DICTIONARY_FILE_CODEC_H_
