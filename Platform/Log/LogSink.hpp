#pragma once

#include <chrono>
#include <string_view>

#include "Platform/Log/LogLevel.hpp"

namespace kelmora {

// One finished log line as the sinks receive it; `text` is already redacted and on one line.
struct LogRecord {
  std::chrono::system_clock::time_point time;
  LogLevel level;
  std::string_view subsystem;
  std::string_view category;
  std::string_view text;
};

// Where log lines go. write() is called on whatever thread logs, possibly on several at once, so a
// sink is thread-safe; it must not log itself.
class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void write(const LogRecord& record) = 0;
};

}  // namespace kelmora
