/*
 * Tracks each photo the phone owes the computer as an entry in photos and moves it through its
 * states. enqueue adds or re-queues an entry, markTransferring and applyReceipt advance it, and
 * markUnresolved or endSession park it until retryUnresolved queues it again. The queries scan
 * photos afresh on each call, so there is no index to keep in step. Aliases learned before their
 * photo is queued wait in pendingAliases until enqueue moves them onto the entry.
 */
#include "Shared/LiveSend/LiveShootingTransferBook.hpp"

#include <algorithm>

#include "Shared/Json/JsonCoding.hpp"
#include "Shared/Json/JsonEnumCoding.hpp"
#include "Shared/LiveSend/LiveExternalBatch.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

namespace {

// Serves both rawValue and the JSON coding, so changing a word changes the stored form. Each state
// needs a row, because rawValue dereferences the lookup result.
constexpr EnumName<LiveShootingTrackedState> kTrackedStateNames[] = {
    {LiveShootingTrackedState::queued, "queued"},
    {LiveShootingTrackedState::transferring, "transferring"},
    {LiveShootingTrackedState::received, "received"},
    {LiveShootingTrackedState::duplicate, "duplicate"},
    {LiveShootingTrackedState::failed, "failed"},
    {LiveShootingTrackedState::unresolved, "unresolved"},
};

constexpr std::string_view kFilePrefix = "file:";

// Preserves the order in which items arrived, which a set would lose.
void appendMissing(std::vector<std::string>& list, const std::string& item) {
  if (std::ranges::find(list, item) == list.end()) list.push_back(item);
}

}  // namespace

std::string_view rawValue(LiveShootingTrackedState state) {
  return *enumName(kTrackedStateNames, state);
}
KELMORA_JSON_ENUM(LiveShootingTrackedState, kTrackedStateNames)

LiveShootingTrackedPhoto* LiveShootingTransferBook::find(const UUID& sessionID,
                                                         std::string_view sourceIdentity) {
  // One identity may be tracked under several shootings, so both parts must match. Aliases are not
  // consulted, and the text is compared as given, while enqueue stores identities trimmed.
  const auto it = std::ranges::find_if(photos, [&](const LiveShootingTrackedPhoto& p) {
    return p.sessionID == sessionID && p.sourceIdentity == sourceIdentity;
  });
  // Points into the photos vector, so it must be used before a push_back can move the entries.
  return it == photos.end() ? nullptr : &*it;
}

// Pending aliases are keyed by identity alone, so the first entry queued under that identity takes
// them, whichever shooting it belongs to.
void LiveShootingTransferBook::attachPendingAliases(LiveShootingTrackedPhoto& photo) {
  const auto it = pendingAliases.find(photo.sourceIdentity);
  if (it == pendingAliases.end()) return;
  for (const auto& alias : it->second) appendMissing(photo.aliases, alias);
  // Comes after the loop, which still reads the list through this iterator.
  pendingAliases.erase(it);
}

// Updates an entry already tracked in this shooting in place, keeping its position, createdAt and
// aliases, or else appends a new one. Blank and legacy identities are turned away before anything
// in the book changes.
bool LiveShootingTransferBook::enqueue(const LiveShootingEnqueueRequest& r) {
  // Trimming makes " file:1" and "file:1" the same photo instead of two entries.
  const std::string identity = trimmingWhitespaceAndNewlines(r.sourceIdentity);
  if (identity.empty()) return false;
  if (std::ranges::find(legacyAcknowledged, identity) != legacyAcknowledged.end()) return false;
  // Recorded before the search, so a refused re-queue still names the shooting last worked on.
  lastSessionID = r.sessionID;
  // Both paths below take the crop from here, not from the request, to keep the rule that an
  // identity crop is held as absent.
  const auto crop = PhotoCropGeometry::stored(r.captureCrop);

  if (LiveShootingTrackedPhoto* entry = find(r.sessionID, identity)) {
    // Without this check a re-queue would set the entry back to queued and lose the
    // acknowledgement.
    if (entry->isAcknowledged()) return false;
    entry->state = LiveShootingTrackedState::queued;
    // These three are replaced outright, so a request without a filePath clears the stored one.
    entry->filename = r.filename;
    entry->filePath = r.filePath;
    entry->ownsFile = r.ownsFile;
    // Tests presence, not truth: an absent value keeps the earlier choice, false unlocks and
    // clears the group, and true stores the group of this request.
    if (r.groupLocked) {
      entry->groupLocked = r.groupLocked;
      entry->lockedGroupID = *r.groupLocked ? r.lockedGroupID : std::nullopt;
    }
    // An assignment fixed at capture is never replaced by a later queueing.
    if (entry->attributeAssignmentLocked != true && r.attributeAssignmentLocked == true) {
      // Flag, assignments and revision are taken over together, so that assignments from one
      // queueing are not paired with the catalog revision of another.
      entry->attributeAssignmentLocked = true;
      entry->lockedAttributeAssignments = r.lockedAttributeAssignments;
      entry->lockedAttributeCatalogRevision = r.lockedAttributeCatalogRevision;
    }
    // From here an absent value keeps what the entry holds. A present false still overwrites,
    // since the optional is tested and not its content.
    if (r.ingestWithoutActivating) entry->ingestWithoutActivating = r.ingestWithoutActivating;
    if (r.mediaType) entry->mediaType = r.mediaType;
    if (r.pairedFilePath) entry->pairedFilePath = r.pairedFilePath;
    if (r.pairedFilename) entry->pairedFilename = r.pairedFilename;
    if (r.durationSeconds) entry->durationSeconds = r.durationSeconds;
    // The first crop stored wins; a later queueing can only fill a gap.
    if (!entry->captureCrop && crop) entry->captureCrop = crop;
    attachPendingAliases(*entry);
    return true;
  }

  // The state is not set below because a new entry starts as queued by its default.
  LiveShootingTrackedPhoto entry;
  entry.sessionID = r.sessionID;
  entry.sourceIdentity = identity;
  entry.filename = r.filename;
  entry.createdAt = r.createdAt;
  entry.filePath = r.filePath;
  entry.ownsFile = r.ownsFile;
  entry.groupLocked = r.groupLocked;
  // Comparing the optional with true fails for absent as well as for false, so a group is stored
  // only under a lock.
  if (r.groupLocked == true) entry.lockedGroupID = r.lockedGroupID;
  entry.attributeAssignmentLocked = r.attributeAssignmentLocked;
  if (r.attributeAssignmentLocked == true) {
    entry.lockedAttributeAssignments = r.lockedAttributeAssignments;
    entry.lockedAttributeCatalogRevision = r.lockedAttributeCatalogRevision;
  }
  entry.ingestWithoutActivating = r.ingestWithoutActivating;
  entry.mediaType = r.mediaType;
  entry.pairedFilePath = r.pairedFilePath;
  entry.pairedFilename = r.pairedFilename;
  entry.durationSeconds = r.durationSeconds;
  entry.captureCrop = crop;
  // Needs the sourceIdentity set above and must precede the move, which hands the entry's contents
  // to the vector.
  attachPendingAliases(entry);
  photos.push_back(std::move(entry));
  return true;
}

void LiveShootingTransferBook::markTransferring(const UUID& sessionID, std::string_view sourceIdentity) {
  if (auto* entry = find(sessionID, sourceIdentity)) entry->state = LiveShootingTrackedState::transferring;
}

void LiveShootingTransferBook::applyReceipt(const UUID& sessionID, std::string_view sourceIdentity,
                                            LiveShootingPhotoAck result,
                                            const std::vector<std::string>& aliases) {
  auto* entry = find(sessionID, sourceIdentity);
  // Aliases of a receipt without an entry are dropped here, whereas rememberAlias would hold them
  // for later.
  if (entry == nullptr) return;
  switch (result) {
    case LiveShootingPhotoAck::received:
      entry->state = LiveShootingTrackedState::received;
      break;
    case LiveShootingPhotoAck::duplicate:
      entry->state = LiveShootingTrackedState::duplicate;
      break;
    case LiveShootingPhotoAck::failed:
      entry->state = LiveShootingTrackedState::failed;
      break;
    // A transferring entry stays transferring and still counts as outstanding until another
    // receipt settles it.
    case LiveShootingPhotoAck::staged:
      break;
  }
  for (const auto& alias : aliases) {
    if (!alias.empty()) appendMissing(entry->aliases, alias);
  }
}

// Takes no shooting, so the alias goes to the first entry in book order with this identity, even
// when other shootings track it too.
void LiveShootingTransferBook::rememberAlias(std::string_view sourceIdentity, std::string_view alias) {
  const std::string trimmed = trimmingWhitespaceAndNewlines(alias);
  if (trimmed.empty()) return;
  const auto it = std::ranges::find(photos, sourceIdentity, &LiveShootingTrackedPhoto::sourceIdentity);
  if (it != photos.end()) {
    appendMissing(it->aliases, trimmed);
    return;
  }
  // Indexing creates the list when this is the first alias for the identity.
  appendMissing(pendingAliases[std::string(sourceIdentity)], trimmed);
}

void LiveShootingTransferBook::markUnresolved(const UUID& sessionID, std::string_view sourceIdentity) {
  auto* entry = find(sessionID, sourceIdentity);
  // A late call cannot undo a receipt, since acknowledged entries are left alone.
  if (entry != nullptr && !entry->isAcknowledged()) entry->state = LiveShootingTrackedState::unresolved;
}

void LiveShootingTransferBook::endSession(const UUID& sessionID) {
  for (auto& p : photos) {
    // Failed entries are included, which is what lets retryUnresolved pick them up, as it looks
    // only for unresolved ones.
    if (p.sessionID == sessionID && !p.isAcknowledged()) p.state = LiveShootingTrackedState::unresolved;
  }
}

std::vector<LiveShootingTrackedPhoto> LiveShootingTransferBook::retryUnresolved(const UUID& sessionID) {
  std::vector<LiveShootingTrackedPhoto> retried;
  for (auto& p : photos) {
    if (p.sessionID != sessionID || p.state != LiveShootingTrackedState::unresolved) continue;
    p.state = LiveShootingTrackedState::queued;
    // Copied after the state change, so the returned entry already reads queued; later changes to
    // the book do not reach the copy.
    retried.push_back(p);
  }
  // A retry that finds nothing leaves the last shooting as it was.
  if (!retried.empty()) lastSessionID = sessionID;
  return retried;
}

// Searches primary identities across the shooting first and aliases only when none match. If "a"
// is a queued entry's own identity and also an alias of a received one, the answer is false.
bool LiveShootingTransferBook::isAcknowledged(const UUID& sessionID, std::string_view sourceIdentity) const {
  const auto inShooting = [&](const LiveShootingTrackedPhoto& p) { return p.sessionID == sessionID; };
  auto it = std::ranges::find_if(
      photos, [&](const auto& p) { return inShooting(p) && p.sourceIdentity == sourceIdentity; });
  if (it == photos.end()) {
    it = std::ranges::find_if(photos, [&](const auto& p) {
      return inShooting(p) && std::ranges::find(p.aliases, sourceIdentity) != p.aliases.end();
    });
  }
  return it != photos.end() && it->isAcknowledged();
}

// Spans all shootings and all states, so failed and unresolved photos are included too.
std::set<std::string> LiveShootingTransferBook::pipelineIdentities() const {
  std::set<std::string> out(legacyAcknowledged.begin(), legacyAcknowledged.end());
  for (const auto& p : photos) {
    out.insert(p.sourceIdentity);
    out.insert(p.aliases.begin(), p.aliases.end());
  }
  return out;
}

// Gives every name of an acknowledged photo: a received "file:7" with alias "L1" yields both.
std::set<std::string> LiveShootingTransferBook::acknowledgedIdentities(const UUID& sessionID) const {
  std::set<std::string> out;
  for (const auto& p : photos) {
    if (p.sessionID != sessionID || !p.isAcknowledged()) continue;
    out.insert(p.sourceIdentity);
    out.insert(p.aliases.begin(), p.aliases.end());
  }
  return out;
}

// Holds primary identities only, whatever their state. Passed to shouldQueueLiveTransfer, it keeps
// a failed photo from being admitted as new.
std::set<std::string> LiveShootingTransferBook::trackedIdentities(const UUID& sessionID) const {
  std::set<std::string> out;
  for (const auto& p : photos) {
    if (p.sessionID == sessionID) out.insert(p.sourceIdentity);
  }
  return out;
}

// Selects the same two states that counts() reports as outstanding.
std::set<std::string> LiveShootingTransferBook::activeQueueIdentities(const UUID& sessionID) const {
  std::set<std::string> out;
  for (const auto& p : photos) {
    if (p.sessionID == sessionID &&
        (p.state == LiveShootingTrackedState::queued || p.state == LiveShootingTrackedState::transferring)) {
      out.insert(p.sourceIdentity);
    }
  }
  return out;
}

TransferredPhotoQuery LiveShootingTransferBook::destinationTransferredQuery(
    const UUID& sessionID, const std::map<std::string, std::string>& ownerCaptureIDs) const {
  TransferredPhotoQuery query;
  query.directReceived = acknowledgedIdentities(sessionID);
  // Takes just the legacy list, not the result of the pipelineIdentities method, which also holds
  // photos of other shootings and ones not yet received.
  query.pipelineIdentities = std::set<std::string>(legacyAcknowledged.begin(), legacyAcknowledged.end());
  query.ownerCaptureIDs = ownerCaptureIDs;
  return query;
}

std::set<std::string> LiveShootingTransferBook::discoveryBlockedIdentities(
    const UUID& sessionID, const std::map<std::string, std::string>& ownerCaptureIDs) const {
  std::set<std::string> out;
  for (const auto& p : photos) {
    // Failed entries add nothing here, so this loop does not stop a scan from offering them again.
    if (p.sessionID != sessionID || p.state == LiveShootingTrackedState::failed) continue;
    out.insert(p.sourceIdentity);
    out.insert(p.aliases.begin(), p.aliases.end());
    // With "file:42" tracked and ownerCaptureIDs mapping "L9" to "42", captureID becomes "42" and
    // "L9" is blocked as well.
    if (p.sourceIdentity.starts_with(kFilePrefix)) {
      // The view is made before substr because substr on the string itself returns a temporary,
      // which captureID would outlive.
      const std::string_view captureID = std::string_view(p.sourceIdentity).substr(kFilePrefix.size());
      // The map is keyed by library identity, so finding an owner takes a full scan, and it runs
      // on after a match because several items may share one owner.
      for (const auto& [libraryID, owner] : ownerCaptureIDs) {
        if (owner == captureID) out.insert(libraryID);
      }
    }
  }
  const auto query = destinationTransferredQuery(sessionID, ownerCaptureIDs);
  // Asks about each library item separately, since a legacy-acknowledged photo may have no entry
  // for the loop above to find.
  for (const auto& [libraryID, owner] : ownerCaptureIDs) {
    if (query.isTransferred(libraryID, std::nullopt)) out.insert(libraryID);
  }
  return out;
}

LiveMediaCensus LiveShootingTransferBook::receivedCensus(const UUID& sessionID) const {
  LiveMediaCensus census;
  for (const auto& p : photos) {
    // Duplicates pass as well as received entries, so the entries tallied match completed in
    // counts() for the same shooting.
    if (p.sessionID != sessionID || !p.isAcknowledged()) continue;
    countMedium(census, p.mediaType.value_or(ShootingMediaType::photo));
  }
  return census;
}

// Each entry falls into one bucket, so the four sum to the entries considered. One received, one
// duplicate, one failed and one queued give completed 2, failed 1, outstanding 1 and unresolved 0.
LiveShootingTransferCounts LiveShootingTransferBook::counts(const std::optional<UUID>& sessionID) const {
  LiveShootingTransferCounts c;
  for (const auto& p : photos) {
    if (sessionID && p.sessionID != *sessionID) continue;
    switch (p.state) {
      case LiveShootingTrackedState::received:
      case LiveShootingTrackedState::duplicate:
        ++c.completed;
        break;
      case LiveShootingTrackedState::failed:
        ++c.failed;
        break;
      case LiveShootingTrackedState::queued:
      case LiveShootingTrackedState::transferring:
        ++c.outstanding;
        break;
      case LiveShootingTrackedState::unresolved:
        ++c.unresolved;
        break;
    }
  }
  return c;
}

// Keys and the split between field and optional must stay matched with from_json below, or a saved
// entry will not read back.
void to_json(nlohmann::json& j, const LiveShootingTrackedPhoto& p) {
  JsonObjectWriter w(j);
  w.field("sessionID", p.sessionID);
  w.field("sourceIdentity", p.sourceIdentity);
  w.field("state", p.state);
  w.field("filename", p.filename);
  w.field("createdAt", p.createdAt);
  w.optional("filePath", p.filePath);
  w.field("ownsFile", p.ownsFile);
  w.field("aliases", p.aliases);
  w.optional("lockedGroupID", p.lockedGroupID);
  w.optional("groupLocked", p.groupLocked);
  w.optional("lockedAttributeAssignments", p.lockedAttributeAssignments);
  w.optional("attributeAssignmentLocked", p.attributeAssignmentLocked);
  w.optional("lockedAttributeCatalogRevision", p.lockedAttributeCatalogRevision);
  w.optional("ingestWithoutActivating", p.ingestWithoutActivating);
  w.optional("mediaType", p.mediaType);
  w.optional("pairedFilePath", p.pairedFilePath);
  w.optional("pairedFilename", p.pairedFilename);
  w.optional("durationSeconds", p.durationSeconds);
  w.optional("captureCrop", p.captureCrop);
}

// A field added later belongs under optional, because books saved before it existed lack the key.
void from_json(const nlohmann::json& j, LiveShootingTrackedPhoto& p) {
  JsonObjectReader r(j);
  r.required("sessionID", p.sessionID);
  r.required("sourceIdentity", p.sourceIdentity);
  r.required("state", p.state);
  r.required("filename", p.filename);
  r.required("createdAt", p.createdAt);
  r.optional("filePath", p.filePath);
  r.required("ownsFile", p.ownsFile);
  r.required("aliases", p.aliases);
  r.optional("lockedGroupID", p.lockedGroupID);
  r.optional("groupLocked", p.groupLocked);
  r.optional("lockedAttributeAssignments", p.lockedAttributeAssignments);
  r.optional("attributeAssignmentLocked", p.attributeAssignmentLocked);
  r.optional("lockedAttributeCatalogRevision", p.lockedAttributeCatalogRevision);
  r.optional("ingestWithoutActivating", p.ingestWithoutActivating);
  r.optional("mediaType", p.mediaType);
  r.optional("pairedFilePath", p.pairedFilePath);
  r.optional("pairedFilename", p.pairedFilename);
  r.optional("durationSeconds", p.durationSeconds);
  r.optional("captureCrop", p.captureCrop);
}

void to_json(nlohmann::json& j, const LiveShootingTransferBook& b) {
  JsonObjectWriter w(j);
  w.field("photos", b.photos);
  w.optional("lastSessionID", b.lastSessionID);
  // Stored so that aliases still waiting for their photo survive a reload.
  w.field("pendingAliases", b.pendingAliases);
  w.field("legacyAcknowledged", b.legacyAcknowledged);
}

void from_json(const nlohmann::json& j, LiveShootingTransferBook& b) {
  JsonObjectReader r(j);
  r.required("photos", b.photos);
  r.optional("lastSessionID", b.lastSessionID);
  r.required("pendingAliases", b.pendingAliases);
  r.required("legacyAcknowledged", b.legacyAcknowledged);
}

bool LiveShootingOutboundRules::shouldQueueLiveTransfer(ShootingWorkflow workflow, bool shootingActive,
                                                        Date createdAt, Date baseline,
                                                        std::string_view sourceIdentity,
                                                        const std::set<std::string>& ackedIdentities,
                                                        const std::set<std::string>& trackedIdentities) {
  if (workflow != ShootingWorkflow::liveShooting || !shootingActive) return false;
  // The limit itself is admitted: with a baseline of 100 s, a photo made at 98.0 passes and one at
  // 97.9 is refused.
  if (createdAt.secondsSince1970() < baseline.addingSeconds(-admissionToleranceSeconds).secondsSince1970()) {
    return false;
  }
  // Trimmed the same way as in enqueue, so the set lookups compare like with like.
  const std::string identity = trimmingWhitespaceAndNewlines(sourceIdentity);
  if (identity.empty()) return false;
  return !ackedIdentities.contains(identity) && !trackedIdentities.contains(identity);
}

}  // namespace kelmora
