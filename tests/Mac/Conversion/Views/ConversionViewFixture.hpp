#pragma once
// The conversion views' test set-up: a profiles store and a destination store over their own defaults
// file, a session store with its own notification centre, real image files written with Qt, and
// screenshots into build/artifacts/screenshots.

#include <QImage>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Mac/Conversion/ImageConvertProfilesStore.hpp"
#include "Mac/Conversion/ImageConvertSessionStore.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Observation/NotificationCenter.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora::testing {

// A textured picture (so encoded sizes depend on quality), saved by Qt in the format of the extension.
void writePicture(const std::filesystem::path& path, int width, int height, const char* format = "JPEG");

// Saves widget.grab() as <name>.png under build/artifacts/screenshots; fails the test when it cannot.
void saveScreenshot(QWidget& widget, const std::string& name);

// Drives the main queue and the Qt event loop until `predicate` holds; false after `timeout`.
bool pumpUntil(const std::function<bool()>& predicate,
               std::chrono::milliseconds timeout = std::chrono::seconds(30));
void pumpIdle();

struct ConversionViewFixture {
  test::TempDir dir{"kelmora-convert-view"};
  std::shared_ptr<Defaults> defaults = std::make_shared<Defaults>(
      "app.kelmora", dir / "defaults.json", Defaults::Options{.autoFlushDelay = std::nullopt});
  NotificationCenter center;
  ImageConvertProfilesStore profiles{defaults};
  ImageConvertSessionStore session{center};

  // Writes `count` pictures named img<i>.jpg into a folder of their own and returns their paths.
  std::vector<std::filesystem::path> pictures(int count, int width = 600, int height = 400,
                                              const std::string& folder = "in");
  // Adds the files to the batch and waits until they are listed with their thumbnails.
  void addAndWait(const std::vector<std::filesystem::path>& urls);
};

}  // namespace kelmora::testing
