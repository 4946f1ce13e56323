/*
 * Opens a model file if given a path, then reads the description into the caller's config,
 * upgrades it and checks it, in that order so that the check sees the upgraded form.
 */
#include "zovoru/nusk/engines/net/network_config_loader.h"

#include "base/logging.h"
#include "zovoru/micro/data/local_stream.h"
#include "zovoru/nusk/engines/net/network_config_updater.h"
#include "zovoru/nusk/engines/net/network_config_validator.h"

namespace nusk {

ModelLoader::LoadStatus ModelLoader::LoadFromFile(const std::string& path) {
  zovoru_data::LocalInputStream stream(path.c_str());
  if (!stream.is_open()) {
    LOG(ERROR) << "Unable to open model " << path;
    return LOAD_READ_FAILED;
  }
  return Load(&stream);
}

ModelLoader::LoadStatus NetworkConfigLoader::Load(
    zovoru_data::InputStream* model_stream) {
  CHECK_NOTNULL(model_stream);
  if (!model_->Read(model_stream)) {
    LOG(ERROR) << "Unable to read model from stream.";
    return LOAD_READ_FAILED;
  }
  // With upgrading off, neither the updater nor the validator runs, so success then means only
  // that the record was readable.
  if (!update_config_) return LOAD_SUCCESS;
  NeuralNetworkConfigUpdater updater;
  if (!updater.Update(model_)) return LOAD_UPDATE_FAILED;
  std::string error;
  if (!ValidateNetworkConfig(*model_, &error)) {
    LOG(ERROR) << "Invalid model: " << error;
    return LOAD_READ_FAILED;
  }
  return LOAD_SUCCESS;
}

}  // namespace nusk
