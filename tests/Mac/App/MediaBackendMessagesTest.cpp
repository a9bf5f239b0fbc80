// Guards against the media backend's inner lines on the terminal while a video plays: Qt's
// "qt.multimedia" messages and the backend's plain debug prints (its hardware probe) go to our log at
// debug level, and every other Qt message still reaches the handler that was there before.
#include "Mac/App/MediaBackendMessages.hpp"

#include <QLoggingCategory>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Log/LogSettings.hpp"
#include "tests/Support/Log/LogCapture.hpp"

namespace kelmora {
namespace {

std::vector<std::string>* handedOn = nullptr;

void recordHandedOn(QtMsgType, const QMessageLogContext& context, const QString& message) {
  if (handedOn != nullptr) handedOn->push_back(std::string(context.category) + ": " + message.toStdString());
}

TEST(MediaBackendMessages, TheBackendsLinesGoToTheLogAtDebugAndTheRestGoesOn) {
  std::vector<std::string> passed;
  handedOn = &passed;
  const QtMessageHandler before = qInstallMessageHandler(recordHandedOn);
  MediaBackendMessages::install();
  test::LogCapture capture;
  LogSettings::setMinimumLevel(LogLevel::debug);

  const QLoggingCategory decoder("qt.multimedia.ffmpeg.decoder");
  const QLoggingCategory player("qt.multimedia.player");
  const QLoggingCategory ours("kelmora.viewer");
  qCWarning(decoder) << "Using Qt multimedia with FFmpeg version 5.1";
  qCCritical(player) << "no audio output";
  qCWarning(ours) << "a warning of our own";
  qDebug() << "Checking HW acceleration for decoder h264";
  qWarning() << "a plain warning";

  LogSettings::setMinimumLevel(LogLevel::info);
  qInstallMessageHandler(before);
  handedOn = nullptr;

  std::vector<std::string> logged;
  for (const auto& line : capture.lines()) {
    if (line.category != "media.qt") continue;
    EXPECT_EQ(line.level, LogLevel::debug) << line.text;
    logged.push_back(line.text);
  }
  ASSERT_EQ(logged.size(), 3u);
  EXPECT_NE(logged[0].find("Using Qt multimedia"), std::string::npos) << logged[0];
  EXPECT_NE(logged[1].find("no audio output"), std::string::npos) << logged[1];
  EXPECT_NE(logged[2].find("Checking HW acceleration"), std::string::npos) << logged[2];
  EXPECT_EQ(passed,
            (std::vector<std::string>{"kelmora.viewer: a warning of our own", "default: a plain warning"}));
}

}  // namespace
}  // namespace kelmora
