// The shootings overview's models over a library of 300 shootings with 20 photos each: building the
// day sections, one search keystroke, and all thumbnails cold (made from the originals) and warm (read
// from the thumbnail folders by a new model, and rescheduled by the same model). Each is printed against
// a 16 ms frame; the cold pass also beside `vipsthumbnail --size 360` of the same originals, run here.
#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Mac/Overview/ShootingOverviewThumbnailModel.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/Observation/NotificationCenter.hpp"
#include "Shared/Overview/ShootingsOverviewSections.hpp"

extern char** environ;

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr double kFrameMs = 16.0;

double msSince(Clock::time_point begin) {
  return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

void line(const std::string& what, double ms) {
  fmt::print("{:<44} {:>10.2f} ms  {:>8.2f} frames of 16 ms\n", what, ms, ms / kFrameMs);
}

int run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

}  // namespace
}  // namespace kelmora

int main(int argc, char** argv) {
  using namespace kelmora;
  const int shootings = argc > 1 ? std::atoi(argv[1]) : 300;
  const int photos = argc > 2 ? std::atoi(argv[2]) : 20;
  const fs::path root = fs::temp_directory_path() / fmt::format("kelmora-overview-bench-{}", ::getpid());
  fs::create_directories(root);
  const fs::path original = root / "original.jpg";
  if (run({"vips", "gaussnoise", original.string() + "[Q=90]", "4032", "3024"}) != 0) {
    fmt::print(stderr, "vips is needed to make the original\n");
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
  line(fmt::format("sections of {} shootings ({} days)", shootings, sections.size()),
       msSince(begin) / kRounds);
  begin = Clock::now();
  std::size_t found = 0;
  for (int i = 0; i < kRounds; ++i) {
    found += ShootingsOverviewSections::filtered(sections, "shooting 12", OverviewStatusFilter::all).size();
  }
  line("search keystroke (filter the sections)", msSince(begin) / kRounds);

  std::vector<UUID> ids;
  for (const auto& row : ShootingsOverviewSections::flattened(sections)) ids.push_back(row.id);
  NotificationCenter center;
  double cold = 0;
  {
    auto model = ShootingOverviewThumbnailModel::make(library.sources(), std::nullopt, &center);
    cold = allThumbnails(*model, ids);
    line("all thumbnails cold (made from originals)", cold);
    begin = Clock::now();
    model->refreshCurrent();
    MainQueue::runUntilIdle();
    line("reschedule, everything current (main queue)", msSince(begin));
  }
  {
    auto model = ShootingOverviewThumbnailModel::make(library.sources(), std::nullopt, &center);
    line("all thumbnails warm (new model, folders read)", allThumbnails(*model, ids));
  }

  // The reference: the same count of originals through vipsthumbnail, one process.
  std::vector<std::string> reference{"vipsthumbnail", "--size", "360", "-o",
                                     (root / "reference" / "%s.jpg[Q=72]").string()};
  fs::create_directories(root / "reference");
  fs::create_directories(root / "reference-sources");
  int made = 0;
  for (const auto& [id, session] : library.sessions) {
    for (int p = 0; p < 4 && p < photos; ++p) {
      const fs::path link = root / "reference-sources" / fmt::format("{}-{}.jpg", id.string(), p);
      fs::create_hard_link(original, link);
      reference.push_back(link.string());
      ++made;
    }
  }
  begin = Clock::now();
  const int status = run(reference);
  const double vips = msSince(begin);
  line(fmt::format("vipsthumbnail --size 360 of {} originals", made), vips);
  if (status == 0 && vips > 0) fmt::print("cold pass / vipsthumbnail: {:.2f}\n", cold / vips);
  fs::remove_all(root);
  return found == 0 ? 1 : 0;
}
