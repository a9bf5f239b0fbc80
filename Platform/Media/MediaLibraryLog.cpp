/*
 * Redirects FFmpeg's diagnostics into the program's log through a callback installed once.
 */
#include "Platform/Media/MediaLibraryLog.hpp"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "Platform/Log/Logger.hpp"

namespace kelmora::MediaLibraryLog {

namespace {

const Logger& ffmpegLog() {
  static const Logger log("app.kelmora", "media.ffmpeg");
  return log;
}

void logCallback(void* context, int level, const char* format, va_list arguments) {
  // FFmpeg leaves level filtering to the callback; higher numbers are more verbose.
  if (level > av_log_get_level()) return;
  // Longer lines are cut to 1023 characters plus the terminator.
  char line[1024];
  int prefix = 1;
  // FFmpeg's own formatting adds the "[component @ address]" prefix and keeps partial lines apart.
  av_log_format_line2(context, level, format, arguments, line, sizeof line, &prefix);
  if (const auto text = logLine(line); !text.empty()) ffmpegLog().debug(text);
}

}  // namespace

std::string_view logLine(std::string_view formatted) {
  // "done\r\n" gives "done"; a bare "\n" gives an empty view, which the callback skips.
  while (!formatted.empty() && (formatted.back() == '\n' || formatted.back() == '\r'))
    formatted.remove_suffix(1);
  return formatted;
}

void routeToLog() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(logCallback); });
}

}  // namespace kelmora::MediaLibraryLog
