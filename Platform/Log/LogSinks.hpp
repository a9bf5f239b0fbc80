#pragma once

#include <cstdint>
#include <memory>

#include "Platform/Log/LogSink.hpp"

namespace kelmora {

// The process-wide list of sinks every Logger writes to. At first use it holds standard error and,
// where a systemd journal listens and standard error is not already connected to it, the journal.
// Thread-safe.
class LogSinks {
 public:
  using Token = std::uint64_t;

  // Adds a sink (shared with the caller) and returns the token that removes it.
  static Token add(std::shared_ptr<LogSink> sink);
  static void remove(Token token);

  // Hands the record to every sink.
  static void dispatch(const LogRecord& record);
};

}  // namespace kelmora
