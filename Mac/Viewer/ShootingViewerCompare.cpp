/*
 * Answers compare-pane requests for a photo's bitmap under a ticket chosen by the caller.
 * requestCompareDisplay records the ticket, then answers from the preview cache, or posts a
 * placeholder and starts a still load or a RAW develop. Both kinds of work run off the main queue,
 * return to it, and are dropped there unless the ticket and workspace generation still match. A
 * finished bitmap goes into the prefetch's preview cache before the completion gets it, so one
 * ticket can be answered twice, first with a placeholder and then with the developed picture.
 */
#include "Mac/Viewer/ShootingViewerCompare.hpp"

#include <algorithm>
#include <utility>

#include "Mac/Develop/ShootingRawDevelopment.hpp"
#include "Mac/Develop/ShootingRawRenderThread.hpp"
#include "Mac/Filmstrip/ShootingFilmstripItem.hpp"
#include "Mac/ImagePipeline/ShootingImageFileProbes.hpp"
#include "Mac/Library/KelmoraLibraryVolume.hpp"
#include "Mac/Viewer/ShootingViewerLoad.hpp"
#include "Mac/Viewer/ShootingViewerModelHost.hpp"
#include "Mac/Viewer/ShootingViewerPhotoFacts.hpp"
#include "Mac/Viewer/ShootingViewerPrefetch.hpp"
#include "Mac/Viewer/ShootingViewerPreviewReader.hpp"
#include "Mac/Viewer/ShootingViewerScreen.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewerRules.hpp"
#include "Platform/Dispatch/WeakAsync.hpp"

namespace kelmora {

using namespace ShootingWorkspaceViewerRules;

namespace {

// Compare panes render apart from the single viewer, so a pane never queues behind its fit renders.
ShootingRawRenderThread& compareRenderThread() {
  // Created on first use and shared by the ShootingViewerCompare objects of the process, so its
  // jobs can outlive the viewer that submitted them.
  static ShootingRawRenderThread thread("kelmora.rawCompare");
  return thread;
}

}  // namespace

ShootingViewerCompare::ShootingViewerCompare(ShootingViewerScreen& screen, ShootingViewerPhotoFacts& facts,
                                             ShootingViewerPreviewReader& reader,
                                             ShootingViewerPrefetch& prefetch, ShootingViewerLoad& load,
                                             ShootingViewerModelHost& model, DispatchQueue previewQueue)
    : screen_(screen),
      facts_(facts),
      reader_(reader),
      prefetch_(prefetch),
      load_(load),
      model_(model),
      previewQueue_(std::move(previewQueue)) {}

const std::set<std::string>& ShootingViewerCompare::compareRetainPhotoIDs() const {
  return screen_.compareRetention.photoIDs_;
}

// Replaces the set of retained photos and abandons the requests of those that left it. Empty IDs
// are dropped first, so a set holding just "" counts as empty.
void ShootingViewerCompare::setCompareRetainPhotoIDs(const std::set<std::string>& ids) {
  std::set<std::string> kept;
  for (const auto& id : ids) {
    if (!id.empty()) kept.insert(id);
  }
  if (kept == screen_.compareRetention.photoIDs_) return;
  screen_.compareRetention.photoIDs_ = kept;
  // Without its ticket entry a photo fails compareTicketCurrent, so a result still on its way is
  // discarded on arrival.
  std::erase_if(compareDisplayTickets_, [&](const auto& entry) { return !kept.contains(entry.first); });
  std::erase_if(compareRawTickets_, [&](const auto& entry) {
    // The running render shares ownership of the atomic, so it can still read the -1 after the map
    // entry is gone.
    if (kept.contains(entry.first)) return false;
    entry.second->store(-1);  // its render stops at the next band
    return true;
  });
  // With no photo left to compare, the cache's native bitmaps are demoted, with the selected
  // photo's ID passed along, and what that frees is released later.
  if (kept.empty())
    ShootingDisplayGeometry::releaseLater(prefetch_.demotePreviewCacheNatives(model_.selectedPhotoID()));
}

std::optional<std::pair<ShootingDisplayImage, std::string>> ShootingViewerCompare::compareCachedDisplay(
    const std::string& photoID) {
  const auto entry = prefetch_.previewCache().find(photoID);
  if (entry == prefetch_.previewCache().end()) return std::nullopt;
  const std::string token = facts_.currentViewerEditToken(photoID);
  // Only a recorded token that differs is a miss. With the current token "t2", an entry marked
  // "t1" is refused, while an entry with no token is returned and paired with "t2".
  if (entry->second.large.editRevision && *entry->second.large.editRevision != token) return std::nullopt;
  return std::make_pair(entry->second.large, token);
}

std::optional<ShootingDisplayImage> ShootingViewerCompare::comparePlaceholderDisplay(
    const std::string& photoID) {
  const auto* it = facts_.item(photoID);
  if (!it) return std::nullopt;
  return load_.immediateViewerBitmap(photoID, it->path);
}

void ShootingViewerCompare::requestCompareDisplay(const std::string& photoID, const std::string& path,
                                                  std::int64_t ticket, CompareCompletion completion) {
  // Recorded before anything is posted, since the deliveries below compare against it.
  compareDisplayTickets_[photoID] = ticket;
  // A RAW render still running for an older ticket sees the change and stops, even when this
  // request is then met from the cache.
  if (const auto raw = compareRawTickets_.find(photoID); raw != compareRawTickets_.end())
    raw->second->store(ticket);
  const std::filesystem::path url = path;
  const std::string token = facts_.currentViewerEditToken(photoID);
  // Answers go through the main queue rather than straight to the caller, so the completion does
  // not run inside this call, and a ticket replaced in the meantime is caught. The lambda holds
  // its own copy of the completion, which keeps it usable after the original is moved into the
  // still or RAW request.
  auto deliver = [this, ticket, photoID, completion](std::optional<ShootingDisplayImage> image,
                                                     std::string revision, ShootingCompareDisplayTier tier) {
    weakAsync(DispatchQueue::main(), screen_.lifetimeOf(this),
              [=, image = std::move(image), revision = std::move(revision)](ShootingViewerCompare& self) {
                const auto current = self.compareDisplayTickets_.find(photoID);
                if (current == self.compareDisplayTickets_.end() || current->second != ticket) return;
                if (completion) completion(ticket, photoID, image, revision, tier);
              });
  };
  if (auto cached = compareCachedDisplay(photoID)) {
    deliver(cached->first, cached->second, ShootingCompareDisplayTier::developed);
    return;
  }
  // No return here: the placeholder is an interim answer, and the same ticket goes on to the real
  // load. It is posted before that load starts.
  if (auto placeholder = comparePlaceholderDisplay(photoID)) {
    deliver(placeholder, token, ShootingCompareDisplayTier::placeholder);
  }
  const std::int64_t workspace = model_.workspaceGeneration();
  if (!isRawPath(url)) {
    requestCompareStill(photoID, url, ticket, workspace, std::move(completion));
    return;
  }
  // A RAW photo with nothing to develop (the decoder refused it) ends the pane's load at once: the pane
  // keeps its placeholder, and is never handed the camera's preview as a developed picture.
  if (auto request = facts_.rawViewerRequest(url, photoID, ShootingViewerIntent::fitDisplay)) {
    requestCompareRaw(photoID, url, *request, ticket, workspace, std::move(completion));
    return;
  }
  weakAsync(DispatchQueue::main(), screen_.lifetimeOf(this), [=](ShootingViewerCompare&) {
    if (completion) completion(ticket, photoID, std::nullopt, token, ShootingCompareDisplayTier::placeholder);
  });
}

void ShootingViewerCompare::requestCompareStill(const std::string& photoID, const std::filesystem::path& url,
                                                std::int64_t ticket, std::int64_t workspace,
                                                CompareCompletion completion) {
  // Session, library root, correction and develop settings are looked up here, before the hop to
  // the preview queue, and captured by value for the load.
  const auto session = facts_.sessionForLoads();
  const std::optional<std::filesystem::path> root = model_.libraryRoot();
  const auto correction = model_.renderedCorrection(photoID, url.filename().string(), session);
  const auto develop = facts_.developSettings(photoID);
  weakAsync(previewQueue_, screen_.lifetimeOf(this), [=](ShootingViewerCompare& self) {
    // A load that waited in the queue while the workspace changed is given up before any file is
    // read.
    if (self.model_.workspaceGeneration() != workspace) return;
    const auto kind = root ? KelmoraLibraryVolume::cachedKind(*root) : KelmoraLibraryVolumeKind::unknown;
    auto loaded = self.reader_.loadLargePreview(url, photoID, session, kind, false, correction, develop);
    weakAsync(DispatchQueue::main(), self.screen_.lifetimeOf(&self),
              [=, loaded = std::move(loaded)](ShootingViewerCompare& compare) {
                if (!compare.compareTicketCurrent(photoID, ticket, workspace)) return;
                const std::string revision = compare.facts_.currentViewerEditToken(photoID);
                // A failed load is still reported, with no image, so the pane can leave its
                // loading state.
                if (!loaded || !loaded->image) {
                  if (completion)
                    completion(ticket, photoID, std::nullopt, revision,
                               ShootingCompareDisplayTier::placeholder);
                  return;
                }
                compare.prefetch_.rememberLargePreview(
                    photoID, ShootingViewerPreviewReader::displayFromLoaded(*loaded), loaded->width,
                    loaded->height, loaded->bytes, loaded->orientation, loaded->identity);
                // The pane gets the picture as the cache now holds it, not the freshly loaded one.
                const auto remembered = compare.prefetch_.previewCache().find(photoID);
                if (completion && remembered != compare.prefetch_.previewCache().end()) {
                  completion(ticket, photoID, remembered->second.large, revision,
                             ShootingCompareDisplayTier::developed);
                }
              });
  });
}

void ShootingViewerCompare::requestCompareRaw(const std::string& photoID, const std::filesystem::path& url,
                                              const ShootingRawRenderRequest& request, std::int64_t ticket,
                                              std::int64_t workspace, CompareCompletion completion) {
  const std::string identity = reader_.fileIdentity(photoID, url.string());
  // The ticket table is the main queue's: the render thread reads a copy of the pane's latest ticket.
  auto latest = std::make_shared<std::atomic<std::int64_t>>(ticket);
  // This replaces the photo's earlier atomic, which its render still holds. requestCompareDisplay
  // has already written the new ticket into that one: when ticket 5 follows 4, the old render
  // reads 5, finds it is not 4 and stops.
  compareRawTickets_[photoID] = latest;
  // Weak, so a queued render does not keep the viewer alive; once the viewer is gone the job
  // counts as cancelled.
  const std::weak_ptr<ShootingViewerCompare> weak = screen_.lifetimeOf(this);
  compareRenderThread().submit([=] {
    const auto cancelled = [weak, latest, ticket, workspace] {
      const auto self = weak.lock();
      return !self || latest->load() != ticket || self->model_.workspaceGeneration() != workspace;
    };
    // A job that became stale while waiting costs no decode.
    if (cancelled()) return;
    const auto image =
        ShootingRawDevelopment::image(url, request, identity, ShootingRawDevelopPriority::interactiveFit,
                                      photoID.empty() ? identity : photoID, ticket, 0, true, cancelled);
    // A cancelled render also yields no image, so cancellation is ruled out before the file is
    // called undevelopable. Otherwise quickly switching photos could mark a good RAW file as
    // refused.
    const bool undevelopable =
        !image && !cancelled() && !ShootingRawDevelopment::isDevelopable(url, identity);
    const auto proxy =
        image ? ShootingRawDevelopment::makeScreenProxyCGImageUninstrumented(image, screenMaxEdge) : nullptr;
    // Read on the render thread, which keeps this file access off the main queue.
    const auto meta = ShootingImageFileProbes::imageMeta(url);
    weakAsync(DispatchQueue::main(), weak, [=](ShootingViewerCompare& self) {
      if (!self.compareTicketCurrent(photoID, ticket, workspace)) return;
      // Later requests for the file skip the develop the decoder refuses.
      if (undevelopable) self.facts_.markUndevelopable(url);
      const std::string revision = self.facts_.currentViewerEditToken(photoID);
      if (!image) {
        if (completion)
          completion(ticket, photoID, std::nullopt, revision, ShootingCompareDisplayTier::placeholder);
        return;
      }
      auto [width, height] = orientedSize(meta.width, meta.height, meta.orientation);
      // Sizes that could not be read are raised to at least 1, so 0 by 0 is remembered as 1 by 1.
      width = std::max<std::int64_t>(width, 1);
      height = std::max<std::int64_t>(height, 1);
      // When no screen proxy could be made, the full image stands in for it.
      auto display = ShootingDisplayGeometry::displayImage(image, proxy ? proxy : image, std::nullopt);
      // The token lets compareCachedDisplay turn the entry away after a later edit; left unset, it
      // would match any token.
      display.editRevision = revision;
      self.prefetch_.rememberLargePreview(photoID, display, width, height, meta.bytes, meta.orientation,
                                          identity);
      if (completion) completion(ticket, photoID, display, revision, ShootingCompareDisplayTier::developed);
    });
  });
}

// The last test before a finished load may touch the cache or the pane. Ticket 7 fails once 8 is
// recorded, and a photo no longer in the table fails whatever its ticket. The workspace is
// compared too, because a ticket can stay unchanged across a workspace switch.
bool ShootingViewerCompare::compareTicketCurrent(const std::string& photoID, std::int64_t ticket,
                                                 std::int64_t workspace) const {
  const auto current = compareDisplayTickets_.find(photoID);
  return current != compareDisplayTickets_.end() && current->second == ticket &&
         model_.workspaceGeneration() == workspace;
}

}  // namespace kelmora
