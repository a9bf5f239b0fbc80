#pragma once

#include <cstdint>

#include "Shared/Media/LiveShootingEnumerations.hpp"

namespace kelmora {

// The periodic observers installed for one playback: only a video installs one, and never more than
// one, however often playback asks. A plain value owned by one caller.
struct ShootingPlaybackObserverLedger {
  std::int64_t periodic = 0;

  void installPeriodic(ShootingMediaType mediaType) {
    if (mediaType == ShootingMediaType::video && periodic == 0) periodic = 1;
  }
  void removeAll() { periodic = 0; }

  friend bool operator==(const ShootingPlaybackObserverLedger&,
                         const ShootingPlaybackObserverLedger&) = default;
};

}  // namespace kelmora
