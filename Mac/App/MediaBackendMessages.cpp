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

void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // A fatal message still ends the process the way Qt's handler does.
  if (type != QtFatalMsg && isMediaBackend(context.category)) {
    backendLog().debug(message.toStdString(), {logPublic("category", std::string(context.category))});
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
