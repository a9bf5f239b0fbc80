#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace kelmora {

// Applying the shooting's white balance to all photos discards every photo's own one: the user confirms
// first when any photo has one, and only a confirmed apply over overrides clears and refreshes. Pure.
namespace ShootingWhiteBalanceApplyAll {

struct Outcome {
  bool clearsOverrides = false;
  std::set<std::string> refreshIDs;
  bool operator==(const Outcome&) const = default;
};

bool needsConfirmation(std::int64_t individualCount);
Outcome outcome(bool confirmed, bool hasOverrides, const std::set<std::string>& changedIDs);

}  // namespace ShootingWhiteBalanceApplyAll

}  // namespace kelmora
