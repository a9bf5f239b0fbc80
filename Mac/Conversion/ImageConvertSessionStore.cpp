/*
 * Connects the shooting workspace with the conversion list and starts the runs. A handoff keeps
 * the photo service, adds the photos to the batch, leaves a selection for the view and then posts
 * the navigation. A later start reads the batch's items, turns each into a job, using the kept
 * service for shooting photos, and gives the whole set to the batch. Shooting items are matched
 * everywhere by the identifier built from session and photo, so that format ties the steps
 * together.
 */
#include "Mac/Conversion/ImageConvertSessionStore.hpp"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "Mac/Conversion/ImageConvertTexts.hpp"
#include "Mac/Conversion/ImageConvertWebPEncoder.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Shared/Conversion/ImageConvertNaming.hpp"
#include "Shared/Conversion/ImageConvertStandaloneInput.hpp"

namespace kelmora {

namespace {

// The text after the last dot in capitals: "a.tar.gz" gives "GZ", while "photo" and "photo." give
// an empty string. The lambda takes unsigned char because toupper is undefined for negative
// values.
std::string upperExtension(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot + 1 >= name.size()) return {};
  std::string ext = name.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
  return ext;
}

std::string lastComponent(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

ImageConvertSessionStore& ImageConvertSessionStore::shared() {
  // Never deleted, so the store stays usable by code that still runs while the process exits.
  static ImageConvertSessionStore* store = new ImageConvertSessionStore();
  return *store;
}

ImageConvertSessionStore::ImageConvertSessionStore(const NotificationCenter& center) : center_(center) {
  ImageConvertWebPEncoder::installBridge();
  // Passes the batch's change signal on as the store's own, so that observing the store alone is
  // enough. The callback captures `this` and must not outlive the store.
  batchForwarding_ = batch_->objectWillChange().subscribe([this] { objectWillChange().send(); });
}

// Without a session the middle part is "none", as in "shooting:none:P1". The same photo in two
// sessions gives two identifiers. The format must stay equal to the one the batch's items carry,
// or the handoff no longer recognises listed photos.
std::string ImageConvertSessionStore::shootingItemID(const std::optional<UUID>& sessionID,
                                                     const std::string& photoID) {
  return "shooting:" + (sessionID ? sessionID->string() : std::string("none")) + ":" + photoID;
}

// Keeps the order of `photoIDs` but skips those the service does not know, so the result can be
// shorter than the input.
std::vector<ImageConvertShootingListEntry> ImageConvertSessionStore::makeShootingEntries(
    const std::vector<std::string>& photoIDs, const std::optional<UUID>& sessionID,
    const std::string& shootingTitle, const ImageConvertShootingPhotos& service) {
  std::vector<ImageConvertShootingListEntry> entries;
  for (const auto& photoID : photoIDs) {
    auto photo = service.photo(photoID);
    if (!photo) continue;
    std::string exportName =
        service.convertExportFilename(photoID).value_or(lastComponent(photo->path.string()));
    std::error_code error;
    // The error_code overload does not throw; a file whose size cannot be read is listed with 0
    // bytes instead of being dropped.
    const auto size = std::filesystem::file_size(photo->path, error);
    const std::int64_t bytes = error ? 0 : static_cast<std::int64_t>(size);
    // The camera's original name is preferred for display only; the extension below still comes
    // from the export name.
    std::string shown = ImageConvertExportDisplayName::cameraOriginalIfPresent(
                            service.convertExportCameraOriginalFilename(photoID))
                            .value_or(exportName);
    ImageConvertSourceInfo info{
        shown, upperExtension(exportName), photo->pixelWidth, photo->pixelHeight, 1, bytes, photo->path};
    entries.push_back({photoID, sessionID, shootingTitle, photo->path, std::move(info),
                       service.convertExportPreviewThumbnail(photoID)});
  }
  return entries;
}

void ImageConvertSessionStore::handoffFromShooting(const std::vector<std::string>& photoIDs,
                                                   std::shared_ptr<ImageConvertShootingPhotos> service,
                                                   const std::string& shootingTitle,
                                                   const std::optional<UUID>& sessionID) {
  // Held strongly, because startConvert needs the service long after this call. A null service
  // replaces the earlier one too.
  shootingService_ = service;
  // The batch's callback holds the service weakly, so it does not extend its lifetime; once the
  // service is gone, the callback returns no thumbnail.
  std::weak_ptr<ImageConvertShootingPhotos> weak = service;
  batch_->thumbnailProvider = [weak](const std::string& photoID) -> ImageBitmapRef {
    auto photos = weak.lock();
    return photos ? photos->convertExportPreviewThumbnail(photoID) : nullptr;
  };
  returnContext.set(ImageConvertShootingReturnContext{sessionID, photoIDs, shootingTitle});
  std::set<std::string> selection;
  for (const auto& photoID : photoIDs) {
    const std::string id = shootingItemID(sessionID, photoID);
    // Photos already in the list are selected as well, so handing the same photos over twice still
    // selects them. This runs before the adding, whose new identifiers are merged in below.
    if (std::any_of(batch_->items->begin(), batch_->items->end(),
                    [&](const auto& i) { return i.id == id; })) {
      selection.insert(id);
    }
  }
  if (service) {
    const auto entries = makeShootingEntries(photoIDs, sessionID, shootingTitle, *service);
    const auto added = batch_->addShootingEntries(entries);
    selection.insert(added.begin(), added.end());
    makeMissingThumbnails(entries, added);
  }
  pendingSelectionIDs.set(std::move(selection));
  // Posted last, so that a receiver finds the items, the return context and the pending selection
  // in place.
  center_.post(ImageConvertNavigateNotification{});
}

void ImageConvertSessionStore::makeMissingThumbnails(
    const std::vector<ImageConvertShootingListEntry>& entries, const std::vector<std::string>& addedIDs) {
  // A photo the workspace has no small image of yet gets one made from its file, off the main queue.
  for (const auto& entry : entries) {
    const std::string id = shootingItemID(entry.sessionID, entry.photoID);
    if (entry.thumbnail || std::find(addedIDs.begin(), addedIDs.end(), id) == addedIDs.end()) continue;
    // Called for its effect; the returned image is not used here.
    batch_->listThumbnail(id);
  }
}

// All or nothing: each early return comes before the statuses are reset and the batch is started,
// so a refused start leaves the previous run's results as they were.
void ImageConvertSessionStore::startConvert(const ImageConvertSettings& settings,
                                            const std::optional<std::filesystem::path>& chosenFolder) {
  auto& batch = *batch_;
  if (*batch.isRunning || batch.items->empty()) return;
  if (auto notice = batch.validateDestinationForConvert(chosenFolder)) {
    batch.importNotice.set(*notice);
    return;
  }
  // A copy, so the loops below walk a fixed list even if the batch's own list changes meanwhile.
  const auto items = *batch.items;
  const bool hasShooting = batch.containsShootingItems();
  // A single shooting item sends the whole list to the chosen folder, standalone files included,
  // even when the settings say beside the original. The jobs get a settings copy with the mode
  // that really applies.
  const bool inFolder = hasShooting || settings.destinationMode == ImageConvertDestinationMode::chosenFolder;
  ImageConvertSettings jobSettings = settings;
  jobSettings.destinationMode =
      inFolder ? ImageConvertDestinationMode::chosenFolder : ImageConvertDestinationMode::besideOriginal;
  const std::optional<std::filesystem::path> folder = inFolder ? chosenFolder : std::nullopt;
  // A service that exists but is not available is treated like none, which ends the run at the
  // first shooting item.
  const auto service = shootingService_ && shootingService_->isAvailable() ? shootingService_ : nullptr;

  std::map<std::string, std::string> planned;
  std::vector<std::string> shootingIDs;
  for (const auto& item : items) {
    if (item.origin.fromShooting) shootingIDs.push_back(item.origin.photoID);
  }
  if (!shootingIDs.empty() && service && folder) {
    // Asked once for all shooting photos, so the service sees the whole set when it plans the
    // names.
    planned = service->plannedDestinationNames(shootingIDs, settings.format, *folder);
  }

  std::vector<ImageConvertJobSource> jobs;
  // Only sets the notice; the caller still has to return.
  auto fail = [&](std::string_view key) { batch.importNotice.set(ImageConvertTexts::text(key)); };
  for (const auto& item : items) {
    std::filesystem::path destination;
    if (inFolder) {
      if (!folder) {
        fail(hasShooting ? "image_convert.destination.shooting_required"
                         : "image_convert.destination.required");
        return;
      }
      destination = *folder;
    } else if (item.origin.fromShooting) {
      fail("image_convert.destination.shooting_required");
      return;
    } else {
      destination = item.url.parent_path();
    }
    if (!item.origin.fromShooting) {
      jobs.push_back(ImageConvertJobSource::standalone(item.url, destination, jobSettings));
      continue;
    }
    const std::string& photoID = item.origin.photoID;
    if (!service) {
      fail("image_convert.destination.shooting_required");
      return;
    }
    auto render = service->makeRender(photoID, jobSettings.maxWidth, jobSettings.maxHeight);
    // A photo the workspace no longer shows renders as nothing: its job fails, the others run.
    if (!render) render = [](const auto&, const auto&) { return ImageBitmapRef{}; };
    auto plannedName = planned.find(photoID);
    // A photo missing from the plan gets a name made from its listed filename and the output
    // format.
    std::string exportName = plannedName != planned.end() ? plannedName->second
                                                          : ImageConvertNaming::destinationFilename(
                                                                item.info.filename, settings.format);
    // The list's own thumbnail comes first, the workspace's preview only when the list has none.
    ImageBitmapRef thumbnail = batch.listThumbnail(item.id);
    if (!thumbnail) thumbnail = service->convertExportPreviewThumbnail(photoID);
    jobs.push_back(ImageConvertJobSource::shooting(
        photoID, exportName, service->convertExportCameraOriginalFilename(photoID), thumbnail,
        service->convertExportFilename(photoID).value_or(item.info.filename), destination, jobSettings,
        service->convertExportAttributePairs(photoID), service->convertExportSourceProperties(photoID),
        exportName, std::move(render),
        service->makeDeepRender(photoID, jobSettings.maxWidth, jobSettings.maxHeight),
        service->makeStreamedConvert(photoID, jobSettings)));
  }
  // Every pass of the loop adds one job or returns, so the counts differ only when the batch's
  // list has changed since the copy was taken.
  if (jobs.size() != batch.items->size()) {
    fail("image_convert.destination.required");
    return;
  }
  // Checked again right before the start, since the state may have changed during the calls above.
  // The reset must precede the run, or it would wipe statuses the new jobs report.
  if (*batch.isRunning || jobs.empty()) return;
  batch.resetItemStatusesForNewRun();
  batch.runBatch(std::move(jobs));
}

void ImageConvertSessionStore::returnToShooting() {
  // Ignored while a run is active; otherwise it only posts the request and leaves the list as it
  // is.
  if (*batch_->isRunning) return;
  center_.post(ImageConvertNavigateBackToShootingNotification{});
}

}  // namespace kelmora
