/*
 * Turns the typed value lists of one FeatureData into label text, one value per call. Each list
 * has its own read position, so values of one type come out in list order however reads of other
 * types are mixed in between. The end check compares those positions with the list sizes, so its
 * answer has meaning once the last read is done. Numeric reads also leave the raw value behind for
 * the accessors.
 */
#include "zovoru/tts/engine/hmm/labels/feature_data_handler.h"

#include <cstdio>
#include <cstdlib>
#include <limits>

#include "base/logging.h"

namespace zovoru {
namespace tts {

std::string FloatToShortestString(float value) {
  char buffer[64];
  snprintf(buffer, sizeof(buffer), "%.*g", 6, value);
  // A float set from 123456789 holds 123456792. Six digits give 1.23457e+08, which reads back as
  // 123457000, so the text is redone with eight digits as 1.2345679e+08.
  if (strtof(buffer, nullptr) != value) {
    snprintf(buffer, sizeof(buffer), "%.*g", 8, value);
  }
  return buffer;
}

std::string FeatureDataHandler::NextValueAsString(
    LinguisticFeatureValType type) {
  // Each read moves its position, also past the end of the list: such reads
  // are what the end check reports as out of bounds.
  auto next = [](int32* position, int size) {
    const int32 p = *position;
    // Stopping at the largest int32 keeps the increment from overflowing.
    if (*position < std::numeric_limits<int32>::max()) ++*position;
    return p < size ? p : -1;
  };
  switch (type) {
    case BOOL: {
      const int32 p = next(&bool_position_, data_->bool_features_size());
      if (p < 0) return "";
      return data_->bool_features(p) ? "1" : "0";
    }
    case INT: {
      const int32 p = next(&int_position_, data_->int_features_size());
      if (p < 0) return "";
      last_int_value_ = data_->int_features(p);
      return std::to_string(last_int_value_);
    }
    case STRING: {
      const int32 p = next(&string_position_, data_->string_features_size());
      if (p < 0) return "";
      return data_->string_features(p);
    }
    case FLOAT: {
      const int32 p = next(&float_position_, data_->float_features_size());
      if (p < 0) return "";
      last_float_value_ = data_->float_features(p);
      return FloatToShortestString(last_float_value_);
    }
    case FLOAT_VECTOR: {
      const int32 p =
          next(&float_vector_position_, data_->float_vector_features_size());
      if (p < 0) return "";
      const FloatVector& vector = data_->float_vector_features(p);
      // Replaces the vector of the previous read, so an empty one leaves no old elements behind.
      last_float_vector_.assign(vector.value().begin(), vector.value().end());
      return "FLOAT_VECTOR of size " + std::to_string(vector.value_size());
    }
  }
  return "";
}

bool FeatureDataHandler::CheckAllFeaturesUsed() const {
  const struct {
    int32 position;
    int size;
    const char* name;
  } lists[] = {
      {bool_position_, data_->bool_features_size(), "boolean"},
      {int_position_, data_->int_features_size(), "int"},
      {string_position_, data_->string_features_size(), "string"},
      {float_position_, data_->float_features_size(), "float"},
      {float_vector_position_, data_->float_vector_features_size(),
       "float vector"},
  };
  for (const auto& list : lists) {
    // A smaller position means values left over, a larger one means reads that found nothing. The
    // first list that differs ends the check.
    if (list.position < list.size) {
      LOG(ERROR) << "Unused " << list.name << " feature";
      return false;
    }
    if (list.position > list.size) {
      LOG(ERROR) << "Out of bounds " << list.name << " feature";
      return false;
    }
  }
  return true;
}

}  // namespace tts
}  // namespace zovoru
