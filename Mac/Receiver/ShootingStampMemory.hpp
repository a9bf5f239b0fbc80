#pragma once

#include <map>
#include <optional>
#include <string>

#include "Shared/Foundation/Date.hpp"
#include "Shared/Viewer/ShootingFileStamp.hpp"

namespace kelmora {

// Recently read file stamps by path, reused for a short window so repeated checks do not hit the disk.
// A plain value: the owner guards it with its own lock and never holds that lock while reading a file.
struct ShootingStampMemory {
  static constexpr double reuseInterval = 2.0;  // seconds

  struct Entry {
    ShootingFileStamp stamp;
    Date at;
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  std::map<std::string, Entry> values;

  // The stamp of `path` when it was stored less than reuseInterval before `now` (a clock that went back
  // still finds it); nothing otherwise.
  std::optional<ShootingFileStamp> cached(const std::string& path, Date now) const;
  void store(const std::string& path, ShootingFileStamp stamp, Date at);
  void invalidate(const std::string& path);

  friend bool operator==(const ShootingStampMemory&, const ShootingStampMemory&) = default;
};

}  // namespace kelmora
