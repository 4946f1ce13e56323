// Loads a network description from a model file or stream, upgrades older
// descriptions and checks that the result can be run.
#ifndef ZOVORU_NUSK_ENGINES_NET_NETWORK_CONFIG_LOADER_H_
#define ZOVORU_NUSK_ENGINES_NET_NETWORK_CONFIG_LOADER_H_

#include <string>

#include "zovoru/micro/data/data_stream.h"
#include "zovoru/nusk/engines/net/network_config.h"

namespace nusk {

class ModelLoader {
 public:
  enum LoadStatus {
    LOAD_UPDATE_FAILED = 0,  // read, but cannot be brought to the current
                             // version
    LOAD_READ_FAILED = 1,    // unreadable, malformed or unopenable
    LOAD_SUCCESS = 2,
  };

  ModelLoader() : update_config_(true) {}
  virtual ~ModelLoader() {}

  // Whether later loads upgrade older descriptions (and check the result).
  virtual void set_update_config(bool update_config) {
    update_config_ = update_config;
  }
  // A path that cannot be opened gives LOAD_READ_FAILED.
  virtual LoadStatus LoadFromFile(const std::string& path);
  virtual LoadStatus Load(zovoru_data::InputStream* model_stream) = 0;

 protected:
  bool update_config_;
};

class NetworkConfigLoader : public ModelLoader {
 public:
  // `model` is not owned and must outlive the loader.
  explicit NetworkConfigLoader(NeuralNetworkConfig* model) : model_(model) {}

  // Reads the description; with upgrading on, runs the updater and then
  // checks every layer (a layer that cannot be run fails as a malformed
  // model, LOAD_READ_FAILED).
  LoadStatus Load(zovoru_data::InputStream* model_stream) override;

 private:
  NeuralNetworkConfig* model_;
};

}  // namespace nusk

#endif  // ZOVORU_NUSK_ENGINES_NET_NETWORK_CONFIG_LOADER_H_
