#pragma once

#include <optional>
#include <string>

#include "Shared/Session/LiveShootingPhoto.hpp"

namespace kelmora {

// What a commit of the intake came to (ShootingIntake::CommitOutcome). received: the new record.
// duplicate: the record already held for this capture. staged: the still of a Live Photo waits for its
// video (no record yet). `photoID` is the key the photo is held under, which differs from the request's
// when another device or identity already held that key.
struct ShootingIntakeOutcome {
  enum class Kind { received, duplicate, staged };
  Kind kind = Kind::received;
  std::optional<LiveShootingPhoto> photo;
  std::string photoID;
  std::string committedName;
};

}  // namespace kelmora
