#include "Platform/ImageIO/ImageLibraryLog.hpp"

#include <glib.h>

#include <mutex>
#include <string_view>

#include "Platform/Log/LogLevel.hpp"
#include "Platform/Log/LogSettings.hpp"
#include "Platform/Log/Logger.hpp"

namespace kelmora::imageio {

namespace {

const Logger& libraryLog() {
  static const Logger* logger = new Logger("app.kelmora", "imageio.library");  // used at exit too
  return *logger;
}

std::string_view levelName(GLogLevelFlags level) {
  if ((level & G_LOG_LEVEL_ERROR) != 0) return "error";
  if ((level & G_LOG_LEVEL_CRITICAL) != 0) return "critical";
  if ((level & G_LOG_LEVEL_WARNING) != 0) return "warning";
  if ((level & G_LOG_LEVEL_MESSAGE) != 0) return "message";
  if ((level & G_LOG_LEVEL_INFO) != 0) return "info";
  return "debug";
}

void vipsMessage(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
  // libvips says something at every operation (its info level); nothing to do unless debug lines are kept.
  if (LogSettings::minimumLevel() > LogLevel::debug) return;
  std::string_view text = message != nullptr ? message : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  if (text.empty()) return;
  libraryLog().debug(text, {logPublic("library", domain != nullptr ? domain : "glib"),
                            logPublic("level", levelName(level))});
}

}  // namespace

void routeVipsMessagesToLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Every level but a fatal error (which still ends the process, as GLib's own handler would).
    const auto levels = static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK & ~G_LOG_LEVEL_ERROR);
    g_log_set_handler("VIPS", levels, vipsMessage, nullptr);
  });
}

void logJpegMessage(j_common_ptr info) {
  if (LogSettings::minimumLevel() > LogLevel::debug) return;
  char text[JMSG_LENGTH_MAX] = {};
  (*info->err->format_message)(info, text);
  if (text[0] != '\0') libraryLog().debug(text, {logPublic("library", "libjpeg")});
}

}  // namespace kelmora::imageio
