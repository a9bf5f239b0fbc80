// Export eligibility, hand-off to outside editors and the consistency report of a shooting's versions.
#include <algorithm>
#include <set>

#include "Shared/Media/ShootingMediaRules.hpp"
#include "Shared/Session/LiveShootingSession.hpp"
#include "Shared/Text/UnicodeText.hpp"
#include "Shared/VersionEngine/ShootingPhotoVersionEngine.hpp"

namespace kelmora::ShootingPhotoVersionEngine {

namespace {

// Only the part after the last slash is looked at, so a dot in a folder name is never taken for
// the start of an extension: for "day.one/IMG" just "IMG" is passed on.
std::string extensionOf(const std::string& relativePath) {
  const auto slash = relativePath.rfind('/');
  return ShootingMediaRules::pathExtension(slash == std::string::npos ? relativePath
                                                                      : relativePath.substr(slash + 1));
}

// A missing file gives the same `unsupported` result as a refused type, so the caller cannot tell
// the two apart. The path is handed over only with `allowed`.
ExportEligibility allowedIf(bool primaryExists, const ShootingPhotoVersion& version) {
  if (!primaryExists) return {ExportEligibility::Kind::unsupported, {}};
  return {ExportEligibility::Kind::allowed, version.relativeFilePath};
}

}  // namespace

ExportEligibility exportEligibility(const ShootingPhotoVersion& version, bool primaryExists,
                                    bool isOriginal) {
  // Either sign of an original is enough, and the type switch is then skipped: an original stored
  // as a psd can be exported, while a derived psd cannot.
  if (isOriginal || version.isOriginal) return allowedIf(primaryExists, version);
  switch (version.fileType) {
    case ShootingVersionFileType::xmpSidecar:
    case ShootingVersionFileType::psd:
      return {ExportEligibility::Kind::unsupported, {}};
    // `other` does not settle the format by itself, so the file's extension decides whether it can
    // be rendered. Only then does the existence of the file count.
    case ShootingVersionFileType::other:
      if (!canRenderPrimaryFile(version.fileType, extensionOf(version.relativeFilePath))) {
        return {ExportEligibility::Kind::unsupported, {}};
      }
      return allowedIf(primaryExists, version);
    // Any file type not named above is exportable once its file exists. A newly added type lands
    // here too, so one that must not be exported needs its own case.
    default:
      return allowedIf(primaryExists, version);
  }
}

HandoffPolicy handoffPolicy(const ShootingPhotoVersion& from, ShootingExternalApplication application) {
  // An original, or a version belonging to another application, gives the default policy. Only a
  // derived version of the same application passes its own ID on.
  if (from.isOriginal || from.application != application) return {};
  return {from.versionID};
}

std::vector<ShootingPhotoVersion> lightroomVersions(std::string_view photoID,
                                                    const LiveShootingSession& session) {
  std::vector<ShootingPhotoVersion> result;
  for (const auto& v : versions(photoID, session)) {
    if (v.application == ShootingExternalApplication::lightroom && !v.isOriginal) result.push_back(v);
  }
  // Oldest first. The stable sort keeps versions with equal `createdAt` in the order `versions`
  // gave them, so repeated calls on the same session list them alike.
  std::stable_sort(result.begin(), result.end(),
                   [](const auto& a, const auto& b) { return a.createdAt < b.createdAt; });
  return result;
}

bool lightroomProductMatches(const ShootingPhotoVersion& version, ShootingLightroomProduct preferred) {
  if (version.application != ShootingExternalApplication::lightroom) return false;
  // A version without a recorded product is treated as `unknown`, and `unknown` on either side
  // matches everything. Only two known, different products fail to match.
  const auto product = version.lightroomProduct.value_or(ShootingLightroomProduct::unknown);
  return product == ShootingLightroomProduct::unknown || preferred == ShootingLightroomProduct::unknown ||
         product == preferred;
}

LightroomContinueResolution resolveLightroomContinue(std::string_view photoID,
                                                     const LiveShootingSession& session,
                                                     ShootingLightroomProduct preferredProduct,
                                                     const std::optional<UUID>& selectedVersionID,
                                                     const std::optional<UUID>& preferredVersionID) {
  // Candidates keep the oldest-first order of `lightroomVersions`, which is also the order handed
  // back in the ambiguous case.
  std::vector<UUID> candidates;
  for (const auto& v : lightroomVersions(photoID, session)) {
    if (lightroomProductMatches(v, preferredProduct)) candidates.push_back(v.versionID);
  }
  using Kind = LightroomContinueResolution::Kind;
  if (candidates.empty()) return {Kind::createDerived, {}};
  // A single candidate wins without looking at the selected or preferred ID, even if one of them
  // names some other version.
  if (candidates.size() == 1) return {Kind::continueExisting, candidates};
  // The selection is tried before the preference, and an ID that is no candidate is passed over.
  // With candidates A and B, selected C and preferred B, the result continues B.
  for (const auto& wanted : {selectedVersionID, preferredVersionID}) {
    if (wanted && std::find(candidates.begin(), candidates.end(), *wanted) != candidates.end()) {
      return {Kind::continueExisting, {*wanted}};
    }
  }
  return {Kind::ambiguous, candidates};
}

std::vector<ConsistencyIssue> consistencyIssues(const LiveShootingSession& session) {
  using Kind = ConsistencyIssue::Kind;
  std::vector<ConsistencyIssue> issues;
  std::set<std::string> photoIDs;
  for (const auto& photo : session.photos) photoIDs.insert(photo.photoID);
  if (session.photoVersions) {
    for (const auto& [photoID, list] : *session.photoVersions) {
      if (!photoIDs.contains(photoID)) {
        // A list whose photo is not in the session gets this one issue; the checks below are
        // skipped for it.
        issues.push_back({Kind::orphanVersionMap, photoID, {}, {}, {}});
        continue;
      }
      // `none_of` is true for an empty list, so a photo with an entry but no versions is reported
      // here as well.
      if (std::none_of(list.begin(), list.end(), [](const auto& v) { return v.isOriginal; })) {
        issues.push_back({Kind::missingOriginalVersion, photoID, {}, {}, {}});
      }
      // All IDs are gathered before the parents are checked, so a child may stand ahead of its
      // parent in the list. A parent is looked for only among the versions of the same photo.
      std::set<UUID> ids;
      for (const auto& v : list) ids.insert(v.versionID);
      for (const auto& v : list) {
        if (!isSafeRelativePath(v.relativeFilePath)) {
          issues.push_back({Kind::unsafePath, photoID, v.versionID, v.relativeFilePath, {}});
        }
        if (v.sidecarRelativePath && !isSafeRelativePath(*v.sidecarRelativePath)) {
          issues.push_back({Kind::unsafePath, photoID, v.versionID, v.sidecarRelativePath, {}});
        }
        if (v.parentVersionID && !ids.contains(*v.parentVersionID)) {
          issues.push_back({Kind::danglingParent, photoID, v.versionID, {}, v.parentVersionID});
        }
      }
      if (auto preferred = preferredVersionID(photoID, session); preferred && !ids.contains(*preferred)) {
        issues.push_back({Kind::invalidPreferred, photoID, preferred, {}, {}});
      }
    }
  }
  // Catches photos with no entry in the version map, or a session with no map at all. The loop
  // above sees only existing entries, so a photo is not reported by both.
  for (const auto& photo : session.photos) {
    if (!session.photoVersions || !session.photoVersions->contains(photo.photoID)) {
      issues.push_back({Kind::missingOriginalVersion, photo.photoID, {}, {}, {}});
    }
  }
  return issues;
}

}  // namespace kelmora::ShootingPhotoVersionEngine
