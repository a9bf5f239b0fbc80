/*
 * Converts severities to and from their lower-case names through one shared table.
 */
#include "Platform/Log/LogLevel.hpp"

#include <array>

namespace kelmora {
namespace {
// Indexed by enumerator value, so the order must match LogLevel: notice is 2 and names[2] is
// "notice".
constexpr std::array<std::string_view, 5> names{"debug", "info", "notice", "error", "fault"};
}

std::string_view toString(LogLevel level) noexcept {
  return names[static_cast<std::size_t>(level)];
}

std::optional<LogLevel> logLevelFromString(std::string_view text) noexcept {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == text) return static_cast<LogLevel>(i);
  }
  return std::nullopt;
}

}  // namespace kelmora
