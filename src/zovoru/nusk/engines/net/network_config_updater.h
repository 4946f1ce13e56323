// Brings network descriptions of older versions to the current version, in
// place: a version-1 network is a plain chain of layers with one weight set
// each, which becomes a version-2 graph with layer ids, connections, layer
// modes and one weight matrix per input connection.
#ifndef ZOVORU_NUSK_ENGINES_NET_NETWORK_CONFIG_UPDATER_H_
#define ZOVORU_NUSK_ENGINES_NET_NETWORK_CONFIG_UPDATER_H_

#include "base/integral_types.h"
#include "zovoru/nusk/engines/net/network_config.h"

namespace nusk {

class NeuralNetworkConfigUpdater {
 public:
  virtual ~NeuralNetworkConfigUpdater() {}

  // True when the description is now at the current version; false (the
  // description may be partly converted) when its version is unknown or a
  // version-1 description is inconsistent, after an ERROR record for the
  // latter.
  virtual bool Update(NeuralNetworkConfig* config);
  virtual bool UpdateToVersion(NeuralNetworkConfig* config, uint16 version);

  // Converts a version-1 description; leaves `version` to the caller.
  bool UpdateVersion1To2(NeuralNetworkConfig* config);
};

}  // namespace nusk

#endif  // ZOVORU_NUSK_ENGINES_NET_NETWORK_CONFIG_UPDATER_H_
