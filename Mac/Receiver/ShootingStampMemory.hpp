#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "Shared/Viewer/ShootingFileStamp.hpp"

namespace kelmora {

// Recently read file stamps by path, reused for a short window so repeated checks do not hit the disk.
// A plain value: the owner guards it with its own lock and never holds that lock while reading a file.
//
// Times are steady-clock points, never wall-clock dates: the window measures how long ago a stamp was
// read, and a wall clock set back an hour would otherwise keep a stamp for that hour. The owner passes
// the clock it measures its other work against (the viewer passes its main queue's, which tests drive).
struct ShootingStampMemory {
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds reuseInterval{2};

  struct Entry {
    ShootingFileStamp stamp;
    Clock::time_point at;
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  std::map<std::string, Entry> values;

  // The stamp of `path` when it was stored less than reuseInterval before `now` (a `now` before the
  // entry's time still finds it); nothing otherwise.
  std::optional<ShootingFileStamp> cached(const std::string& path, Clock::time_point now) const;
  void store(const std::string& path, ShootingFileStamp stamp, Clock::time_point at);
  void invalidate(const std::string& path);

  friend bool operator==(const ShootingStampMemory&, const ShootingStampMemory&) = default;
};

}  // namespace kelmora
