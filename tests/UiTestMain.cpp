#include <QApplication>

#include <gtest/gtest.h>

#include "Platform/ImageIO/ImageReader.hpp"

// Views are tested on the offscreen platform so the suite runs without a display.
int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // The player plays through the FFmpeg backend, as the application does.
  if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
  // As the application does, before any thread: their start writes the environment.
  kelmora::ImageReader::startLibraries();
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
