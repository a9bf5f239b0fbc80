#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Shared/Foundation/UUID.hpp"
#include "Shared/Viewer/ShootingFileStamp.hpp"

namespace kelmora {

// The filmstrip thumbnail requests in the air: joins a duplicate request for a photo whose decode is
// under way, and lets a forced reload mark the running decode as overtaken. Keys are
// "<session UUID>|<photo ID>|<cache identity or pending>"; all keys of one session and photo share the
// prefix up to the second "|", so another session's photo of the same ID never joins. A value; its
// owner keeps it on the main thread.
struct ShootingThumbFlight {
  enum class Admission { started, joined, superseded };

  std::set<std::string> inflight;
  std::set<std::string> superseded;

  static std::string key(const UUID& sessionID, std::string_view photoID,
                         const std::optional<ShootingFileStamp>& stamp);
  static std::string prefix(const UUID& sessionID, std::string_view photoID);

  // A flight of the photo in the air: `superseded` (and marked so) with bypass, else `joined`; the new
  // key is not added. Otherwise the key is added and the answer is `started`.
  Admission start(const UUID& sessionID, std::string_view photoID,
                  const std::optional<ShootingFileStamp>& stamp, bool bypass);
  // Ends every flight of the photo; true when one of them had been superseded.
  bool finish(const UUID& sessionID, std::string_view photoID);

  friend bool operator==(const ShootingThumbFlight&, const ShootingThumbFlight&) = default;
};

}  // namespace kelmora
