#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <variant>

namespace kelmora {

// The aspect constraint a crop was made with: free, the turned image's own aspect, or a ratio.
struct CropAspectLock {
  struct Free {
    bool operator==(const Free&) const = default;
  };
  struct Original {
    bool operator==(const Original&) const = default;
  };
  struct Ratio {
    double width = 1;
    double height = 1;
    bool operator==(const Ratio&) const = default;
  };

  std::variant<Free, Original, Ratio> kind;

  static CropAspectLock free() { return {Free{}}; }
  static CropAspectLock original() { return {Original{}}; }
  static CropAspectLock ratio(double width, double height) { return {Ratio{width, height}}; }
  static CropAspectLock square() { return ratio(1, 1); }
  static CropAspectLock threeTwo() { return ratio(3, 2); }
  static CropAspectLock fourThree() { return ratio(4, 3); }
  static CropAspectLock sixteenNine() { return ratio(16, 9); }

  bool isFree() const { return std::holds_alternative<Free>(kind); }
  // `free` becomes absent; every other lock is kept.
  std::optional<CropAspectLock> storedOrNil() const;
  // Absent becomes `free`.
  static CropAspectLock restored(const std::optional<CropAspectLock>& lock) { return lock.value_or(free()); }

  bool operator==(const CropAspectLock&) const = default;
};

// {"free": {}}, {"original": {}} or {"ratio": {"width": w, "height": h}}; exactly one known member.
void to_json(nlohmann::json& j, const CropAspectLock& lock);
void from_json(const nlohmann::json& j, CropAspectLock& lock);

}  // namespace kelmora
