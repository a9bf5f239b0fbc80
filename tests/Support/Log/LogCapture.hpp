#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Log/LogLevel.hpp"
#include "Platform/Log/LogSinks.hpp"

namespace kelmora::test {

// Records every log line written while it lives, so a test can assert what was logged:
//   LogCapture capture;  ...  EXPECT_TRUE(capture.contains("SHOOT final commit"));
class LogCapture {
 public:
  struct Line {
    LogLevel level;
    std::string subsystem;
    std::string category;
    std::string text;
  };

  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<Line> lines() const;
  // True when some captured line's text contains `fragment`.
  bool contains(std::string_view fragment) const;

 private:
  class Sink;
  std::shared_ptr<Sink> sink_;
  LogSinks::Token token_;
};

}  // namespace kelmora::test
