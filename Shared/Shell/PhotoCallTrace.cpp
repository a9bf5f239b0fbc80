/*
 * Maps results to names and back through one table, and builds the placeholder snapshot around the
 * caller's context.
 */
#include "Shared/Shell/PhotoCallTrace.hpp"

#include <array>

namespace kelmora::PhotoCallTrace {

namespace {
// Indexed by the enumerator's value, so the order must match the declaration of Result; a new case
// needs its name at the same position.
constexpr std::array<std::string_view, 5> kNames{"success", "cancelled", "discarded", "failed", "skipped"};
}

std::string_view rawValue(Result result) {
  return kNames[static_cast<std::size_t>(result)];
}

std::optional<Result> resultFromRawValue(std::string_view text) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == text) return static_cast<Result>(i);
  }
  return std::nullopt;
}

StallSnapshot mainThreadStallSnapshot(std::optional<std::string_view> lastKnownContext) {
  return StallSnapshot{"unknown", std::nullopt, "-",
                       "unknown", "-",          std::string(lastKnownContext.value_or("idle"))};
}

}  // namespace kelmora::PhotoCallTrace
