/*
 * Opens files in a chosen application or in their default ones, and also lists installed
 * applications and reveals files. An open drops missing files on the caller's thread, launches on
 * a serial queue, and reports back on the main queue. The launching goes through the three
 * functions of the Workspace value passed in.
 */
#include "Mac/Workspace/ShootingFileOpen.hpp"

#include <map>
#include <memory>
#include <system_error>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Workspace/DesktopApplications.hpp"
#include "Platform/Workspace/SystemWorkspace.hpp"
#include "Shared/Identity/AppBrand.hpp"

namespace kelmora::ShootingFileOpen {

namespace fs = std::filesystem;

namespace {

// Serial, so opens launch one after another in the order queued. The queue is deliberately never
// destroyed, which keeps it usable during static destruction at exit.
const DispatchQueue& openerQueue() {
  static const DispatchQueue* queue = new DispatchQueue(
      DispatchQueue::serial(std::string(AppBrand::reverseDomainIdentifier) + ".mac.file-open"));
  return *queue;
}

}  // namespace

Workspace systemWorkspace() {
  return {SystemWorkspace::defaultApplication, SystemWorkspace::openWith, SystemWorkspace::open};
}

// Calls completion once, later on the main queue and never from inside this call; nullopt means no
// launch failed. completion must hold a callable, as it is invoked without a check.
void open(const std::vector<fs::path>& files, const std::optional<fs::path>& application,
          std::function<void(std::optional<OpenError>)> completion, Workspace workspace) {
  std::vector<fs::path> existing;
  for (const auto& file : files) {
    std::error_code error;
    if (fs::exists(file, error)) existing.push_back(file);
  }
  // Missing files are dropped silently: one missing out of three still opens two without an error.
  // missingFile is reported only when none remain, which includes an empty list.
  if (existing.empty()) {
    DispatchQueue::main().async([completion = std::move(completion)] { completion(OpenError::missingFile); });
    return;
  }
  openerQueue().async([existing = std::move(existing), application, completion = std::move(completion),
                       workspace = std::move(workspace)]() mutable {
    std::optional<OpenError> outcome;
    if (application) {
      if (!workspace.openWith || !workspace.openWith(existing, *application)) outcome = OpenError::failed;
    } else {
      // One launch per default application keeps a viewer to one window for all its files.
      std::vector<std::pair<fs::path, std::vector<fs::path>>> groups;
      // Maps an application to its index in groups, which keeps first-seen order. If a and c open
      // in X and b in Y, the groups are X with a, c and then Y with b.
      std::map<std::string, std::size_t> groupOf;
      std::vector<fs::path> withoutApplication;
      for (const auto& file : existing) {
        auto app = workspace.defaultApplication ? workspace.defaultApplication(file) : std::nullopt;
        if (!app) {
          withoutApplication.push_back(file);
          continue;
        }
        const std::string key = app->lexically_normal().string();
        auto [at, added] = groupOf.try_emplace(key, groups.size());
        if (added) groups.push_back({*app, {}});
        groups[at->second].second.push_back(file);
      }
      // A failed group is remembered but does not stop the next ones, whereas the plain opens
      // below end at the first failure.
      for (const auto& [app, groupFiles] : groups)
        if (!workspace.openWith || !workspace.openWith(groupFiles, app)) outcome = OpenError::failed;
      for (const auto& file : withoutApplication) {
        if (!workspace.openPlain || !workspace.openPlain(file)) {
          outcome = OpenError::failed;
          break;
        }
      }
    }
    DispatchQueue::main().async([completion = std::move(completion), outcome] { completion(outcome); });
  });
}

std::vector<Application> applications() {
  std::vector<Application> list;
  for (auto& entry : DesktopApplications::installed()) list.push_back({entry.desktopFile, entry.name});
  return list;
}

void reveal(const std::vector<fs::path>& files) {
  if (files.empty()) return;
  SystemWorkspace::revealInBackground(files);
}

}  // namespace kelmora::ShootingFileOpen
