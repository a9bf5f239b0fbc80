#pragma once

#include "Platform/Log/LogLevel.hpp"

namespace kelmora {

// Process-wide switches of the log. The environment overrides them at every line:
// KELMORA_LOG_LEVEL=debug|info|notice|error|fault, KELMORA_LOG_PRIVATE=1 to show private values.
// Thread-safe.
class LogSettings {
 public:
  // Lines below this level are dropped (default info).
  static void setMinimumLevel(LogLevel level) noexcept;
  static LogLevel minimumLevel() noexcept;

  // The debug setting that shows private values in clear (default off).
  static void setRevealPrivate(bool reveal) noexcept;
  static bool revealPrivate() noexcept;
};

}  // namespace kelmora
