/*
 * Carries out the operations that the hosts share: picking the given or the shared store, turning
 * the session shown into a folder to write to, recording which originals are missing, and lending
 * out the shooting under review. Most start by locking the weak model or thumbnails and give an
 * empty result when these are gone. The reviewed shootings follow a small cycle of their own: they
 * are kept in a list and released together on a later main-queue turn.
 */
#include "Mac/Workspace/ShootingWorkspaceAssemblyState.hpp"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <utility>

#include "Mac/Filmstrip/ShootingWorkspaceThumbnails.hpp"
#include "Mac/Receiver/ShootingSessionIndex.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

namespace kelmora {

ShootingSessionIndex& ShootingWorkspaceAssemblyState::index() const {
  return sessionIndex ? *sessionIndex : ShootingSessionIndex::shared();
}

LiveShootingStore& ShootingWorkspaceAssemblyState::store() const {
  return givenStore ? *givenStore : LiveShootingStore::shared();
}

void ShootingWorkspaceAssemblyState::noteGeneration() {
  // With the model gone the last copied value stays, so background readers still get a number.
  if (auto m = model.lock()) workspaceGeneration.store(m->workspaceGeneration());
}

std::expected<ShootingHeldDestination, std::string> ShootingWorkspaceAssemblyState::prepareDestination()
    const {
  auto m = model.lock();
  const auto& session = m ? m->session.value() : std::nullopt;
  if (!session) return std::unexpected(std::string("noSession"));
  const std::string destinationID = trimmed(session->destinationID);
  // The ID is trimmed before it is parsed, and the trimmed text is also what goes to
  // acquireDestination.
  if (!UUID::parse(destinationID) || !acquireDestination)
    return std::unexpected(std::string("noDestination"));
  auto held = acquireDestination(destinationID, session->sourceDeviceID);
  if (!held) return std::unexpected(std::string("destinationUnavailable"));
  // " day1 " becomes "day1" and leads to rootPath/day1. "a/b", ".." and even "a..b" are ignored,
  // as the test looks for two dots anywhere in the name.
  const std::string subfolder = trimmed(session->subfolder.value_or(std::string()));
  // A subfolder that would climb out or nest is ignored: the files go to the destination itself.
  if (subfolder.empty() || subfolder.find("..") != std::string::npos ||
      subfolder.find('/') != std::string::npos)
    return std::move(*held);
  std::error_code error;
  const std::filesystem::path folder = held->rootPath / subfolder;
  std::filesystem::create_directories(folder, error);
  // An existing folder is no error here. On failure the caller receives no destination and could
  // not release it, so the hold is given back before returning; on success that duty passes to the
  // caller.
  if (error || !std::filesystem::is_directory(folder)) {
    if (held->release) held->release();
    return std::unexpected(std::string("destinationUnavailable"));
  }
  held->folder = folder;
  return std::move(*held);
}

std::string ShootingWorkspaceAssemblyState::trimmed(const std::string& text) {
  constexpr std::string_view blanks = " \t\n\r\v\f";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  // For " ab " the first kept index is 1 and the last is 2, so the length is 2 - 1 + 1 = 2.
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::optional<UUID> ShootingWorkspaceAssemblyState::currentSessionID(const Model& m) {
  if (auto reviewing = m.history().reviewingLiveSessionID.value()) return reviewing;
  if (const auto& session = m.session.value()) return session->sessionID;
  return std::nullopt;
}

void ShootingWorkspaceAssemblyState::updateItem(ShootingWorkspaceSelection& selection, const std::string& id,
                                                const std::function<void(ShootingFilmstripItem&)>& change) {
  const auto& items = selection.filmstripItems.value();
  // Leaves before reviseItems when no item matches, so an unknown ID causes no revision.
  if (std::none_of(items.begin(), items.end(), [&](const auto& item) { return item.id == id; })) return;
  selection.reviseItems([&](std::vector<ShootingFilmstripItem>& all) {
    for (auto& item : all) {
      if (item.id == id) change(item);
    }
  });
}

bool ShootingWorkspaceAssemblyState::photoFileExists(const std::string& path) {
  std::error_code error;
  // The overload with an error code does not throw: a path that cannot be examined reads as
  // missing, and so does an empty one.
  const bool exists = !path.empty() && std::filesystem::exists(path, error);
  if (auto t = thumbnails.lock()) {
    if (exists) {
      t->forgetMissingOriginal(path);
    } else {
      t->noteMissingOriginal(path);
    }
  }
  return exists;
}

const LiveShootingSession* ShootingWorkspaceAssemblyState::reviewedShooting(
    const std::shared_ptr<ShootingWorkspaceAssemblyState>& self) {
  auto m = model.lock();
  if (!m) return nullptr;
  const auto id = m->history().reviewingLiveSessionID.value();
  if (!id) return nullptr;
  auto shooting = store().session(*id);
  if (!shooting) return nullptr;
  // Each call stores its own copy on the heap. The pointer handed out therefore stays valid when
  // further calls add to the list.
  heldShootings.push_back(std::make_shared<const LiveShootingSession>(std::move(*shooting)));
  // One release is posted however many shootings are handed out before it runs. The block holds
  // the state weakly, so it does not prolong its life, and it resets the flag so that the next
  // call posts again.
  if (!releaseHeldPosted) {
    releaseHeldPosted = true;
    DispatchQueue::main().async([weak = std::weak_ptr<ShootingWorkspaceAssemblyState>(self)] {
      if (auto state = weak.lock()) {
        state->heldShootings.clear();
        state->releaseHeldPosted = false;
      }
    });
  }
  return heldShootings.back().get();
}

}  // namespace kelmora
