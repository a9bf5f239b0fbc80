#pragma once

#include "Platform/Log/LogSink.hpp"

namespace kelmora {

// Writes "<UTC time> <level> <subsystem>/<category>: <text>" to standard error, one write per line so
// that lines of several threads never interleave.
class StderrSink final : public LogSink {
 public:
  void write(const LogRecord& record) override;
};

}  // namespace kelmora
