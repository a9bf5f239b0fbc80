/*
 * Holds the minimum level and the private-value switch in two process-wide atomics, consulting the
 * environment first on each read.
 */
#include "Platform/Log/LogSettings.hpp"

#include <atomic>
#include <cstdlib>
#include <string_view>

namespace kelmora {
namespace {
std::atomic<LogLevel> minimum{LogLevel::info};
std::atomic<bool> reveal{false};
}  // namespace

void LogSettings::setMinimumLevel(LogLevel level) noexcept {
  minimum.store(level, std::memory_order_relaxed);
}

LogLevel LogSettings::minimumLevel() noexcept {
  if (const char* text = std::getenv("KELMORA_LOG_LEVEL")) {
    // An unknown name such as "verbose" falls through to the stored level.
    if (auto level = logLevelFromString(text)) return *level;
  }
  return minimum.load(std::memory_order_relaxed);
}

void LogSettings::setRevealPrivate(bool value) noexcept {
  reveal.store(value, std::memory_order_relaxed);
}

bool LogSettings::revealPrivate() noexcept {
  // Only the exact text "1" counts, so the environment can turn this on but not off.
  if (const char* text = std::getenv("KELMORA_LOG_PRIVATE"); text && std::string_view(text) == "1")
    return true;
  return reveal.load(std::memory_order_relaxed);
}

}  // namespace kelmora
