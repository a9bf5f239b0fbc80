#include "Mac/App/MediaBackendMessages.hpp"

#include <QtGlobal>

#include <cstdio>
#include <cstring>
#include <string>

#include "Platform/Log/Logger.hpp"
#include "Platform/Media/MediaLibraryLog.hpp"

namespace kelmora::MediaBackendMessages {

namespace {

QtMessageHandler previousHandler = nullptr;

const Logger& backendLog() {
  static const Logger log("app.kelmora", "media.qt");
  return log;
}

bool isMediaBackend(const char* category) {
  return category != nullptr && std::strncmp(category, "qt.multimedia", std::strlen("qt.multimedia")) == 0;
}

// Our own code logs through Logger and never writes qDebug: a debug line of Qt's default category comes
// from a plugin's leftover prints, such as the FFmpeg backend listing its codecs and probing each
// hardware decoder whenever a video opens.
bool isPluginDebugLine(QtMsgType type, const char* category) {
  return type == QtDebugMsg && (category == nullptr || std::strcmp(category, "default") == 0);
}

void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // A fatal message still ends the process the way Qt's handler does.
  if (type != QtFatalMsg && (isMediaBackend(context.category) || isPluginDebugLine(type, context.category))) {
    backendLog().debug(message.toStdString(),
                       {logPublic("category", std::string(context.category ? context.category : "default"))});
    return;
  }
  if (previousHandler != nullptr) {
    previousHandler(type, context, message);
  } else {
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
  }
}

}  // namespace

void install() {
  static const bool installed = [] {
    MediaLibraryLog::routeToLog();
    previousHandler = qInstallMessageHandler(handle);
    return true;
  }();
  (void)installed;
}

}  // namespace kelmora::MediaBackendMessages
