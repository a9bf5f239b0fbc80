/*
 * Grabs a widget's current look and writes it as a PNG below the build directory. A failed ASSERT
 * leaves this helper alone, so the calling test is marked failed but runs on.
 */
#pragma once

#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/Support/Paths/BuildTree.hpp"

namespace kelmora::test {

// Saves `widget` as build/artifacts/screenshots/<name>.png.
inline void saveReceiveScreenshot(QWidget& widget, const std::string& name) {
  std::filesystem::path folder = buildDirectory() / "artifacts" / "screenshots";
  std::filesystem::create_directories(folder);
  QPixmap shot = widget.grab();
  ASSERT_FALSE(shot.isNull());
  auto path = folder / (name + ".png");
  ASSERT_TRUE(shot.save(QString::fromStdString(path.string()), "PNG")) << path;
}

}  // namespace kelmora::test
