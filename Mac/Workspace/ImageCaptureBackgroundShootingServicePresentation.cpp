#include <algorithm>

#include "Mac/Folders/SecurityScopedFolderAccess.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Shared/Workspace/ShootingOpenSelectionPolicy.hpp"

namespace kelmora {

namespace {

bool carriesMark(const ShootingReviewRecord& record) {
  return record.pick || record.reject || record.rating > 0 || record.colorTag || record.userDeleted ||
         record.movedBookmark;
}

}  // namespace

void ImageCaptureBackgroundShootingService::suppressWorkspace() {
  if (workspaceSuppressed.value()) return;
  parts_->stopExternalEdits();
  workspaceSuppressed = true;
  workspaceMachine_.close();
  parts_->releaseViewerResources("suppressWorkspace");
  if (onStatusChanged_) onStatusChanged_();
}

void ImageCaptureBackgroundShootingService::presentWorkspace() {
  const bool wasSuppressed = workspaceSuppressed.value();
  workspaceSuppressed = false;
  if (wasSuppressed) {
    if (const auto& current = session.value()) workspaceMachine_.open(current->sessionID);
    if (const auto& primary = selection_.selectedPhotoID.value()) {
      if (const auto* shown = filters_.item(*primary)) {
        const std::string id = shown->id;
        const std::string path = shown->path;
        selection_.beginViewerSelection(id, path);
      }
    }
  }
  if (onStatusChanged_) onStatusChanged_();
}

void ImageCaptureBackgroundShootingService::presentBegunSession() {
  const auto& current = session.value();
  // A begin of the session already on screen (the phone asks again) is no opening: the photo the user
  // looks at stays selected, as does one chosen before the workspace was shown.
  const bool opening = workspaceSuppressed.value() || !current ||
                       workspaceMachine_.surface != ShootingWorkspaceMachine::Surface::of(current->sessionID);
  const bool hasSelection =
      selection_.selectedPhotoID.value() && filters_.item(*selection_.selectedPhotoID.value()) != nullptr;
  workspaceSuppressed = false;
  if (current) workspaceMachine_.open(current->sessionID);
  if (!ShootingOpenSelectionPolicy::shouldApplyAutomaticInitialSelection(opening, hasSelection)) {
    if (onStatusChanged_) onStatusChanged_();
    return;
  }
  std::vector<std::string> ids;
  for (const auto& shown : selection_.filmstripItems.value()) ids.push_back(shown.id);
  if (const auto chosen =
          ShootingOpenSelectionPolicy::liveCapturePhotoID(ids, selection_.followLatest.value())) {
    if (const auto* shown = filters_.item(*chosen)) {
      const std::string id = shown->id;
      const std::string path = shown->path;
      selection_.selectionPrologue(FilmstripSelectionOrigin::shootingOpen, true);
      selection_.adoptPhoto(id, path);
    }
  }
  if (onStatusChanged_) onStatusChanged_();
}

bool ImageCaptureBackgroundShootingService::historyOpenBlocked() const {
  const auto& current = session.value();
  if (!current) return false;
  switch (current->state) {
    case ShootingSessionState::starting:
    case ShootingSessionState::ending:
      return true;
    case ShootingSessionState::active:
      return transferringCount.value() > 0 || transportState_ != ShootingTransportState::unavailable;
    case ShootingSessionState::completed:
    case ShootingSessionState::interrupted:
      return false;
  }
  return false;
}

bool ImageCaptureBackgroundShootingService::isCompletedReview() const {
  const auto& current = session.value();
  return current && (current->state == ShootingSessionState::completed ||
                     current->state == ShootingSessionState::interrupted);
}

std::vector<std::string> ImageCaptureBackgroundShootingService::reviewAliases(const std::string& id,
                                                                              const std::string& path) const {
  // A fixed order, so the marks shown never depend on the order of a hash or of set iteration when two
  // aliases disagree: the ID, its capture identity, the claim that maps to it, the ledger's identity.
  std::vector<std::string> aliases;
  auto add = [&](const std::string& alias) {
    if (!alias.empty() && std::find(aliases.begin(), aliases.end(), alias) == aliases.end()) {
      aliases.push_back(alias);
    }
  };
  add(id);
  if (auto capture = intake_.captureIdentityByClaim().find(id);
      capture != intake_.captureIdentityByClaim().end()) {
    add(capture->second);
  }
  for (const auto& [claim, capture] : intake_.captureIdentityByClaim()) {
    if (capture == id) {
      add(claim);
      break;
    }
  }
  if (auto identity = environment_.ledger->sourceIdentity(path)) add(*identity);
  return aliases;
}

ShootingReviewRecord ImageCaptureBackgroundShootingService::reviewRecord(const std::string& id,
                                                                         const std::string& path) const {
  const ShootingReviewFlagsAccess& flags = *environment_.reviewFlags;
  for (const auto& alias : reviewAliases(id, path)) {
    ShootingReviewRecord record = flags.record(alias);
    if (carriesMark(record)) return record;
  }
  return flags.record(id);
}

void ImageCaptureBackgroundShootingService::restoreMovedAccess(
    const std::string& id, const std::string& path,
    const std::optional<std::vector<std::uint8_t>>& bookmark) {
  if (!bookmark || movedFolderAccess_.contains(id)) return;
  movedFolderAccess_.emplace(id, std::make_shared<SecurityScopedFolderAccess>(
                                     std::filesystem::path(path).parent_path().string(), bookmark));
}

void ImageCaptureBackgroundShootingService::refreshReviews(const std::set<std::string>& ids,
                                                           std::optional<Date> contentModifiedAt) {
  if (ids.empty()) return;
  // The marks as they are stored, for the strip's items they name; the item array itself is changed in
  // place, so a mark in a large shooting does not copy every item.
  struct Reviewed {
    std::size_t at;
    ShootingReviewRecord review;
  };
  std::vector<Reviewed> reviewed;
  const auto& current = selection_.filmstripItems.value();
  for (std::size_t i = 0; i < current.size(); ++i) {
    if (ids.contains(current[i].id)) reviewed.push_back({i, reviewRecord(current[i].id, current[i].path)});
  }
  const auto apply = [&](ShootingFilmstripItem& entry, const ShootingReviewRecord& review) {
    bool changed = entry.takeMarks(review);
    if (contentModifiedAt && entry.contentModifiedAt != *contentModifiedAt) {
      entry.contentModifiedAt = *contentModifiedAt;
      changed = true;
    }
    return changed;
  };
  // A flag change announced for photos whose marks the strip already shows republishes nothing: every
  // observer of the item array would redo its work for the same marks.
  const bool changes = std::ranges::any_of(reviewed, [&](const Reviewed& each) {
    ShootingFilmstripItem probe = current[each.at];
    return apply(probe, each.review);
  });
  for (const auto& each : reviewed) {
    restoreMovedAccess(current[each.at].id, current[each.at].path, each.review.movedBookmark);
  }
  if (!changes) return;
  selection_.reviseItemsInPlace([&](std::vector<ShootingFilmstripItem>& items) {
    for (const auto& each : reviewed) apply(items[each.at], each.review);
  });
}

}  // namespace kelmora
