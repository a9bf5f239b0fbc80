#pragma once

// The real workspace window over a shooting of small real JPEGs, for the benches that press keys in it:
// the installed filmstrip, viewer, inspector and key monitor on the offscreen platform, the assembled
// model and the review-flag store writing its file. The caller makes the QApplication first.

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QColor>
#include <QImage>

#include <fmt/format.h>

#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Versions/ShootingPhotoFlags.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/Workspace/Views/ShootingLiveView.hpp"
#include "Mac/Workspace/Views/ShootingLiveViewPanes.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/Undo/UndoManager.hpp"

namespace kelmora::bench {

using Clock = std::chrono::steady_clock;

inline double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

inline double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto at = static_cast<std::size_t>(p * double(v.size() - 1) + 0.5);
  return v[std::min(at, v.size() - 1)];
}

// What the event loop runs between two key presses.
inline void settle() {
  for (int i = 0; i < 4; ++i) {
    QApplication::processEvents();
    MainQueue::runUntilIdle();
  }
}

class BenchWorkspaceWindow {
 public:
  // A window of 1400 × 900 showing an opened shooting of `photos` photos, settled, with advance after
  // rating off; null (with the reason on stderr) when the shooting did not open or showed no selection.
  static std::unique_ptr<BenchWorkspaceWindow> open(int photos, const std::string& name) {
    std::string pattern = "/tmp/kelmora-" + name + "-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) return nullptr;
    std::unique_ptr<BenchWorkspaceWindow> window(new BenchWorkspaceWindow(pattern));
    if (!window->build(photos)) return nullptr;
    return window;
  }

  ~BenchWorkspaceWindow() {
    view.reset();
    workspace.reset();
    if (flags) flags->flushNow();
    std::error_code error;
    std::filesystem::remove_all(root, error);
  }

  std::filesystem::path root;
  std::shared_ptr<ShootingPhotoFlags> flags;
  std::unique_ptr<LiveShootingStore> store;
  std::shared_ptr<UndoManager> undo = std::make_shared<UndoManager>();
  std::shared_ptr<Defaults> defaults;
  std::unique_ptr<ShootingWorkspaceAssembly> workspace;
  std::unique_ptr<ShootingLiveView> view;

  ImageCaptureBackgroundShootingService& model() const { return *workspace->model(); }

 private:
  explicit BenchWorkspaceWindow(std::filesystem::path at) : root(std::move(at)) {}

  static LiveShootingSession shootingOf(int count) {
    LiveShootingSession shooting;
    shooting.sessionID = UUID::random();
    shooting.name = "Bench";
    for (int i = 1; i <= count; ++i) {
      LiveShootingPhoto photo;
      photo.photoID = fmt::format("p{}", i);
      photo.sessionID = shooting.sessionID;
      photo.filename = fmt::format("IMG_{:05}.jpg", i);
      photo.committedName = photo.filename;
      photo.receivedAt = Date::fromSecondsSince1970(2'000 + i);
      shooting.photos.push_back(photo);
    }
    return shooting;
  }

  bool build(int photos) {
    namespace fs = std::filesystem;
    // Small real JPEGs, so that the viewer and the thumbnails have something to decode.
    const fs::path originals = root / "Originals";
    fs::create_directories(originals);
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(QColor(120, 140, 160));
    const fs::path first = originals / "IMG_00001.jpg";
    if (!image.save(QString::fromStdString(first.string()), "JPEG", 80)) return false;
    for (int i = 2; i <= photos; ++i) fs::copy_file(first, originals / fmt::format("IMG_{:05}.jpg", i));

    flags = ShootingPhotoFlags::make({root / "shooting-photo-flags.json"});
    store = std::make_unique<LiveShootingStore>(LiveShootingStore::Locations{root / "Library", std::nullopt});
    defaults =
        std::make_shared<Defaults>("app.kelmora", root / "defaults.json", Defaults::Options{std::nullopt});
    ShootingWorkspaceAssembly::Options options;
    options.environment.store = store.get();
    options.environment.defaults = defaults;
    options.flags = flags.get();
    workspace = std::make_unique<ShootingWorkspaceAssembly>(std::move(options));
    model().setAdvanceAfterRating(false);
    const auto shooting = shootingOf(photos);
    if (!workspace->topics().history()->presentLiveHistory(
            shooting, [&](const LiveShootingPhoto& photo) -> std::optional<fs::path> {
              return originals / photo.committedName;
            })) {
      std::fprintf(stderr, "the shooting did not open\n");
      return false;
    }

    ShootingLiveViewInputs inputs;
    inputs.workspace = workspace.get();
    view = std::make_unique<ShootingLiveView>(inputs, defaults, nullptr,
                                              std::make_shared<ShootingLiveViewPanes>());
    view->setUndoManager(undo);
    view->resize(1400, 900);
    view->show();
    settle();
    if (model().selection().filmstripItems->size() != static_cast<std::size_t>(photos) ||
        !model().selection().selectedPhotoID.value()) {
      std::fprintf(stderr, "expected %d photos and a selection, the filmstrip has %zu\n", photos,
                   model().selection().filmstripItems->size());
      return false;
    }
    return true;
  }
};

}  // namespace kelmora::bench
