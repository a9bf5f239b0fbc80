/*
 * Formats a record as one UTC line and writes it straight to the descriptor, without stdio
 * buffering.
 */
#include "Platform/Log/StderrSink.hpp"

#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

#include <fmt/format.h>

namespace kelmora {

void StderrSink::write(const LogRecord& record) {
  const auto since = record.time.time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
  // What is left after the whole seconds: 12.345 s gives 12 and 345.
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since - seconds).count();
  const std::time_t whole = static_cast<std::time_t>(seconds.count());
  std::tm parts{};
  ::gmtime_r(&whole, &parts);
  const std::string line =
      fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z {} {}/{}: {}\n", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, millis,
                  toString(record.level), record.subsystem, record.category, record.text);
  const char* data = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    const ssize_t n = ::write(STDERR_FILENO, data, left);
    // A signal interrupted the call before anything was written, so the same bytes are tried
    // again.
    if (n < 0 && errno == EINTR) continue;
    // Any other failure drops the rest of the line.
    if (n <= 0) return;
    // After a partial write, continue with the first unwritten byte.
    data += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace kelmora
