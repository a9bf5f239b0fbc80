/*
 * Gives the conversion view tests real JPEG files, a way to wait for asynchronous work, and
 * screenshots of widgets. The waiting helpers alternate between the program's main queue and Qt's
 * event loop, because work on one side can start work on the other. The fixture's methods build on
 * them: `pictures` writes files into the temporary folder, and `addAndWait` hands such paths to
 * the session's batch and pumps until the list is complete.
 */
#include "tests/Mac/Conversion/Views/ConversionViewFixture.hpp"

#include <QApplication>
#include <QPainter>

#include <gtest/gtest.h>

#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Support/Paths/BuildTree.hpp"

namespace kelmora::testing {

void writePicture(const std::filesystem::path& path, int width, int height, const char* format) {
  QImage image(width, height, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient gradient(0, 0, width, height);
  gradient.setColorAt(0, QColor(30, 90, 160));
  gradient.setColorAt(1, QColor(230, 170, 60));
  p.fillRect(image.rect(), gradient);
  // Dots of 3 x 3 pixels every 11 pixels, with every second row shifted by 5: row y = 0 starts at
  // x = 0, y = 7 at x = 5, y = 14 at x = 0 again.
  for (int y = 0; y < height; y += 7) {
    for (int x = (y / 7) % 2 * 5; x < width; x += 11)
      p.fillRect(x, y, 3, 3, QColor((x * 7) % 255, (y * 3) % 255, 120));
  }
  // The painter has to let go of the image before it is saved.
  p.end();
  std::filesystem::create_directories(path.parent_path());
  ASSERT_TRUE(image.save(QString::fromStdString(path.string()), format, 92)) << path;
}

void saveScreenshot(QWidget& widget, const std::string& name) {
  const std::filesystem::path folder = test::buildDirectory() / "artifacts" / "screenshots";
  std::filesystem::create_directories(folder);
  QPixmap shot = widget.grab();
  ASSERT_FALSE(shot.isNull());
  const auto path = folder / (name + ".png");
  ASSERT_TRUE(shot.save(QString::fromStdString(path.string()), "PNG")) << path;
}

bool pumpUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The predicate is tested before the clock, so a condition that already holds succeeds even with
  // a zero timeout.
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Waits for main-queue work (the run's reports) for a short slice, then lets Qt run its timers.
    MainQueue::runUntil([] { return false; }, std::chrono::milliseconds(5));
    QApplication::processEvents();
  }
  // Drains what the awaited work left behind, so callers can check the views straight away. The
  // predicate is not tested again afterwards.
  MainQueue::runUntilIdle();
  QApplication::processEvents();
  return true;
}

// Two rounds, because Qt events handled in the first may queue main-queue work, which may in turn
// post Qt events.
void pumpIdle() {
  MainQueue::runUntilIdle();
  QApplication::processEvents();
  MainQueue::runUntilIdle();
  QApplication::processEvents();
}

std::vector<std::filesystem::path> ConversionViewFixture::pictures(int count, int width, int height,
                                                                   const std::string& folder) {
  std::vector<std::filesystem::path> paths;
  for (int i = 0; i < count; ++i) {
    paths.push_back(dir / folder / ("img" + std::to_string(i) + ".jpg"));
    writePicture(paths.back(), width, height);
  }
  return paths;
}

void ConversionViewFixture::addAndWait(const std::vector<std::filesystem::path>& urls) {
  auto& batch = *session.batch();
  batch.addURLs(urls);
  ASSERT_TRUE(pumpUntil([&] {
    // Thumbnails are looked at only once adding is over, since the list may still grow until then.
    // A batch that ends up empty counts as done.
    if (*batch.isAddingFiles) return false;
    for (const auto& item : *batch.items) {
      if (!batch.listThumbnails().peek(item.id)) return false;
    }
    return true;
  }));
}

}  // namespace kelmora::testing
