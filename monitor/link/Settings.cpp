// The link's addresses: the build's defaults, overridden from the environment.
#include "Settings.h"

#include <stdlib.h>

namespace {
const char* fromEnvironment(const char* name, const char* fallback) {
  const char* env = getenv(name);
  return (env && *env) ? env : fallback;
}
}  // namespace

const char* serverAddress() {
  return fromEnvironment("VIGILON_SERVER_ADDRESS", VIGILON_DEFAULT_SERVER_ADDRESS);
}

const char* broadcastAddress() {
  return fromEnvironment("VIGILON_BROADCAST_ADDRESS", VIGILON_DEFAULT_BROADCAST_ADDRESS);
}
