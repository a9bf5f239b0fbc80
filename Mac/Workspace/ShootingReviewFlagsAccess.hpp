#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Shared/Versions/ShootingReviewRecord.hpp"

namespace kelmora {

// What the workspace model uses of the review-flag store, as one set of calls the owner connects to the
// store (the model never reaches the store's file itself). Keys are the alias keys of ONE photo, in
// priority order; the store reads the first existing record among them, applies the change and writes
// that one record under every key. Main queue; each call may take the store's lock. A missing call
// reads as no marks and changes nothing.
struct ShootingReviewFlagsAccess {
  std::function<ShootingReviewRecord(const std::string& key)> record;
  std::function<void(const std::vector<std::string>& keys, bool pick)> setPick;
  std::function<void(const std::vector<std::string>& keys, bool reject)> setReject;
  std::function<void(const std::vector<std::string>& keys, std::int64_t rating)> setRating;
  std::function<void(const std::vector<std::string>& keys, std::optional<ShootingColorTag> color)> setColor;
  std::function<bool(const std::string& key)> isUserDeleted;
};

}  // namespace kelmora
