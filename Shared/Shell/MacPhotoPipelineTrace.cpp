/*
 * Converts trace events to names and back through one table.
 */
#include "Shared/Shell/MacPhotoPipelineTrace.hpp"

#include <array>

namespace kelmora::MacPhotoPipelineTrace {

namespace {
// Indexed by the enum's value, so order and count must match `Event`; otherwise rawValue() gives a
// wrong name or reads past the end.
constexpr std::array<std::string_view, 8> kNames{"start",     "end",    "queued",  "waiting",
                                                 "cancelled", "failed", "skipped", "mark"};
}

std::string_view rawValue(Event event) {
  return kNames[static_cast<std::size_t>(event)];
}

std::optional<Event> eventFromRawValue(std::string_view text) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == text) return static_cast<Event>(i);
  }
  return std::nullopt;
}

}  // namespace kelmora::MacPhotoPipelineTrace
