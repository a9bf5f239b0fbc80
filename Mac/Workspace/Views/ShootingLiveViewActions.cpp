/*
 * Carries out the view's photo and session commands: export, conversion, trashing and deletion,
 * plus the texts of the trash alert. Commands that ask or report write a member such as
 * confirmTrash_ or operationSummary_ and then call syncPresentations(), which opens the matching
 * alert. Trashing runs in two stages: requestTrash() stores the IDs, and trashSelected() acts on
 * them once the alert is confirmed, sometimes leading on to the question about permanent deletion.
 * Trashing and deletion go through the workspace's removal object and do nothing when there is
 * none.
 */
#include <algorithm>
#include <set>

#include "Mac/Conversion/ImageConvertWebPEncoder.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Receiver/ShootingSessionIndex.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/Workspace/ShootingWorkspaceRemoval.hpp"
#include "Mac/Workspace/Views/ShootingLiveView.hpp"

#include "Mac/Workspace/Views/ShootingOriginalExportPresentation.hpp"
#include "Platform/Log/Logger.hpp"

namespace kelmora {

namespace {

const Logger& viewLog() {
  static const Logger log("app.kelmora", "workspace");
  return log;
}

bool blank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

constexpr double kDefaultDisplayedLongEdge = 3200;

}  // namespace

void ShootingLiveView::beginOriginalExport(std::set<std::string> ids) {
  if (ids.empty()) ids = actionIDs();
  if (ids.empty()) return;
  // Checked before anything is presented: without sources for these photos the user gets the
  // summary alert in place of the export.
  if (!model().order().originalExportSources(ids)) {
    operationSummary_ = L::text("shooting.export.originals.error.session");
    syncPresentations();
    return;
  }
  presentShootingOriginalExport(this, model(), ids);
}

void ShootingLiveView::beginConvertExport(std::set<std::string> ids) {
  if (ids.empty()) ids = actionIDs();
  if (ids.empty()) return;
  ImageConvertWebPEncoder::installBridge();
  // The converter lists the photos in the filmstrip's order, not the set's.
  const std::vector<std::string> list = model().order().orderedSelectedPhotoIDsForExport(ids);
  // Missing sources do not stop a conversion; here they are the fallback for the session ID when
  // no session is open.
  const auto sources = model().order().originalExportSources(ids);
  std::optional<UUID> sessionID;
  if (model().session.value()) {
    sessionID = model().session.value()->sessionID;
  } else if (sources) {
    sessionID = sources->sessionID;
  }
  std::string title = L::text("mac.mode.shooting");
  if (sessionID) {
    // The title falls back from the stored shooting's name to the index record's custom title,
    // then to the general mode title. A stored name made of whitespace counts as none.
    if (auto shooting = model().storedShooting(*sessionID); shooting && !blank(shooting->name)) {
      title = shooting->name;
    } else if (inputs_.sessionIndex != nullptr) {
      for (const auto& record : inputs_.sessionIndex->sessions().value()) {
        if (record.sessionID != *sessionID) continue;
        if (auto custom = record.customTitle()) title = *custom;
        break;
      }
    }
  }
  if (onConvertHandoff) onConvertHandoff(list, title, sessionID);
}

void ShootingLiveView::requestTrash(const std::vector<std::string>& ids) {
  std::vector<std::string> unique;
  std::set<std::string> seen;
  for (const auto& id : ids) {
    // insert() reports false for a repeat, so [b, a, b] becomes [b, a].
    if (seen.insert(id).second) unique.push_back(id);
  }
  if (unique.empty()) return;
  pendingTrashIDs_ = std::move(unique);
  confirmTrash_ = true;
  syncPresentations();
}

std::string ShootingLiveView::trashAlertTitle() const {
  if (pendingTrashIDs_.size() > 1)
    return L::shootingTrashTitle(static_cast<std::int64_t>(pendingTrashIDs_.size()));
  return L::text("shooting.mac.trash.title");
}

std::string ShootingLiveView::trashAlertMessage() const {
  // With several photos the title already carries the count, so the message stays empty.
  if (pendingTrashIDs_.size() != 1) return {};
  for (const auto& item : model().selection().filmstripItems.value()) {
    // The name the user knows, never the store's internal one.
    if (item.id == pendingTrashIDs_.front()) return item.shownFilename();
  }
  return {};
}

void ShootingLiveView::trashSelected() {
  auto removal = inputs_.workspace->removal();
  if (!removal) return;
  const std::set<std::string> ids(pendingTrashIDs_.begin(), pendingTrashIDs_.end());
  const auto outcome = removal->trashPhotos(ids);
  const auto& selectedID = model().selection().selectedPhotoID.value();
  // Permanent deletion works on the selected photo, so it is offered when the single photo that
  // failed is that one. A failed photo that is not selected ends up in the summary below.
  if (ids.size() == 1 && outcome.trashed == 0 && outcome.failed == 1 && selectedID == *ids.begin()) {
    confirmPermanent_ = true;
    syncPresentations();
    return;
  }
  // One photo trashed without failure stays silent. 3 trashed and 0 failed give one line, 2 and 1
  // give two lines, 0 and 2 give the failure line alone.
  if (outcome.failed == 0 && outcome.trashed <= 1) return;
  std::string summary;
  if (outcome.trashed >= 1) summary = L::shootingPhotosTrashed(outcome.trashed);
  if (outcome.failed >= 1) {
    if (!summary.empty()) summary += "\n";
    summary += L::shootingPhotosTrashFailed(outcome.failed);
  }
  operationSummary_ = summary;
  syncPresentations();
}

void ShootingLiveView::permanentlyDeleteSelected() {
  auto removal = inputs_.workspace->removal();
  if (!removal) return;
  auto deleted = removal->permanentlyDeleteSelectedPhoto();
  if (!deleted) {
    // Shown, not dropped: the photo stays and the user learns why nothing happened.
    viewLog().error("WORKSPACE permanent delete failed",
                    {logPublic("error", std::string(toString(deleted.error())))});
    operationSummary_ = L::text("shooting.mac.delete.permanent.failed");
  }
  syncPresentations();
}

void ShootingLiveView::deleteSessionFiles(const ShootingSessionRecord& record) {
  auto removal = inputs_.workspace->removal();
  if (!removal) return;
  const auto result = removal->deleteSessionFiles(record);
  // When there is a summary to read, leaving the review waits until its alert closes; otherwise it
  // happens here at once.
  if (auto summary = result.summary(false)) {
    dismissAfterDeletionSummary_ = result.sessionRemoved;
    deletionSummary_ = *summary;
  } else if (result.sessionRemoved) {
    history().dismissCompletedReview();
  }
  syncPresentations();
}

// The screen proxy wins over the source image: with a 2048 x 1365 proxy the result is 2048,
// however large the source is.
double ShootingLiveView::displayedLongEdge() const {
  const auto& preview = inputs_.workspace->viewer()->largePreview.value();
  if (preview && preview->screenProxy)
    return std::max(preview->screenProxy->width(), preview->screenProxy->height());
  if (preview && preview->sourceImage)
    return std::max(preview->sourceImage->width(), preview->sourceImage->height());
  return kDefaultDisplayedLongEdge;
}

}  // namespace kelmora
