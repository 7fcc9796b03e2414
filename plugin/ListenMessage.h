#pragma once
// The message the editor's band panel sends the plug-in to listen to one band.

#include <cstdint>

namespace orvane {

constexpr int32_t kListenTag = 1;

// mode: 0 off, 1 solo, 2 delta; band 0 to 15.
struct ListenMessage {
  int32_t mode;
  int32_t band;
};

}  // namespace orvane
