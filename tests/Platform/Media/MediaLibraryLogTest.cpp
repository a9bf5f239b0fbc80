// Guards against FFmpeg's diagnostics on standard error while a video plays: they belong in our log at
// debug level, one line each, and never on the terminal.
#include "Platform/Media/MediaLibraryLog.hpp"

extern "C" {
#include <libavutil/log.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "Platform/Log/LogSettings.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Log/LogCapture.hpp"

namespace kelmora {
namespace {

// What `body` writes to standard error.
template <class Body>
std::string standardErrorOf(const test::TempDir& dir, Body body) {
  const auto path = dir / "stderr.txt";
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(file, STDERR_FILENO);
  body();
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(file);
  ::close(saved);
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(MediaLibraryLog, FFmpegLinesGoToTheLogAtDebugLevelNotToStandardError) {
  test::TempDir dir{"media-log"};
  test::LogCapture capture;
  MediaLibraryLog::routeToLog();
  auto writeLines = [] {
    av_log(nullptr, AV_LOG_WARNING, "stream 1, offset 0x2c: partial file\n");
    av_log(nullptr, AV_LOG_ERROR, "error reading header\n");
    av_log(nullptr, AV_LOG_TRACE, "below the level: dropped\n");
  };
  // As the application runs, at its usual level: the terminal stays quiet.
  EXPECT_EQ(standardErrorOf(dir, writeLines), "");

  LogSettings::setMinimumLevel(LogLevel::debug);
  writeLines();
  LogSettings::setMinimumLevel(LogLevel::info);
  std::vector<std::string> logged;
  for (const auto& line : capture.lines()) {
    if (line.category != "media.ffmpeg") continue;
    EXPECT_EQ(line.level, LogLevel::debug) << line.text;
    logged.push_back(line.text);
  }
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0], "stream 1, offset 0x2c: partial file") << "one line, without its newline";
  EXPECT_EQ(logged[1], "error reading header");
}

}  // namespace
}  // namespace kelmora
