// Scroll-frame time of the filmstrip: a library shooting of every JPEG in a folder, the filmstrip part
// on the offscreen platform, scrolled end to end by page steps while its thumbnails decode; each step's
// synchronous repaint is timed. Prints "case=scrollFrame placement=<p> steps=<n> medianMs=<m>
// p95Ms=<p>". The library lives in a temporary folder of its own.
//
//   bench_FilmstripScrollBench <folder of JPEGs>

#include <QApplication>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "Mac/CameraTransfer/ShootingTransferLedger.hpp"
#include "Mac/Filmstrip/Views/ShootingFilmstripPane.hpp"
#include "Mac/Filmstrip/Views/ShootingFilmstripView.hpp"
#include "Mac/Receiver/ShootingSessionIndex.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingDeletionTombstone.hpp"
#include "Mac/Store/ShootingStorageEngine.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Mac/Versions/ShootingPhotoFlags.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/Workspace/ShootingWorkspaceFilmstripModel.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewInputs.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/ProcessInfo/ProcessInfo.hpp"
#include "tests/Mac/Workspace/Views/StandInLiveViewContext.hpp"

// Builds a shooting on disk, reads it back through a store, opens it as history and scrolls one
// filmstrip pane in two placements. Exits with 2 when no folder is given and with 1 when the
// shooting cannot be written or presented.
int main(int argc, char** argv) {
  // The processors this process may run on (its affinity and cgroup quota), which its pools size to.
  std::printf("processors=%u\n", kelmora::ProcessInfo::activeProcessorCount());
  using namespace kelmora;
  namespace fs = std::filesystem;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder of JPEGs>\n", argv[0]);
    return 2;
  }
  // Qt picks its platform plugin while QApplication is constructed, so this has to be set before
  // that.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // mkdtemp writes the chosen name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char tmpl[] = "/tmp/kelmora-scroll-bench-XXXXXX";
  const fs::path root = mkdtemp(tmpl);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
  QApplication app(argc, argv);

  const fs::path library = root / "Library.kelmoralibrary";
  const fs::path appData = root / "data" / "Kelmora";
  LiveShootingSession shooting;
  shooting.sessionID = UUID::random();
  shooting.name = "Bench";
  shooting.createdAt = Date::fromSecondsSince1970(1'000);
  shooting.updatedAt = shooting.createdAt;
  shooting.state = LiveShootingLifecycle::ended;
  shooting.attributesMigrationVersion = 1;
  shooting.storage = ShootingStorageRecord::library();
  const fs::path container = library / "Shootings" / shooting.sessionID.string();
  fs::create_directories(container / "Originals");
  std::vector<fs::path> files;
  // Every entry is taken without a look at its type, so the folder must hold nothing but the
  // pictures. The iteration order is unspecified; the sort below makes runs over the same folder
  // comparable.
  for (const auto& entry : fs::directory_iterator(argv[1])) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (std::size_t i = 0; i < files.size(); ++i) {
    LiveShootingPhoto fields;
    fields.photoID = "p" + std::to_string(i);
    fields.sessionID = shooting.sessionID;
    fields.sourceDeviceID = "bench";
    fields.filename = files[i].filename().string();
    fields.committedName = fields.filename;
    // One second apart in sorted order: the first file gets 2000, the fourth 2003, so no two
    // photos share a time.
    fields.receivedAt = Date::fromSecondsSince1970(2'000 + static_cast<double>(i));
    shooting.photos.push_back(LiveShootingPhoto::make(fields));
    // A hard link avoids copying the pictures, but it needs the folder and /tmp on the same file
    // system; otherwise this overload throws.
    fs::create_hard_link(files[i], container / "Originals" / fields.committedName);
  }
  if (!ShootingStorageEngine::writeShooting(shooting, container)) return 1;

  // The store gets only a pointer to this, so it is declared first and destroyed after the store.
  ShootingDeletionTombstone tombstone(appData);
  LiveShootingStore::Locations locations{library, std::nullopt};
  locations.tombstone = &tombstone;
  LiveShootingStore store(locations);
  auto index = ShootingSessionIndex::make({appData, {}, {}});
  auto flags = ShootingPhotoFlags::make({appData / std::string(ShootingPhotoFlags::fileName)});
  ShootingTransferLedger::Options ledgerOptions;
  ledgerOptions.file = appData / std::string(ShootingTransferLedger::fileName);
  ShootingTransferLedger ledger(ledgerOptions);
  ShootingWorkspaceAssembly::Options options;
  options.environment.store = &store;
  options.environment.defaults = std::make_shared<Defaults>("app.kelmora", root / "config" / "defaults.json",
                                                            Defaults::Options{std::nullopt});
  options.environment.sessionIndex = index.get();
  options.environment.tombstone = &tombstone;
  options.flags = flags.get();
  options.ledger = &ledger;
  {
    // The block around this ends the window and then the assembly before the queue is run out and
    // the folder removed below.
    ShootingWorkspaceAssembly assembly(std::move(options));
    const auto stored = store.session(shooting.sessionID);
    if (!stored ||
        !assembly.topics().history()->presentLiveHistory(*stored, [&](const LiveShootingPhoto& photo) {
          return store.places().originalURL(shooting.sessionID, photo.committedName);
        })) {
      return 1;
    }
    ShootingLiveViewInputs inputs;
    inputs.workspace = &assembly;
    kelmora::test::StandInLiveViewContext context;
    context.shownWorkspace = &assembly;
    // The explicit return type keeps this a reference to the local inputs; a plain lambda would
    // return a copy.
    context.shownInputs = [&]() -> const ShootingLiveViewInputs& { return inputs; };
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // The cast is unchecked and relies on the factory returning this very pane type.
    auto* pane = static_cast<ShootingFilmstripPane*>(
        makeShootingFilmstripPart(context, makeShootingWorkspaceFilmstripModel(assembly), &window));
    layout->addWidget(pane);
    window.show();
    for (const auto placement : {FilmstripPlacement::leading, FilmstripPlacement::bottom}) {
      const bool leading = placement == FilmstripPlacement::leading;
      window.resize(leading ? QSize(276, 900) : QSize(1600, 200));
      // The thickness equals the window's short side: 276 wide when leading, 200 high at the
      // bottom.
      pane->setStrip(placement, leading ? 276 : 200, 2, false);
      // Lets the new size and placement take effect before the scroll bar is used.
      QApplication::processEvents();
      ShootingFilmstripView& strip = pane->strip();
      QScrollBar* bar = leading ? strip.verticalScrollBar() : strip.horizontalScrollBar();
      bar->setValue(0);
      std::vector<double> frames;
      while (true) {
        // What arrived meanwhile is applied, then one frame is painted; decodes keep running.
        MainQueue::drain();
        QApplication::processEvents();
        const auto start = std::chrono::steady_clock::now();
        // repaint() paints before it returns, whereas update() would only queue the paint and
        // leave the timer measuring nothing.
        strip.viewport()->repaint();
        frames.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        // Tested after the paint, so the end position is timed too and a strip that needs no
        // scrolling still yields one frame, which keeps the indexing below valid. The maximum is
        // read anew at each step.
        if (bar->value() >= bar->maximum()) break;
        // The bar clamps at its maximum: with a maximum of 1000 and a page of 400 the frames are
        // at 0, 400, 800 and 1000.
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
      }
      std::sort(frames.begin(), frames.end());
      // For an even count this is the upper of the two middle values: with 4 frames, the third
      // smallest.
      const double median = frames[frames.size() / 2];
      // Integer division rounds the index down: 40 frames give index 38, the second slowest.
      const double p95 = frames[std::min(frames.size() - 1, frames.size() * 95 / 100)];
      std::printf("case=scrollFrame placement=%s steps=%zu medianMs=%.2f p95Ms=%.2f\n",
                  std::string(rawValue(placement)).c_str(), frames.size(), median, p95);
    }
  }
  // Work still queued when the assembly went away runs here, while the folder it may use still
  // exists.
  MainQueue::runUntilIdle();
  // Removes only the links to the pictures; the files in the given folder stay.
  fs::remove_all(root);
  return 0;
}
