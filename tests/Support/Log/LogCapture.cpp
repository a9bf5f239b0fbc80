/*
 * Registers a sink for the life of the capture and copies each record it receives into a list; one
 * mutex in the sink guards that list for writes and queries alike.
 */
#include "tests/Support/Log/LogCapture.hpp"

#include <algorithm>

namespace kelmora::test {

class LogCapture::Sink final : public LogSink {
 public:
  void write(const LogRecord& record) override {
    std::lock_guard lock(mutex);
    lines.push_back({record.level, std::string(record.subsystem), std::string(record.category),
                     std::string(record.text)});
  }

  mutable std::mutex mutex;
  std::vector<Line> lines;
};

// The header declares sink_ before token_, so the sink exists by the time it is registered.
LogCapture::LogCapture() : sink_(std::make_shared<Sink>()), token_(LogSinks::add(sink_)) {}

LogCapture::~LogCapture() {
  LogSinks::remove(token_);
}

std::vector<LogCapture::Line> LogCapture::lines() const {
  std::lock_guard lock(sink_->mutex);
  return sink_->lines;
}

bool LogCapture::contains(std::string_view fragment) const {
  std::lock_guard lock(sink_->mutex);
  return std::any_of(sink_->lines.begin(), sink_->lines.end(),
                     [fragment](const Line& line) { return line.text.find(fragment) != std::string::npos; });
}

}  // namespace kelmora::test
