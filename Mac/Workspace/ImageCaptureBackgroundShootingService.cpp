/*
 * Holds the published state of a live shooting workspace and joins the parts that act on it, each
 * built with a view of its siblings. Data from the store and the transfer ledger becomes filmstrip
 * items, progress counts and browse filters, which leave as published values and status callbacks.
 * The group filter and the attribute filter mirror each other, and their setters note which photos
 * are visible before a change so that the selection can be reconciled after it. Instances come
 * from the factory, because the ledger handler can be installed only once a shared pointer owns
 * the object.
 */
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"

#include <algorithm>
#include <utility>

#include "Mac/Folders/SecurityScopedFolderAccess.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Workspace/ShootingWorkspaceDefaults.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/DispatchPrecondition.hpp"
#include "Platform/ImageIO/ImageBitmap.hpp"
#include "Platform/Observation/PublishedWrite.hpp"
#include "Shared/Workspace/ShootingOpenSelectionPolicy.hpp"

namespace kelmora {

namespace {

constexpr std::string_view kSubsystem = "app.kelmora";

// The parts hold the flags and the ledger by reference: a missing one is an empty stand-in.
ShootingWorkspaceEnvironment withStandIns(ShootingWorkspaceEnvironment environment) {
  // The constructor and the view builders dereference both pointers without a check, so they must
  // be filled before environment_ takes the value.
  if (!environment.reviewFlags) environment.reviewFlags = std::make_shared<NoShootingReviewFlags>();
  if (!environment.ledger) environment.ledger = std::make_shared<NoShootingTransferLedger>();
  return environment;
}

}  // namespace

// Builds the service in two steps and returns it with its topics. The topics are made from model
// before model is moved into the result; the other way round they would get a null pointer.
ImageCaptureBackgroundShootingService::Made ImageCaptureBackgroundShootingService::makeWithTopics(
    Environment environment) {
  std::shared_ptr<ImageCaptureBackgroundShootingService> model(
      new ImageCaptureBackgroundShootingService(std::move(environment)));
  // Cannot move into the constructor: weak_from_this() yields an empty pointer until a shared_ptr
  // owns the object, and the handler would then never reach the service.
  model->installHandlers();
  ShootingWorkspaceTopics topics(model);
  return {std::move(model), std::move(topics)};
}

// The parts refer to each other in a circle, so some views bind references to members that are not
// constructed yet. That is allowed as long as no part reads through its view while it is being
// constructed. Members are initialised in the order the class declares them, not in the order
// listed here, so environment_ has to be declared before marks_, history_ and intake_, whose views
// dereference its pointers.
ImageCaptureBackgroundShootingService::ImageCaptureBackgroundShootingService(Environment environment)
    : ShootingWorkspaceModelValues(static_cast<ObservableObject&>(*this)),
      environment_(withStandIns(std::move(environment))),
      log_(std::string(kSubsystem), "Shooting"),
      icbgLog_(std::string(kSubsystem), "ICBG"),
      filters_({.observed = *this,
                .model = *this,
                .history = history_,
                .defaults = environment_.defaults,
                .selection = selection_}),
      selection_({.observed = *this,
                  .intake = intake_,
                  .filters = filters_,
                  .parts = parts_,
                  .components = components_,
                  .log = log_,
                  .icbgLog = icbgLog_}),
      marks_({.model = *this,
              .reviewFlags = *environment_.reviewFlags,
              .filters = filters_,
              .selection = selection_,
              .host = *this}),
      order_(
          {.history = history_, .model = *this, .filters = filters_, .selection = selection_, .host = *this}),
      history_(historyView()),
      intake_(intakeView()) {
  // Resolved here, before any part reads the defaults through its view.
  advanceAfterRating.set(defaults().get(WorkspaceDefaults::advanceAfterRating));
  filters_.restoreGroupingModes();
}

// The view refers to the flags and ledger objects themselves, not to the shared pointers in
// environment_. Putting another ledger into environment_ later would leave the parts working on
// the old one.
ShootingWorkspaceHistory::View ImageCaptureBackgroundShootingService::historyView() {
  return {.observed = *this,
          .model = *this,
          .onStatusChanged = onStatusChanged_,
          .onHistoryOpenBlocked = onHistoryOpenBlocked_,
          .reviewFlags = *environment_.reviewFlags,
          .ledger = *environment_.ledger,
          .sessionIndex = environment_.sessionIndex,
          .tombstone = environment_.tombstone,
          .cameraSessionSnapshot = environment_.cameraSessionSnapshot,
          .workspaceMachine = workspaceMachine_,
          .presentationMirror = presentationMirror_,
          .parts = parts_,
          .filters = filters_,
          .selection = selection_,
          .intake = intake_,
          .host = *this};
}

ShootingWorkspaceIntake::View ImageCaptureBackgroundShootingService::intakeView() {
  return {.observed = *this,
          .model = *this,
          .history = history_,
          .blocksFollowLatestNavigation = blocksFollowLatestNavigation_,
          .reviewFlags = *environment_.reviewFlags,
          .ledger = *environment_.ledger,
          .filters = filters_,
          .selection = selection_,
          .parts = parts_,
          .host = *this};
}

ImageCaptureBackgroundShootingService::~ImageCaptureBackgroundShootingService() {
  icbg("ICBG service deinit");
}

// The ledger stores this callback and the service owns the ledger, so a strong capture would form
// a cycle that keeps both alive. The lock holds the service for the length of one ingest; once the
// service is gone, a receipt is ignored here.
void ImageCaptureBackgroundShootingService::installHandlers() {
  std::weak_ptr<ImageCaptureBackgroundShootingService> weak = weak_from_this();
  environment_.ledger->setOnReceiptPersisted([weak](const ShootingTransferRecord& record) {
    if (auto model = weak.lock()) {
      model->intake_.ingestCommittedReceipt(record, true, false, true);
    }
  });
}

// Falls back to the standard defaults on first use and remembers them in environment_, so later
// calls return the same object. The const_cast lets const callers trigger that one write. The
// constructor calls this first, so the pointer is filled before the grouping modes are restored.
Defaults& ImageCaptureBackgroundShootingService::defaults() const {
  if (!environment_.defaults) {
    const_cast<Environment&>(environment_).defaults = Defaults::standard();
  }
  return *environment_.defaults;
}

// The one place that chooses between an injected store and the shared one. The stored-data
// accessors below go through it, so an injected store applies to them all.
LiveShootingStore& ImageCaptureBackgroundShootingService::store() const {
  return environment_.store ? *environment_.store : LiveShootingStore::shared();
}

std::optional<LiveShootingSession> ImageCaptureBackgroundShootingService::storedShooting(
    const UUID& shootingID) const {
  return store().session(shootingID);
}

// Lends the session to a callback instead of returning a session value as storedShooting does. The
// bool is the store's own result, passed on as it is.
bool ImageCaptureBackgroundShootingService::readStoredShooting(
    const UUID& shootingID, const std::function<void(const LiveShootingSession&)>& read) const {
  return store().readSession(shootingID, read);
}

// as_const selects the const overload of edits(), so reading the edits through this accessor
// cannot pick a mutable one.
const ShootingPhotoEdits& ImageCaptureBackgroundShootingService::storedEdits() const {
  return std::as_const(store()).edits();
}

std::filesystem::path ImageCaptureBackgroundShootingService::libraryRoot() const {
  return store().root();
}

// Fetches just the named photos with their attributes and the session's attribute list, not the
// whole session. An empty result means the store returned no slice. The slice is a local value, so
// its containers are moved out rather than copied.
std::optional<ShootingWorkspaceIntake::StoredArrivals> ImageCaptureBackgroundShootingService::storedArrivals(
    const UUID& shootingID, const std::set<std::string>& photoIDs) const {
  auto slice = store().sessionPhotos(shootingID, photoIDs);
  if (!slice) return std::nullopt;
  return ShootingWorkspaceIntake::StoredArrivals{std::move(slice->photos), std::move(slice->photoAttributes),
                                                 std::move(slice->attributes)};
}

// Takes counts that the caller has already summed, where the fallback in publishProgress counts
// ledger records itself. It writes no log line and does not call onStatusChanged_.
void ImageCaptureBackgroundShootingService::noteTransferProgress(const ShootingSessionProgress& progress) {
  receivedCount.setIfChanged(progress.received);
  transferringCount.setIfChanged(progress.transferring);
  errorCount.setIfChanged(progress.failed);
  sessionTotal.setIfChanged(progress.total);
  sessionQueued.setIfChanged(progress.queued);
  sessionRemaining.setIfChanged(progress.remaining);
}

void ImageCaptureBackgroundShootingService::noteCameraStatus(const ImageCaptureAvailability& shown,
                                                             bool relayConnected, std::int64_t fileCount,
                                                             const std::string& statusTitle) {
  availability.setIfChanged(shown);
  sourceRelayConnected.setIfChanged(relayConnected);
  diagnosticFileCount.setIfChanged(fileCount);
  cameraStatusTitle.setIfChanged(statusTitle);
}

void ImageCaptureBackgroundShootingService::noteDestinationLabel(const std::string& label) {
  destinationLabel.setIfChanged(label);
}

// Leaves liveGroupBrowse as it is, unlike closeLiveBrowse, which also resets it to all.
void ImageCaptureBackgroundShootingService::clearLiveBrowseForSession() {
  liveGroupBrowseEnabled = false;
  attributeBrowse = LiveShootingAttributeBrowseFilter::none();
  liveAttributeCatalog = std::vector<LiveShootingAttribute>{};
}

// A total below 1 would make a meaningless fraction, so only the received count is shown then.
// With 3 received and a total of 0 the label carries just 3; with a total of 12 it carries 3 and
// 12.
std::string ImageCaptureBackgroundShootingService::transferredLabel() const {
  if (sessionTotal.value() < 1) return L::format("shooting.mac.received", {receivedCount.value()});
  return L::format("shooting.progress.fraction", {receivedCount.value(), sessionTotal.value()});
}

// Stores what the property holds after the set rather than the argument, so the saved value and
// the published one agree.
void ImageCaptureBackgroundShootingService::setAdvanceAfterRating(bool value) {
  advanceAfterRating.set(value);
  defaults().set(WorkspaceDefaults::advanceAfterRating, advanceAfterRating.value());
}

void ImageCaptureBackgroundShootingService::icbg(std::string_view line) const {
  icbgLog_.info(line);
}

// The previous release runs before the new one is stored, so replacing the folder cannot drop a
// pending release. Passing an empty function just releases what is held.
void ImageCaptureBackgroundShootingService::setReviewFolderRelease(std::function<void()> release) {
  runReviewFolderRelease();
  reviewFolderRelease_ = std::move(release);
}

void ImageCaptureBackgroundShootingService::runReviewFolderRelease() {
  // The member is emptied before the call, so a release runs at most once, even if it leads back
  // into this method. With nothing stored this does nothing.
  if (auto release = std::exchange(reviewFolderRelease_, nullptr)) {
    release();
  }
}

// Supplies the saved marks plus two functions: one reads the present marks of the same photos, the
// other writes a saved set back. The ids are captured by value because the functions are run after
// the caller's set may be gone, and the model arrives as an argument, so neither function captures
// the service.
void ImageCaptureBackgroundShootingService::registerReviewUndo(
    const std::string& nameKey, std::vector<ShootingWorkspaceMarks::ReviewUndoState> before,
    const std::set<std::string>& ids) {
  registerUndo<std::vector<ShootingWorkspaceMarks::ReviewUndoState>>(
      nameKey, std::move(before),
      [ids](ImageCaptureBackgroundShootingService& model) { return model.marks_.reviewUndoStates(ids); },
      [](ImageCaptureBackgroundShootingService& model,
         const std::vector<ShootingWorkspaceMarks::ReviewUndoState>& states) {
        model.marks_.restoreReviewUndoStates(states);
      });
}

// Works like the review undo, but the functions carry the session ID. The order is therefore read
// and restored for the session it was taken from, not for whichever one is on screen at that
// moment.
void ImageCaptureBackgroundShootingService::registerOrderUndo(
    ShootingWorkspaceOrder::FilmstripOrderUndoState before, const UUID& sessionID) {
  registerUndo<ShootingWorkspaceOrder::FilmstripOrderUndoState>(
      "undo.order", std::move(before),
      [sessionID](ImageCaptureBackgroundShootingService& model) {
        return model.order_.orderUndoState(sessionID);
      },
      [sessionID](ImageCaptureBackgroundShootingService& model,
                  const ShootingWorkspaceOrder::FilmstripOrderUndoState& state) {
        model.order_.restoreFilmstripOrder(state, sessionID);
      });
}

// A function-local static, so the bitmap is built on the first call and later calls return the
// same image. It serves as the thumbnail of new items until a real one replaces it.
const ShootingDisplayImage& ImageCaptureBackgroundShootingService::placeholderThumb() {
  static const ShootingDisplayImage placeholder = [] {
    // 72 x 72 points of black at 12 % opacity, premultiplied: only alpha carries the tint.
    constexpr int side = 72;
    // 72 x 72 x 4 gives 20736 bytes, all zero, which leaves the three colour channels black.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side) * side * 4, 0);
    // Alpha is the fourth byte of each BGRA pixel, so the loop starts at 3 and steps by 4. 12 % of
    // 255 is 30.6, rounded to 31.
    for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 31;
    ShootingDisplayImage image;
    // If the bitmap cannot be made, the image still gets its point size and placeholder flag, so
    // layout and placeholder checks do not depend on it.
    if (auto bitmap = ImageBitmap::fromPremultipliedBGRA(side, side, side * 4, std::move(pixels), {}, true)) {
      image.bitmap = *bitmap;
    }
    image.pointSize = {side, side};
    image.filmstripPlaceholder = true;
    return image;
  }();
  return placeholder;
}

// The item starts outside live groups, and applyLiveGroupAssignment skips it until something sets
// participatesInLiveGroup.
ShootingFilmstripItem ImageCaptureBackgroundShootingService::newIntakeItem(const std::string& id,
                                                                           const std::string& path) const {
  ShootingFilmstripItem item;
  item.id = id;
  item.path = path;
  item.thumb = placeholderThumb();
  item.participatesInLiveGroup = false;
  return item;
}

// An installed component takes over completely. Otherwise the counts are rebuilt from every ledger
// record of the current session, so they do not drift as increments could; without a session
// nothing is published.
void ImageCaptureBackgroundShootingService::publishProgress(
    const std::optional<std::string>& commitIdentity) {
  if (components_.publishProgress) {
    components_.publishProgress(commitIdentity);
    return;
  }
  const auto& current = session.value();
  if (!current) return;
  ShootingSessionProgress progress;
  for (const auto& record : environment_.ledger->records(current->sessionID)) {
    ++progress.total;
    switch (record.status) {
      case ShootingPhotoTransferState::discovered:
      case ShootingPhotoTransferState::queued:
        ++progress.queued;
        break;
      case ShootingPhotoTransferState::transferring:
        ++progress.transferring;
        break;
      case ShootingPhotoTransferState::received:
        ++progress.received;
        break;
      case ShootingPhotoTransferState::failed:
        ++progress.failed;
        break;
    }
  }
  // Failed photos are not counted as remaining. With 10 records, of which 3 are queued, 1 is
  // transferring, 5 are received and 1 has failed, this gives 10 - 5 - 1 = 4, the queued and
  // transferring ones together. The lower bound keeps the published value from going negative.
  progress.remaining = std::max<std::int64_t>(0, progress.total - progress.received - progress.failed);
  receivedCount = progress.received;
  transferringCount = progress.transferring;
  errorCount = progress.failed;
  sessionTotal = progress.total;
  sessionQueued = progress.queued;
  sessionRemaining = progress.remaining;
  const std::string sessionText = current->sessionID.string();
  // A commit is logged each time, even when the counts equal the last logged ones, because the
  // line records which photo was committed.
  if (commitIdentity) {
    icbg("SHOOT PROGRESS COMMIT session=" + sessionText + " identity=" + *commitIdentity +
         " received=" + std::to_string(progress.received) + " total=" + std::to_string(progress.total));
  }
  // Compared as a whole with the last logged progress, so a repeated call with the same counts
  // neither logs again nor notifies the status callback.
  if (lastLoggedProgress_ != progress) {
    lastLoggedProgress_ = progress;
    icbg("SHOOT PROGRESS session=" + sessionText + " total=" + std::to_string(progress.total) + " queued=" +
         std::to_string(progress.queued) + " transferring=" + std::to_string(progress.transferring) +
         " received=" + std::to_string(progress.received) + " failed=" + std::to_string(progress.failed) +
         " remaining=" + std::to_string(progress.remaining));
    if (onStatusChanged_) onStatusChanged_();
  }
}

// Returns the first attribute with the legacy group role, or null. The pointer leads into the
// catalog's own vector, so it must not be used after liveAttributeCatalog has been assigned again.
const LiveShootingAttribute* ImageCaptureBackgroundShootingService::legacyGroupAttribute() const {
  for (const auto& attribute : liveAttributeCatalog.value()) {
    if (attribute.role == LiveShootingAttributeRole::legacyGroup) return &attribute;
  }
  return nullptr;
}

// Brings catalog, filter and strip in line with a stored session. A session without attributes
// gives an empty catalog.
void ImageCaptureBackgroundShootingService::syncLiveAttributes(const LiveShootingSession& shooting) {
  auto catalog = shooting.attributes.value_or(std::vector<LiveShootingAttribute>{});
  // The stable sort keeps attributes with equal sortOrder in their stored order, so they do not
  // swap places between syncs.
  std::stable_sort(catalog.begin(), catalog.end(),
                   [](const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; });
  // Must come before the filter is set: setAttributeBrowse sanitizes against this published
  // catalog, not against the local copy.
  liveAttributeCatalog = catalog;
  auto sanitized = attributeBrowse.value();
  sanitized.sanitize(catalog);
  if (sanitized != attributeBrowse.value()) setAttributeBrowse(sanitized);
  auto items = selection_.filmstripItems.value();
  for (auto& entry : items) {
    // Cleared first, so a photo that has no stored entry any more loses its old assignments
    // instead of keeping them.
    entry.attributeAssignments.clear();
    if (shooting.photoAttributes) {
      if (auto map = shooting.photoAttributes->find(entry.id); map != shooting.photoAttributes->end()) {
        entry.attributeAssignments = map->second.byAttribute;
      }
    }
  }
  selection_.showItems(std::move(items));
  // Needed even when the filter did not change and setAttributeBrowse was not called: the new
  // catalog may map the same choice to another group.
  syncGroupBrowseFromAttributeFilter();
}

// Resets both filters, so a choice made in an earlier shooting cannot hide photos of this one. The
// catalog keeps the caller's order; the sort happens in syncLiveAttributes.
void ImageCaptureBackgroundShootingService::openLiveBrowse(std::vector<LiveShootingAttribute> catalog) {
  liveGroupBrowse = LiveGroupBrowseFilter::all();
  liveGroupBrowseEnabled = true;
  attributeBrowse = LiveShootingAttributeBrowseFilter::none();
  liveAttributeCatalog = std::move(catalog);
}

void ImageCaptureBackgroundShootingService::closeLiveBrowse() {
  liveGroupBrowseEnabled = false;
  liveGroupBrowse = LiveGroupBrowseFilter::all();
  attributeBrowse = LiveShootingAttributeBrowseFilter::none();
  liveAttributeCatalog = std::vector<LiveShootingAttribute>{};
}

// The visible photos are read before the filter changes, because reconcileSelection needs to know
// what was visible under the old one. The filter is sanitized before the comparison, so a choice
// that the catalog no longer knows does not count as a change.
void ImageCaptureBackgroundShootingService::setAttributeBrowse(LiveShootingAttributeBrowseFilter filter) {
  const auto previous = filters_.visiblePhotoIDs();
  filter.sanitize(liveAttributeCatalog.value());
  if (filter == attributeBrowse.value()) {
    // The group filter is aligned even when the attribute filter stays the same, since the two may
    // have drifted apart.
    syncGroupBrowseFromAttributeFilter();
    return;
  }
  attributeBrowse = std::move(filter);
  syncGroupBrowseFromAttributeFilter();
  selection_.reconcileSelection(previous);
  // A viewport count of 0 is raised to 1, so the request covers at least one photo.
  selection_.noteFilmstripViewportAroundSelection(std::max<std::int64_t>(1, selection_.viewportCount()));
}

// Derives the group filter from the choices for the legacy attribute. Exactly one choice whose
// value belongs to a group selects that group; no choice, two or more, or one without a value
// gives all, because the group filter can name just one group. Without a legacy attribute the
// group filter stays untouched.
void ImageCaptureBackgroundShootingService::syncGroupBrowseFromAttributeFilter() {
  const auto* legacy = legacyGroupAttribute();
  if (!legacy) return;
  const auto choices = attributeBrowse->choices(legacy->attributeID);
  LiveGroupBrowseFilter target = LiveGroupBrowseFilter::all();
  if (choices.size() == 1 && choices.begin()->valueID) {
    if (const auto* value = legacy->value(*choices.begin()->valueID); value && value->legacyGroupID) {
      target = LiveGroupBrowseFilter::group(*value->legacyGroupID);
    }
  }
  if (!(target == liveGroupBrowse.value())) liveGroupBrowse = target;
}

// The opposite direction of syncGroupBrowseFromAttributeFilter: the group is set first and then
// copied into the attribute filter. It writes attributeBrowse directly, because setAttributeBrowse
// would sync back and could turn a group that has no catalog value into all again.
void ImageCaptureBackgroundShootingService::setLiveGroupBrowse(const LiveGroupBrowseFilter& filter) {
  const auto previous = filters_.visiblePhotoIDs();
  if (filter == liveGroupBrowse.value()) return;
  liveGroupBrowse = filter;
  if (const auto* legacy = legacyGroupAttribute()) {
    auto copy = attributeBrowse.value();
    const LiveShootingAttributeValue* mirror = filter.kind == LiveGroupBrowseFilter::Kind::group
                                                   ? legacy->valueForLegacyGroup(filter.groupID)
                                                   : nullptr;
    copy.set(legacy->attributeID, mirror ? std::optional<UUID>(mirror->valueID) : std::nullopt);
    attributeBrowse.setIfChanged(std::move(copy));
  }
  selection_.reconcileSelection(previous);
}

// Changes the strip's items and writes nothing to the store here. An empty groupID takes the
// photos out of their group. All changed items share one timestamp.
void ImageCaptureBackgroundShootingService::applyLiveGroupAssignment(const std::set<std::string>& ids,
                                                                     const std::optional<UUID>& groupID) {
  const auto previous = filters_.visiblePhotoIDs();
  const Date now = Date::now();
  const auto* legacy = legacyGroupAttribute();
  std::optional<UUID> mirrorValue;
  if (legacy && groupID) {
    // A group without a matching catalog value leaves mirrorValue empty, which makes the loop
    // erase the mirrored assignment rather than keep the value of the former group.
    if (const auto* value = legacy->valueForLegacyGroup(*groupID)) mirrorValue = value->valueID;
  }
  const std::optional<std::string> legacyKey =
      legacy ? std::optional(legacy->attributeID.string()) : std::nullopt;
  auto items = selection_.filmstripItems.value();
  bool changed = false;
  for (auto& entry : items) {
    if (!ids.contains(entry.id) || !entry.participatesInLiveGroup) continue;
    // Set for each participating photo that is named, even if it is in that group already, so its
    // modification date moves on as well.
    changed = true;
    entry.liveGroupID = groupID;
    entry.contentModifiedAt = now;
    if (legacyKey) {
      if (mirrorValue) {
        entry.attributeAssignments[*legacyKey] = *mirrorValue;
      } else {
        entry.attributeAssignments.erase(*legacyKey);
      }
    }
  }
  if (!changed) return;
  selection_.showItems(std::move(items));
  selection_.reconcileSelection(previous);
}

// Replaces the whole assignment map of each named photo instead of merging into it; photos that
// are not named keep theirs. If none of the names is in the strip, nothing is published.
void ImageCaptureBackgroundShootingService::applyAttributeAssignments(
    const std::map<std::string, LiveShootingPhotoAttributeMap>& assignments) {
  const auto previous = filters_.visiblePhotoIDs();
  auto items = selection_.filmstripItems.value();
  bool matched = false;
  for (auto& entry : items) {
    if (auto map = assignments.find(entry.id); map != assignments.end()) {
      entry.attributeAssignments = map->second.byAttribute;
      matched = true;
    }
  }
  if (!matched) return;
  selection_.showItems(std::move(items));
  const auto& latest = intake_.latestReceivedPhotoID.value();
  // Applies when the newest received photo is among those just assigned and at most one photo is
  // selected. The filter then moves to that photo, and it is adopted if it passes; a selection of
  // two or more is left to the reconcile step below.
  if (selection_.followLatest.value() && selection_.selectedPhotoIDs->size() < 2 && latest &&
      assignments.contains(*latest) && filters_.item(*latest)) {
    const std::string id = *latest;
    alignAttributeBrowseForFollowLatest(id);
    if (const auto* entry = filters_.item(id);
        entry && filters_.passesFilmstripFilters(entry, std::nullopt)) {
      // Copied because entry points into the strip's items, which adopting a photo may change.
      const std::string path = entry->path;
      selection_.adoptPhoto(id, path);
    }
    return;
  }
  selection_.reconcileSelection(previous);
}

// Moves the attribute filter to the photo's own assignments and returns true only if that changed
// the filter. It does not reconcile the selection; applyAttributeAssignments adopts the photo
// itself afterwards.
bool ImageCaptureBackgroundShootingService::alignAttributeBrowseForFollowLatest(const std::string& photoID) {
  if (!selection_.followLatest.value() || blocksFollowLatestNavigation_ || liveAttributeCatalog->empty())
    return false;
  const auto* entry = filters_.item(photoID);
  if (!entry) return false;
  auto candidate = LiveShootingAttributeBrowseFilter::matchingPhoto(
      liveAttributeCatalog.value(), LiveShootingPhotoAttributeMap{entry->attributeAssignments});
  candidate.sanitize(liveAttributeCatalog.value());
  if (candidate == attributeBrowse.value()) return false;
  attributeBrowse = std::move(candidate);
  syncGroupBrowseFromAttributeFilter();
  selection_.noteFilmstripViewportAroundSelection(std::max<std::int64_t>(1, selection_.viewportCount()));
  return true;
}

namespace {

// Decides whether a record counts when several aliases are looked up. A moved bookmark is enough,
// even with no pick, rating or colour.
bool carriesMark(const ShootingReviewRecord& record) {
  return record.pick || record.reject || record.rating > 0 || record.colorTag || record.userDeleted ||
         record.movedBookmark;
}

}  // namespace

// A second call returns at once, so the teardown and the callback run once per suppression.
// External edits are stopped before the viewer resources are released.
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
    // The viewer resources were released on suppression, so the session is opened again and the
    // viewer restarted for the photo that is still selected. If the photo is no longer found, the
    // viewer is left alone.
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
  // The opening test above reads this flag and the machine's surface, so neither may be changed
  // before it; otherwise every begin would look like a repeat.
  workspaceSuppressed = false;
  if (current) workspaceMachine_.open(current->sessionID);
  if (!ShootingOpenSelectionPolicy::shouldApplyAutomaticInitialSelection(opening, hasSelection)) {
    if (onStatusChanged_) onStatusChanged_();
    return;
  }
  // The policy sees the IDs in strip order along with the follow-latest setting. If it names no
  // photo, or one that is not found, the selection stays as it was and just the status callback
  // runs.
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

// An active session blocks while a photo is transferring or while the transport is in any state
// other than unavailable. With 0 transfers and an unavailable transport, history may open although
// the session is still active.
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

// Collects the identities under which marks of one photo may be stored. Empty and duplicate ones
// are dropped, so an ID that is its own capture identity appears once.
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
  // The map is keyed by claim, so finding the claim for a capture takes a scan. It stops at the
  // first match.
  for (const auto& [claim, capture] : intake_.captureIdentityByClaim()) {
    if (capture == id) {
      add(claim);
      break;
    }
  }
  if (auto identity = environment_.ledger->sourceIdentity(path)) add(*identity);
  return aliases;
}

// The first alias that carries a mark supplies the whole record; records are not merged. If the ID
// itself has no marks and its capture identity has a rating of 3, the latter record is returned.
// If none is marked, the ID's own record is used.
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
  // One access object per photo ID is enough, and refreshReviews comes here on each pass, so an ID
  // that already has one is skipped. Access is made for the photo's parent folder, not for the
  // file.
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
    // Positions are kept rather than pointers, and each record is read once, so the check and the
    // later write use the same marks.
    if (ids.contains(current[i].id)) reviewed.push_back({i, reviewRecord(current[i].id, current[i].path)});
  }
  const auto apply = [&](ShootingFilmstripItem& entry, const ShootingReviewRecord& review) {
    bool changed = entry.takeMarks(review);
    // A new date counts as a change even when the marks are equal, so the items are then
    // published.
    if (contentModifiedAt && entry.contentModifiedAt != *contentModifiedAt) {
      entry.contentModifiedAt = *contentModifiedAt;
      changed = true;
    }
    return changed;
  };
  // A flag change announced for photos whose marks the strip already shows republishes nothing: every
  // observer of the item array would redo its work for the same marks.
  const bool changes = std::ranges::any_of(reviewed, [&](const Reviewed& each) {
    // Applying marks modifies the item, so the test runs on a copy. The search ends at the first
    // item that would change.
    ShootingFilmstripItem probe = current[each.at];
    return apply(probe, each.review);
  });
  // Runs before the early return, so folder access is restored even when the strip already shows
  // the marks.
  for (const auto& each : reviewed) {
    restoreMovedAccess(current[each.at].id, current[each.at].path, each.review.movedBookmark);
  }
  if (!changes) return;
  // The positions in reviewed hold only while the item array keeps its order and size, so nothing
  // that adds, removes or sorts items may come between collecting them and this write.
  selection_.reviseItemsInPlace([&](std::vector<ShootingFilmstripItem>& items) {
    for (const auto& each : reviewed) apply(items[each.at], each.review);
  });
}

}  // namespace kelmora
