// Times the shooting workspace's keys in a shooting of 10,000 photos, over the real workspace window (the
// installed filmstrip, viewer, inspector and key monitor on the offscreen platform, the assembled model,
// the review-flag store writing its file), and prints one "case=<name> ..." line per figure:
// - key-to-selection: a Right arrow key event sent to the window until the model publishes the next
//   selected photo (through the application's key monitor, the key handler and the viewer's
//   navigation), median and p99 in ms, against one 16 ms frame; the event loop runs between presses;
// - key-handled: the same presses until the key event returned (everything the main thread does at once);
// - mark: a P key press on the selected photo without advance until the pick is written through the
//   flag store and published (ms per mark);
// - mark-all: Ctrl+A then P over every visible photo, in ms per photo marked;
// - reference: the flag store's setPick alone for one photo, in the same run.
//
//   bench_ShootingWorkspaceKeyBench [photos] [presses]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>

#include <fmt/format.h>

#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Versions/ShootingPhotoFlags.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/Workspace/Views/ShootingLiveView.hpp"
#include "Mac/Workspace/Views/ShootingLiveViewPanes.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/ProcessInfo/ProcessInfo.hpp"
#include "Platform/Undo/UndoManager.hpp"

namespace {

using namespace kelmora;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// XKB keycodes of the keys pressed.
constexpr quint32 kRight = 114, kP = 33, kA = 38;

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto at = static_cast<std::size_t>(p * double(v.size() - 1) + 0.5);
  return v[std::min(at, v.size() - 1)];
}

void settle() {
  for (int i = 0; i < 4; ++i) {
    QApplication::processEvents();
    MainQueue::runUntilIdle();
  }
}

LiveShootingSession shootingOf(int count) {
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

void press(QWidget* to, int key, quint32 scanCode, Qt::KeyboardModifiers modifiers, const QString& text) {
  QKeyEvent event(QEvent::KeyPress, key, modifiers, scanCode, 0, 0, text);
  QApplication::sendEvent(to, &event);
}

std::string line(const std::string& name, const std::vector<double>& values) {
  const double median = percentile(values, 0.5);
  return fmt::format("case={} samples={} median_ms={:.3f} p99_ms={:.3f} frame_share={:.2f}", name,
                     values.size(), median, percentile(values, 0.99), median / 16.0);
}

}  // namespace

int main(int argc, char** argv) {
  // The processors this process may run on (its affinity and cgroup quota), which its pools size to.
  std::printf("processors=%u\n", kelmora::ProcessInfo::activeProcessorCount());
  const int photos = argc > 1 ? std::atoi(argv[1]) : 10'000;
  const int presses = argc > 2 ? std::atoi(argv[2]) : 200;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  char pattern[] = "/tmp/kelmora-key-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const fs::path root = pattern;

  // Small real JPEGs, so that the viewer and the thumbnails have something to decode.
  const fs::path originals = root / "Originals";
  fs::create_directories(originals);
  QImage image(320, 240, QImage::Format_RGB32);
  image.fill(QColor(120, 140, 160));
  const fs::path first = originals / "IMG_00001.jpg";
  if (!image.save(QString::fromStdString(first.string()), "JPEG", 80)) return 1;
  for (int i = 2; i <= photos; ++i) fs::copy_file(first, originals / fmt::format("IMG_{:05}.jpg", i));

  auto flags = ShootingPhotoFlags::make({root / "shooting-photo-flags.json"});
  LiveShootingStore store(LiveShootingStore::Locations{root / "Library", std::nullopt});
  auto undo = std::make_shared<UndoManager>();
  auto defaults =
      std::make_shared<Defaults>("app.kelmora", root / "defaults.json", Defaults::Options{std::nullopt});
  ShootingWorkspaceAssembly::Options options;
  options.environment.store = &store;
  options.environment.defaults = defaults;
  options.flags = flags.get();
  auto workspace = std::make_unique<ShootingWorkspaceAssembly>(std::move(options));
  auto& model = *workspace->model();
  model.setAdvanceAfterRating(false);
  const auto shooting = shootingOf(photos);
  if (!model.presentLiveHistory(shooting, [&](const LiveShootingPhoto& photo) -> std::optional<fs::path> {
        return originals / photo.committedName;
      })) {
    std::fprintf(stderr, "the shooting did not open\n");
    return 1;
  }

  ShootingLiveViewInputs inputs;
  inputs.workspace = workspace.get();
  auto view = std::make_unique<ShootingLiveView>(inputs, defaults, nullptr,
                                                 std::make_shared<ShootingLiveViewPanes>());
  view->setUndoManager(undo);
  view->resize(1400, 900);
  view->show();
  settle();
  if (model.filmstripItems->size() != static_cast<std::size_t>(photos) || !model.selectedPhotoID.value()) {
    std::fprintf(stderr, "expected %d photos and a selection, the filmstrip has %zu\n", photos,
                 model.filmstripItems->size());
    return 1;
  }

  std::optional<Clock::time_point> published;
  auto watch =
      model.selectedPhotoID.subscribe([&](const auto&) { published = Clock::now(); }, {.skipFirst = true});

  std::vector<double> toSelection, handled;
  for (int i = 0; i < presses; ++i) {
    published.reset();
    const auto start = Clock::now();
    press(view.get(), Qt::Key_Right, kRight, {}, {});
    handled.push_back(ms(Clock::now() - start));
    if (published) toSelection.push_back(ms(*published - start));
    settle();  // what the event loop runs between two key presses
  }

  std::vector<double> mark;
  for (int i = 0; i < presses; ++i) {
    const auto selected = model.selectedPhotoID.value();
    if (!selected) break;
    const auto start = Clock::now();
    press(view.get(), Qt::Key_P, kP, {}, QStringLiteral("p"));
    mark.push_back(ms(Clock::now() - start));
    settle();
    press(view.get(), Qt::Key_Right, kRight, {}, {});
    settle();
  }

  press(view.get(), Qt::Key_A, kA, Qt::ControlModifier, QStringLiteral("a"));
  settle();
  const std::size_t all = model.selectedPhotoIDs->size();
  const auto allStart = Clock::now();
  press(view.get(), Qt::Key_P, kP, {}, QStringLiteral("p"));
  const double allMs = ms(Clock::now() - allStart);
  settle();

  std::vector<double> reference;
  for (int i = 0; i < presses; ++i) {
    const std::set<std::string> keys{fmt::format("ref{}", i)};
    const auto start = Clock::now();
    flags->setPick(keys, true);
    reference.push_back(ms(Clock::now() - start));
  }

  std::printf("%s\n", line(fmt::format("key-to-selection photos={} published={}", photos, toSelection.size()),
                           toSelection)
                          .c_str());
  std::printf("%s\n", line("key-handled", handled).c_str());
  std::printf("%s\n", line("mark", mark).c_str());
  std::printf("%s\n", fmt::format("case=mark-all photos={} total_ms={:.1f} ms_per_mark={:.4f}", all, allMs,
                                  all > 0 ? allMs / double(all) : 0.0)
                          .c_str());
  std::printf("%s\n", line("reference setPick", reference).c_str());
  watch = {};
  view.reset();
  workspace.reset();
  flags->flushNow();
  std::error_code error;
  fs::remove_all(root, error);
  return 0;
}
