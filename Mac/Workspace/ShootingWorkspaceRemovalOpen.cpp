// Opening photos in other applications, the cached file-existence test and revealing in the file
// manager.
#include <memory>
#include <system_error>

#include "Mac/Foundation/L.hpp"
#include "Mac/Workspace/ShootingFileOpen.hpp"
#include "Mac/Workspace/ShootingWorkspaceRemoval.hpp"
#include "Platform/FileSystem/PathContainment.hpp"

namespace kelmora {

namespace fs = std::filesystem;

namespace {

// An empty path counts as absent. The error_code overload keeps a file system error from being
// thrown, and because links are followed, a link whose target is gone counts as absent too.
bool fileExists(const fs::path& path) {
  std::error_code error;
  return !path.empty() && fs::exists(path, error);
}

}  // namespace

namespace {

// An empty set falls back to the selected photo; with no selection either, the result is empty and
// the callers take that as nothing to open or reveal.
std::vector<ShootingWorkspaceRemovalHost::PhotoTarget> targetsOf(ShootingWorkspaceRemovalHost& host,
                                                                 const std::set<std::string>& ids) {
  std::set<std::string> wanted = ids;
  if (wanted.empty()) {
    auto selected = host.selectedPhotoID();
    if (!selected) return {};
    wanted.insert(*selected);
  }
  return host.selectionTargets(wanted);
}

}  // namespace

void ShootingWorkspaceRemoval::openPhotos(const std::set<std::string>& ids,
                                          const std::optional<fs::path>& application,
                                          MessageCompletion completion) {
  const auto targets = targetsOf(*host_, ids);
  // Posted even when already on the main queue, so the completion runs only after openPhotos has
  // returned.
  auto missing = [completion] {
    DispatchQueue::main().async([completion] { completion(L::text("shooting.history.missing")); });
  };
  if (targets.empty()) {
    missing();
    return;
  }
  // One release per target, including those whose file turns out to be absent, so each way out
  // below has to run the whole list.
  std::vector<std::function<void()>> releases;
  std::vector<fs::path> files;
  for (const auto& [id, path] : targets) {
    releases.push_back(beginSecurityScopeForOpen(id, path));
    // Tested only after the folder access was begun, since that access may be what makes the file
    // reachable.
    if (fileExists(path)) files.push_back(path);
  }
  if (files.empty()) {
    for (const auto& release : releases) release();
    missing();
    return;
  }
  std::vector<Host::PhotoTarget> kept;
  for (const auto& target : targets)
    if (std::find(files.begin(), files.end(), fs::path(target.second)) != files.end()) kept.push_back(target);

  std::weak_ptr<ShootingWorkspaceRemoval> weak = weak_from_this();
  // Runs once the open has been answered. Folder access goes back first, on success and on
  // failure, even if the component is gone by then; only the watching of the opened files needs it
  // alive. The error's own text is dropped for a localized message.
  auto answered = [weak, releases, kept, completion](std::optional<std::string> error) {
    for (const auto& release : releases) release();
    if (error) {
      completion(L::text("shooting.open.failed"));
      return;
    }
    if (auto self = weak.lock())
      for (const auto& [id, path] : kept) self->host_->watchExternalEdit(id, path);
    completion(std::nullopt);
  };
  if (host_->openFiles) {
    host_->openFiles(files, application, std::move(answered));
  } else {
    ShootingFileOpen::open(files, application, [answered](std::optional<ShootingFileOpen::OpenError> error) {
      answered(error ? std::optional<std::string>("open failed") : std::nullopt);
    });
  }
}

void ShootingWorkspaceRemoval::chooseOtherApplication(const std::set<std::string>& ids,
                                                      MessageCompletion completion) {
  std::weak_ptr<ShootingWorkspaceRemoval> weak = weak_from_this();
  DispatchQueue::main().async([weak, ids, completion] {
    auto self = weak.lock();
    // Without a chooser the request ends here silently, as it does when the user cancels.
    if (!self || !self->host_->chooseApplication) return;
    self->host_->chooseApplication([weak, ids, completion](std::optional<fs::path> application) {
      if (!application) return;
      if (auto chosen = weak.lock()) chosen->openPhotos(ids, application, completion);
    });
  });
}

std::function<void()> ShootingWorkspaceRemoval::beginSecurityScopeForOpen(const std::string& id,
                                                                          const fs::path& url) {
  auto none = [] {};
  (void)host_->movedFolderAccess(id);
  // A file that can be reached already needs no held folder, so the camera transfer's destination
  // is prepared only for one that cannot.
  if (fileExists(url)) return none;
  auto held = host_->prepareDestination ? host_->prepareDestination() : std::nullopt;
  if (!held) return none;
  auto release = held->release ? held->release : std::function<void()>(none);
  if (fileExists(url)) return release;
  // By whole components: a file in "/a/foobar" does not lie in the held folder "/a/foo".
  if (PathContainment::isInside(held->rootPath, url)) return release;
  // The held folder does not help with this file, so it is given back at once and the caller gets
  // the no-op.
  release();
  return none;
}

// Asks the cheapest source first: the cache of present paths, then the gate of known missing ones,
// and only then the disk. A path in the cache is not tested again, so a file removed later still
// reads as present until the cache is cleared.
bool ShootingWorkspaceRemoval::photoFileExists(const std::string& id, const std::string& path) {
  if (fileExistsCache_.contains(path)) return true;
  MissingOriginalGate& missing = host_->missingOriginals();
  if (!missing.shouldLoad(path)) return false;
  auto record = [&] {
    fileExistsCache_[path] = true;
    missing.notePresent(path);
    return true;
  };
  if (fileExists(path)) return record();
  // Second try: asking for the moved folder's access can make the same path reachable, so the disk
  // is tested again before the path is noted as missing.
  if (host_->movedFolderAccess(id) && fileExists(path)) return record();
  missing.noteMissing(path);
  return false;
}

void ShootingWorkspaceRemoval::revealPhotos(const std::set<std::string>& ids) {
  std::vector<fs::path> files;
  for (const auto& [id, path] : targetsOf(*host_, ids))
    if (photoFileExists(id, path)) files.push_back(path);
  // With no file left to show, the file manager is not called at all.
  if (files.empty()) return;
  if (host_->revealFiles) {
    host_->revealFiles(files);
  } else {
    ShootingFileOpen::reveal(files);
  }
}

}  // namespace kelmora
