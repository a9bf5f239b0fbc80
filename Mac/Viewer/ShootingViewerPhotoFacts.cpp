/*
 * Works out, for one photo, which file, edit token, develop settings and RAW request the viewer
 * uses, by laying unsaved drafts over the reviewed shooting's record. The version on screen
 * decides first: one that is not the original gets a fixed token, while the original's token is
 * built from its crop, white balance, rendered correction and develop settings. Results are read
 * afresh from the hosts on each call, so a token describes the edits at that moment and has to be
 * taken again after a change. The one thing remembered here is the set of refused RAW paths, which
 * `rawViewerRequest` turns away.
 */
#include "Mac/Viewer/ShootingViewerPhotoFacts.hpp"

#include <algorithm>
#include <map>

#include "Mac/Filmstrip/ShootingFilmstripItem.hpp"
#include "Mac/Viewer/ShootingViewerEditsHost.hpp"
#include "Mac/Viewer/ShootingViewerModelHost.hpp"
#include "Mac/Viewer/ShootingViewerRemovalHost.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewerRules.hpp"
#include "Shared/Develop/ShootingRawViewerPolicies.hpp"
#include "Shared/Develop/ShootingWhiteBalanceDraftScope.hpp"
#include "Shared/Develop/ShootingWhiteBalanceResolution.hpp"
#include "Shared/Session/LiveShootingSession.hpp"
#include "Shared/VersionEngine/ShootingPhotoVersionEngine.hpp"
#include "Shared/Viewer/ShootingViewerEditRevision.hpp"
#include "Shared/Viewer/ShootingViewerPresentationPolicy.hpp"

namespace kelmora {

using namespace ShootingWorkspaceViewerRules;

namespace {

// A missing map and a missing photo both give null. The pointer leads into the record's own map,
// so it is good for as long as that record is.
template <class T>
const T* photoEntry(const std::optional<std::map<std::string, T>>& map, const std::string& id) {
  if (!map) return nullptr;
  const auto found = map->find(id);
  return found == map->end() ? nullptr : &found->second;
}

// The version the viewer shows for the photo in the reviewed shooting (the temporary view first), or
// none when nothing is reviewed or the photo has no such version.
const ShootingPhotoVersion* displayedVersion(ShootingViewerModelHost& model,
                                             ShootingViewerRemovalHost& removal, const std::string& photoID) {
  const auto reviewing = model.reviewingLiveSessionID();
  const LiveShootingSession* record = reviewing ? model.reviewedShooting() : nullptr;
  if (!record) return nullptr;
  std::optional<UUID> temporary;
  // The temporary view counts for the photo it was opened on; another photo is resolved from the
  // record alone.
  if (removal.temporaryViewPhotoID() == photoID) temporary = removal.temporaryViewVersionID();
  const auto version = ShootingPhotoVersionEngine::resolvedDisplayVersionID(photoID, temporary, *record);
  if (!version) return nullptr;
  const auto* versions = photoEntry(record->photoVersions, photoID);
  if (!versions) return nullptr;
  // The resolved ID may name a version that is not in the photo's list; that gives null, which the
  // callers treat as the original being shown.
  const auto found = std::find_if(versions->begin(), versions->end(),
                                  [&](const auto& v) { return v.versionID == *version; });
  return found == versions->end() ? nullptr : &*found;
}

}  // namespace

ShootingViewerPhotoFacts::ShootingViewerPhotoFacts(ShootingViewerModelHost& model,
                                                   ShootingViewerEditsHost& edits,
                                                   ShootingViewerRemovalHost& removal)
    : model_(model), edits_(edits), removal_(removal) {}

// Returns a pointer into the model's own vector, found by a linear search. Use it before the
// filmstrip can change, and copy what an asynchronous job needs, as the prefetch does with the
// path.
const ShootingFilmstripItem* ShootingViewerPhotoFacts::item(const std::string& id) const {
  const auto& all = model_.filmstripItems();
  const auto found = std::find_if(all.begin(), all.end(), [&](const auto& it) { return it.id == id; });
  return found == all.end() ? nullptr : &*found;
}

std::optional<UUID> ShootingViewerPhotoFacts::sessionForLoads() const {
  if (auto reviewing = model_.reviewingLiveSessionID()) return reviewing;
  return model_.sessionID();
}

bool ShootingViewerPhotoFacts::hasDevelopDraft(const std::string& id) const {
  return edits_.developDraft(id).has_value();
}

// No version found counts as the original. With no shooting under review the photo therefore takes
// the ordinary token and its edits apply.
bool ShootingViewerPhotoFacts::isDisplayingOriginalVersion(const std::string& photoID) const {
  const auto* version = displayedVersion(model_, removal_, photoID);
  return !version || version->isOriginal;
}

// Three outcomes: the fallback path when the original is shown or the store has no display source,
// the version's path when its file exists, and none when the version's file is unnamed or missing.
// None keeps the original from passing for a version that cannot be shown.
std::optional<std::string> ShootingViewerPhotoFacts::resolvedVersionDisplayPath(
    const std::string& photoID, const std::string& fallbackPath) const {
  const auto* found = displayedVersion(model_, removal_, photoID);
  if (!found || found->isOriginal) return fallbackPath;
  const auto reviewing = model_.reviewingLiveSessionID();  // set: a version was found in its shooting
  const auto stored = model_.versionDisplaySource(*reviewing, *found);
  if (!stored) return fallbackPath;
  const auto& source = *stored;
  std::optional<std::string> relative;
  if (const auto* primary = std::get_if<ShootingVersionDisplaySource::PrimaryFile>(&source.value)) {
    relative = primary->relativePath;
  } else if (const auto* preview = std::get_if<ShootingVersionDisplaySource::PreviewFile>(&source.value)) {
    relative = preview->relativePath;
  }
  if (!relative) return std::nullopt;
  const auto url = model_.versionFileURL(*reviewing, *relative);
  std::error_code error;
  // The overload with an error code does not throw; a path that cannot be examined counts as
  // missing.
  if (!url || !std::filesystem::exists(*url, error)) return std::nullopt;
  return url->string();
}

// Stored settings are looked up through `sessionForLoads`, so a photo of the running shooting gets
// its recipe even when nothing is under review.
ShootingDevelopSettings ShootingViewerPhotoFacts::developSettings(const std::string& photoID) const {
  if (auto draft = edits_.developDraft(photoID)) return *draft;
  if (const auto session = sessionForLoads()) {
    if (auto stored = model_.storedDevelopSettings(*session, photoID)) return *stored;
  }
  return ShootingDevelopSettings::identity();
}

namespace {

// Shared by both token methods, which differ in the develop settings they pass. A null record
// contributes no stored balance or correction, while crop, preview and settings still count.
std::string editToken(const LiveShootingSession* record, const std::string& photoID, bool previewApplies,
                      const std::optional<ShootingWhiteBalance>& previewBalance,
                      const std::optional<ShootingDevelopSettings>& settings,
                      const std::optional<PhotoCropGeometry>& crop) {
  std::optional<ShootingWhiteBalance> override;
  std::optional<ShootingRenderedWhiteBalance> renderedOverride;
  if (record) {
    if (const auto* wb = photoEntry(record->whiteBalanceOverrides, photoID)) override = *wb;
    if (const auto* rendered = photoEntry(record->renderedWhiteBalanceOverrides, photoID))
      renderedOverride = *rendered;
  }
  ShootingWhiteBalance balance =
      ShootingWhiteBalanceResolution::effective(record ? record->whiteBalance : std::nullopt, override);
  // An applying preview replaces the stored balance outright. When it carries no balance the
  // result is as shot, not the photo's or the shooting's stored value.
  if (previewApplies) balance = previewBalance.value_or(ShootingWhiteBalance::asShot());
  const auto correction = ShootingRenderedWhiteBalanceResolution::correction(
      record ? record->renderedWhiteBalance : std::nullopt, renderedOverride);
  std::optional<ShootingDevelopSettings> develop;
  if (settings) {
    // Settings that normalize to the identity are passed as none, so a photo whose sliders are all
    // back at neutral has the same token as one never edited, and pictures made for either match
    // both.
    auto normalized = settings->normalized();
    if (!normalized.isIdentity()) develop = normalized;
  }
  return ShootingViewerEditRevision::token(crop, balance, correction, develop);
}

}  // namespace

// The shooting-wide preview wins over the photo's own override, but just for a develop that
// `usesShootingDraft` admits. Otherwise the record's balances are resolved, with both absent when
// nothing is under review.
ShootingWhiteBalance ShootingViewerPhotoFacts::rawWhiteBalance(const std::string& photoID,
                                                               bool viewerDevelop) const {
  if (ShootingWhiteBalanceDraftScope::usesShootingDraft(viewerDevelop) &&
      edits_.shootingPreviewApplies(photoID))
    return edits_.shootingPreviewBalance().value_or(ShootingWhiteBalance::asShot());
  const LiveShootingSession* record = model_.reviewingLiveSessionID() ? model_.reviewedShooting() : nullptr;
  std::optional<ShootingWhiteBalance> override;
  if (record) {
    if (const auto* wb = photoEntry(record->whiteBalanceOverrides, photoID)) override = *wb;
  }
  return ShootingWhiteBalanceResolution::effective(record ? record->whiteBalance : std::nullopt, override);
}

std::string ShootingViewerPhotoFacts::currentViewerEditToken(const std::string& photoID) const {
  // Versions other than the original share this one token, so crops, balance previews and develop
  // drafts do not change it.
  if (!isDisplayingOriginalVersion(photoID)) return std::string(versionExternalToken);
  const auto reviewing = model_.reviewingLiveSessionID();
  const LiveShootingSession* record = reviewing ? model_.reviewedShooting() : nullptr;
  return editToken(record, photoID, edits_.shootingPreviewApplies(photoID), edits_.shootingPreviewBalance(),
                   developSettings(photoID), edits_.photoCrops(photoID));
}

// The same token built from stored settings alone, so in the reviewed shooting it equals
// `currentViewerEditToken` while the photo has no develop draft. A white balance preview and the
// crops still count.
std::string ShootingViewerPhotoFacts::viewerEditTokenIgnoringDevelopDraft(const std::string& photoID) const {
  if (!isDisplayingOriginalVersion(photoID)) return std::string(versionExternalToken);
  const auto reviewing = model_.reviewingLiveSessionID();
  const LiveShootingSession* record = reviewing ? model_.reviewedShooting() : nullptr;
  std::optional<ShootingDevelopSettings> stored;
  if (record) stored = model_.storedDevelopSettings(record->sessionID, photoID);
  return editToken(record, photoID, edits_.shootingPreviewApplies(photoID), edits_.shootingPreviewBalance(),
                   stored, edits_.photoCrops(photoID));
}

std::optional<ShootingRawRenderRequest> ShootingViewerPhotoFacts::rawViewerRequest(
    const std::filesystem::path& url, const std::string& photoID, ShootingViewerIntent intent) const {
  // A file the decoder cannot read keeps its embedded preview: no request, so it takes the stills' road.
  if (!isRawPath(url) || rawUndevelopable_.contains(url.string())) return std::nullopt;
  const bool whiteBalance = edits_.whiteBalanceDraft();
  // The size and quality of the develop follow from the intent and from which drafts are active,
  // so the same photo can yield different requests while a slider is in use.
  const auto resolution = ShootingViewerFitDevelopPolicy::resolution(
      intent,
      ShootingViewerWhiteBalanceLivePreview::isInteractiveDraft(edits_.shootingPreviewActive(), whiteBalance),
      whiteBalance, hasDevelopDraft(photoID));
  const auto develop = developSettings(photoID).normalized();
  // The request carries the file name, not the path. Identity settings go in as none, matching the
  // way the edit token treats them.
  return ShootingRawRenderRequest::make(url.filename().string(), rawWhiteBalance(photoID),
                                        resolution.maxPixel, resolution.draft, resolution.nativeResolution,
                                        develop.isIdentity() ? std::nullopt : std::optional(develop));
}

}  // namespace kelmora
