// Parts of speech for user words: their names, ids and conjugated forms,
// read from a token block of 8-byte records and a serialized string array.
#ifndef ZARVELCLIENT_IME_YARLO_DICTIONARY_USER_POS_H_
#define ZARVELCLIENT_IME_YARLO_DICTIONARY_USER_POS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "strings/stringpiece.h"
#include "zarvelclient/ime/yarlo/base/serialized_string_array.h"

namespace yarlo {

class POSListProviderInterface {
 public:
  virtual ~POSListProviderInterface() = default;
  virtual void ListPOSNames(std::vector<std::string>* pos_names) const = 0;
};

class UserPOSInterface : public POSListProviderInterface {
 public:
  struct WordToken {
    std::string key;
    std::string value;
    uint16_t pos_id = 0;
    int16_t cost = 0;
    std::string note;
  };
  virtual bool HasPOS(const std::string& name) const = 0;
  virtual bool LookupPOSId(const std::string& name, uint16_t* id) const = 0;
  virtual bool BuildTokens(const std::string& key, const std::string& value,
                           const std::string& pos,
                           std::vector<WordToken>* tokens) const = 0;
};

// Fills the two blocks of a user part-of-speech table.
class UserPOSDataProvider {
 public:
  virtual ~UserPOSDataProvider() = default;
  virtual void GetUserPOSData(StringPiece* token_array_data,
                              StringPiece* string_array_data) const = 0;
};

namespace dictionary {

class UserPOS : public UserPOSInterface {
 public:
  // Both blocks must outlive the table; they must pass VerifyData (the
  // process ends otherwise).
  UserPOS(StringPiece token_array_data, StringPiece string_array_data);
  ~UserPOS() override = default;

  // Whether the blocks can be used: a token block of whole 8-byte records
  // whose string indexes all lie in a valid string array.
  static bool VerifyData(StringPiece token_array_data,
                         StringPiece string_array_data);
  // A new table over the provider's blocks; null when they fail
  // VerifyData.
  static UserPOS* CreateFromProvider(const UserPOSDataProvider& provider);

  void ListPOSNames(std::vector<std::string>* pos_names) const override;
  bool HasPOS(const std::string& name) const override;
  bool LookupPOSId(const std::string& name, uint16_t* id) const override;
  bool BuildTokens(const std::string& key, const std::string& value,
                   const std::string& pos,
                   std::vector<WordToken>* tokens) const override;

 private:
  struct Record {
    uint16_t pos_index;
    uint16_t value_suffix_index;
    uint16_t key_suffix_index;
    uint16_t pos_id;
  };
  int num_records() const { return token_array_data_.size() / 8; }
  Record GetRecord(int i) const;
  // Index of `name` in the string array, or -1.
  int FindName(StringPiece name) const;
  // First record with pos_index >= index.
  int LowerBound(int index) const;

  StringPiece token_array_data_;
  SerializedStringArray string_array_;
};

}  // namespace dictionary
}  // namespace yarlo

#endif  // ZARVELCLIENT_IME_YARLO_DICTIONARY_USER_POS_H_
