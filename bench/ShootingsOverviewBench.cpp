// The shootings overview over a library of 300 shootings with 20 photos each. The screen itself (the
// real widget on the offscreen platform): to the first painted rows and to every row painted with its
// thumbnails, cold (thumbnails made from the originals) and warm (a new screen reading the thumbnail
// folders), and one search keystroke until the list is painted again. The models alone: building the
// day sections, filtering them, and the thumbnails cold, warm and rescheduled. Each is printed against
// a 16 ms frame; the cold pass also beside libvips' thumbnail to 360 px of the same originals in this
// process, one at a time as the model makes them.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Mac/Overview/ShootingContainerSizeCache.hpp"
#include "Mac/Overview/ShootingOverviewThumbnailModel.hpp"
#include "Mac/Overview/Views/ShootingSessionList.hpp"
#include "Mac/Overview/Views/ShootingsOverview.hpp"
#include "Mac/Overview/Views/ShootingsOverviewControls.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/Observation/NotificationCenter.hpp"
#include "Platform/ProcessInfo/ProcessInfo.hpp"
#include "Shared/Overview/ShootingsOverviewSections.hpp"
#include "bench/BenchVipsAnchor.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr double kFrameMs = 16.0;

double msSince(Clock::time_point begin) {
  return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

void line(const std::string& what, double ms) {
  fmt::print("{:<54} {:>10.2f} ms  {:>8.2f} frames of 16 ms\n", what, ms, ms / kFrameMs);
}

struct Library {
  fs::path root;
  std::map<UUID, LiveShootingSession> sessions;
  std::vector<ShootingHistoryLiveSummary> summaries;

  fs::path container(const UUID& id) const { return root / "Shootings" / id.string(); }

  ShootingOverviewThumbnailModel::Sources sources() const {
    ShootingOverviewThumbnailModel::Sources s;
    s.session = [this](const UUID& id) -> std::optional<LiveShootingSession> {
      auto found = sessions.find(id);
      return found == sessions.end() ? std::nullopt : std::optional(found->second);
    };
    s.expectedOriginal = [this](const UUID& id, std::string_view name) -> std::optional<fs::path> {
      return container(id) / "Originals" / std::string(name);
    };
    s.thumbnailDirectory = [this](const UUID& id) { return container(id) / "Thumbnails"; };
    s.mirrorDirectory = [](const UUID&) -> std::optional<fs::path> { return std::nullopt; };
    s.candidate = [](const std::string& id, std::int64_t order) {
      return OverviewThumbnailCandidate{id, order, false, false};
    };
    return s;
  }
};

// Every original is a hard link of one photo, so making the library costs one encode.
Library makeLibrary(const fs::path& root, int shootings, int photos, const fs::path& original) {
  Library library;
  library.root = root;
  const double now = 1'760'000'000;
  for (int s = 0; s < shootings; ++s) {
    LiveShootingSession session;
    session.sessionID = UUID::random();
    session.name = fmt::format("Shooting {}", s);
    session.createdAt = Date::fromSecondsSince1970(now - s * 5 * 3600.0);
    session.updatedAt = session.createdAt;
    fs::create_directories(library.container(session.sessionID) / "Originals");
    for (int p = 0; p < photos; ++p) {
      LiveShootingPhoto photo;
      photo.photoID = fmt::format("{}-{}", s, p);
      photo.committedName = fmt::format("IMG_{:04d}.jpg", p);
      fs::create_hard_link(original,
                           library.container(session.sessionID) / "Originals" / photo.committedName);
      session.photos.push_back(photo);
    }
    ShootingHistoryLiveSummary summary;
    summary.sessionID = session.sessionID;
    summary.name = session.name;
    summary.startedAt = session.createdAt;
    summary.contentUpdatedAt = session.updatedAt;
    summary.photoCount = photos;
    library.summaries.push_back(summary);
    library.sessions[session.sessionID] = std::move(session);
  }
  return library;
}

// Schedules every shooting and drives the main queue until every slot shows an image.
double allThumbnails(ShootingOverviewThumbnailModel& model, const std::vector<UUID>& ids) {
  const auto begin = Clock::now();
  model.refresh(ids);
  const bool done = MainQueue::runUntil(
      [&] {
        for (const UUID& id : ids) {
          auto found = model.slots->find(id);
          if (found == model.slots->end() || found->second.empty()) return false;
          for (const auto& slot : found->second) {
            if (!slot.image) return false;
          }
        }
        return true;
      },
      std::chrono::minutes(10));
  if (!done) fmt::print("thumbnails did not all arrive\n");
  return msSince(begin);
}

// Turns of the main queue and of Qt's event loop until `done` holds.
bool settle(const std::function<bool()>& done) {
  const auto until = Clock::now() + std::chrono::minutes(10);
  while (!done()) {
    if (Clock::now() > until) return false;
    MainQueue::runUntilIdle();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

bool everyTileShown(const ShootingSessionScrollArea& area) {
  const auto& items = area.items();
  return !items.empty() && std::all_of(items.begin(), items.end(), [](const ShootingSessionRowItem& item) {
    return item.hasSlots && !item.tiles.empty() &&
           std::all_of(item.tiles.begin(), item.tiles.end(), [](const auto& t) { return !t.image.isNull(); });
  });
}

struct ScreenFigures {
  double firstRows = 0;
  double allThumbnails = 0;
};

// A new screen over the library, as the window makes one: shown, first painted, then driven until every
// row shows its thumbnails and painted again.
std::unique_ptr<ShootingsOverview> openScreen(const Library& library, NotificationCenter& center,
                                              const std::shared_ptr<Defaults>& defaults,
                                              ShootingContainerSizeCache& sizes, ScreenFigures& figures) {
  ShootingsOverview::Environment environment;
  environment.inputs = [&library] {
    ShootingsOverview::Inputs inputs;
    inputs.liveSessions = library.summaries;
    inputs.activeLibraryName = "Bench";
    inputs.activeLibraryURL = library.root;
    inputs.activeLibraryKind = KelmoraLibraryVolumeKind::local;
    return inputs;
  };
  environment.thumbnails = library.sources();
  environment.notifications = &center;
  environment.sizes = &sizes;
  environment.containerOf = [&library](const UUID& id) -> std::optional<fs::path> {
    return library.container(id);
  };
  environment.defaults = defaults;
  const auto begin = Clock::now();
  auto screen = std::make_unique<ShootingsOverview>(std::move(environment));
  screen->resize(1180, 760);
  screen->show();
  screen->reload();
  QCoreApplication::processEvents();
  screen->list()->viewport()->repaint();
  figures.firstRows = msSince(begin);
  if (screen->list()->items().empty()) fmt::print("the first paint showed no rows\n");
  if (!settle([&] { return everyTileShown(*screen->list()); })) fmt::print("thumbnails did not all arrive\n");
  screen->list()->viewport()->repaint();
  figures.allThumbnails = msSince(begin);
  return screen;
}

}  // namespace
}  // namespace kelmora

int main(int argc, char** argv) {
  using namespace kelmora;
  const int shootings = argc > 1 ? std::atoi(argv[1]) : 300;
  const int photos = argc > 2 ? std::atoi(argv[2]) : 20;
  const fs::path root = fs::temp_directory_path() / fmt::format("kelmora-overview-bench-{}", ::getpid());
  fs::create_directories(root);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  const fs::path original = root / "original.jpg";
  VipsImage* noise = nullptr;
  const bool madeOriginal =
      vips_gaussnoise(&noise, 4032, 3024, nullptr) == 0 &&
      vips_image_write_to_file(noise, (original.string() + "[Q=90]").c_str(), nullptr) == 0;
  if (noise) g_object_unref(noise);
  if (!madeOriginal) {
    fmt::print(stderr, "libvips could not make the original\n");
    return 1;
  }
  Library library = makeLibrary(root / "Library", shootings, photos, original);
  fmt::print("{} shootings x {} photos, originals 4032 x 3024 JPEG\n", shootings, photos);

  StringCatalog catalog;
  const ShootingsOverviewCalendar calendar{"", "en_US", Date::now()};
  const auto backed = [](const UUID&) { return true; };
  constexpr int kRounds = 50;
  std::vector<ShootingsOverviewSection> sections;
  auto begin = Clock::now();
  for (int i = 0; i < kRounds; ++i) {
    sections =
        ShootingsOverviewSections::sections(library.summaries, std::nullopt, backed, calendar, catalog);
  }
  line(fmt::format("model: sections of {} shootings ({} days)", shootings, sections.size()),
       msSince(begin) / kRounds);
  begin = Clock::now();
  std::size_t found = 0;
  for (int i = 0; i < kRounds; ++i) {
    found += ShootingsOverviewSections::filtered(sections, "shooting 12", OverviewStatusFilter::all).size();
  }
  line("model: search keystroke (filter the sections)", msSince(begin) / kRounds);

  NotificationCenter center;
  auto defaults = std::make_shared<Defaults>("app.kelmora", root / "config" / "overview.json",
                                             Defaults::Options{.autoFlushDelay = std::nullopt});
  auto sizes = ShootingContainerSizeCache::make(root / "cache" / "sizes");
  double cold = 0;
  {
    ScreenFigures figures;
    auto screen = openScreen(library, center, defaults, *sizes, figures);
    line("screen cold: to the first painted rows", figures.firstRows);
    line("screen cold: to every row with its thumbnails", figures.allThumbnails);
    cold = figures.allThumbnails;
  }
  {
    ScreenFigures figures;
    auto screen = openScreen(library, center, defaults, *sizes, figures);
    line("screen warm: to the first painted rows", figures.firstRows);
    line("screen warm: to every row with its thumbnails", figures.allThumbnails);
    // One keystroke into the search field, until the narrowed list is painted.
    QLineEdit* search = screen->controls()->searchField();
    search->setText("Shooting 1");
    settle([&] { return screen->list()->items().size() < library.summaries.size(); });
    const std::size_t before = screen->list()->items().size();
    const auto begin = Clock::now();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_2, Qt::NoModifier, "2");
    QApplication::sendEvent(search, &press);
    settle([&] { return screen->list()->items().size() != before; });
    screen->list()->viewport()->repaint();
    line(fmt::format("screen: search keystroke ({} to {} rows)", before, screen->list()->items().size()),
         msSince(begin));
  }
  // The models alone, from empty thumbnail folders again.
  for (const auto& [id, session] : library.sessions) fs::remove_all(library.container(id) / "Thumbnails");
  std::vector<UUID> ids;
  for (const auto& row : ShootingsOverviewSections::flattened(sections)) ids.push_back(row.id);
  double modelCold = 0;
  {
    auto model = ShootingOverviewThumbnailModel::make(library.sources(), std::nullopt, &center);
    modelCold = allThumbnails(*model, ids);
    line("model: all thumbnails cold (made from originals)", modelCold);
    begin = Clock::now();
    model->refreshCurrent();
    MainQueue::runUntilIdle();
    line("model: reschedule, everything current (main queue)", msSince(begin));
  }
  {
    auto model = ShootingOverviewThumbnailModel::make(library.sources(), std::nullopt, &center);
    line("model: all thumbnails warm (new model, folders read)", allThumbnails(*model, ids));
  }

  // The anchor: the same count of originals through libvips' thumbnail in this process, one at a time as
  // the model's serial queue makes them, each saved as a JPEG as vipsthumbnail would.
  fs::create_directories(root / "reference");
  int made = 0;
  bool failed = false;
  begin = Clock::now();
  for (const auto& [id, session] : library.sessions) {
    for (int p = 0; p < 4 && p < photos; ++p) {
      const fs::path out = root / "reference" / fmt::format("{}-{}.jpg", id.string(), p);
      failed = bench::vipsThumbnailMs(original, 360, out, 72) < 0 || failed;
      ++made;
    }
  }
  const double vips = msSince(begin);
  line(fmt::format("libvips thumbnail 360 of {} originals, in-process", made), vips);
  if (!failed && vips > 0) {
    fmt::print("screen cold pass / libvips in-process: {:.2f}\n", cold / vips);
    fmt::print("model cold pass / libvips in-process: {:.2f} (one at a time on both sides, processors {})\n",
               modelCold / vips, ProcessInfo::activeProcessorCount());
  }
  fs::remove_all(root);
  return found == 0 ? 1 : 0;
}
