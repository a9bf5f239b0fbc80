#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Shared/Versions/ShootingReviewRecord.hpp"

namespace kelmora {

// What the workspace model uses of the review-flag store, as one interface the owner implements over
// the store (the model never reaches the store's file itself); the assembly's adapter over
// ShootingPhotoFlags is the application's, tests implement it in memory. Keys are the alias keys of ONE
// photo, in priority order; the store reads the first existing record among them, applies the change
// and writes that one record under every key. The members are const: they change the store, never the
// access. Main queue; each call may take the store's lock.
class ShootingReviewFlagsAccess {
 public:
  virtual ~ShootingReviewFlagsAccess() = default;

  virtual ShootingReviewRecord record(const std::string& key) const = 0;
  virtual void setPick(const std::vector<std::string>& keys, bool pick) const = 0;
  virtual void setReject(const std::vector<std::string>& keys, bool reject) const = 0;
  virtual void setRating(const std::vector<std::string>& keys, std::int64_t rating) const = 0;
  virtual void setColor(const std::vector<std::string>& keys,
                        std::optional<ShootingColorTag> color) const = 0;
  virtual bool isUserDeleted(const std::string& key) const = 0;
};

// No review-flag store: reads as no marks and changes nothing.
class NoShootingReviewFlags final : public ShootingReviewFlagsAccess {
 public:
  ShootingReviewRecord record(const std::string&) const override { return ShootingReviewRecord::blank(); }
  void setPick(const std::vector<std::string>&, bool) const override {}
  void setReject(const std::vector<std::string>&, bool) const override {}
  void setRating(const std::vector<std::string>&, std::int64_t) const override {}
  void setColor(const std::vector<std::string>&, std::optional<ShootingColorTag>) const override {}
  bool isUserDeleted(const std::string&) const override { return false; }
};

}  // namespace kelmora
