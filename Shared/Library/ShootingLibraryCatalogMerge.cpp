/*
 * Groups probes that describe the same library and folds each group into one catalog record.
 * reconcile computes a comparable location for each probe, joins matching pairs in a union-find
 * array, collects the groups in input order and hands each to keep. keep then chooses ID, path,
 * bookmark and names separately, so one record can combine values from several probes. The active
 * ID is moved along to the merged record.
 */
#include "Shared/Library/ShootingLibraryCatalogMerge.hpp"

#include <numeric>
#include <system_error>

#include "Shared/Library/KelmoraLibraryPackage.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {
namespace {

using Probe = ShootingLibraryCatalogMerge::Probe;

// Points into the caller's probe vector, which must outlive it.
struct Located {
  const Probe* probe;
  std::string canonical;  // NFC form of the canonical location, for comparisons
};

std::optional<std::string> trimmedNonEmpty(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string trimmed = trimmingWhitespaceAndNewlines(*text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

const std::string& locationText(const Probe& probe) {
  return probe.resolvedPath ? *probe.resolvedPath : probe.storedPath;
}

// Follows parents to the root, which is its own parent, and points visited entries at their
// grandparent so later lookups are shorter.
std::size_t findRoot(std::vector<std::size_t>& parent, std::size_t i) {
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

// `group` must not be empty, since its front is the last resort for ID, path and name. Members
// stand in probe order, so "first" below means earliest in the input.
ShootingLibraryCatalogRecord keep(const std::vector<Located>& group, const std::string& localCanonical,
                                  const ShootingLibraryCatalogMerge::Canonicalizer& canonicalize) {
  const Probe* active = nullptr;
  const Probe* local = nullptr;
  for (const Located& item : group) {
    if (!active && item.probe->active) active = item.probe;
    if (!local && item.canonical == localCanonical) local = item.probe;
  }
  ShootingLibraryCatalogRecord record;

  // Manifest IDs can differ within a group, as probes may have been joined by catalog ID or
  // location. The first one wins unless they disagree and the active probe has its own: with A,
  // then B on the active probe, B is kept.
  std::optional<UUID> firstManifest;
  bool manifestsAgree = true;
  for (const Located& item : group) {
    if (!item.probe->manifestID) continue;
    if (!firstManifest) {
      firstManifest = item.probe->manifestID;
    } else if (*firstManifest != *item.probe->manifestID) {
      manifestsAgree = false;
    }
  }
  if (firstManifest) {
    record.libraryID =
        (!manifestsAgree && active && active->manifestID) ? *active->manifestID : *firstManifest;
  } else {
    // Without any manifest a catalog ID must serve: the active probe's, else that of the probe at
    // the local default location, else the first with a fresh bookmark, else the first of all.
    const Probe* chosen = active ? active : local;
    if (!chosen) {
      for (const Located& item : group) {
        if (item.probe->bookmark && !item.probe->bookmarkStale) {
          chosen = item.probe;
          break;
        }
      }
    }
    if (!chosen) chosen = group.front().probe;
    record.libraryID = chosen->catalogID;
  }

  // The active probe decides the path even when only its stored path is known; the others count
  // only with a resolved path.
  std::optional<std::string> pathSource;
  if (active) {
    pathSource = locationText(*active);
  } else if (local && local->resolvedPath) {
    pathSource = local->resolvedPath;
  } else {
    for (const Located& item : group) {
      if (item.probe->resolvedPath) {
        pathSource = item.probe->resolvedPath;
        break;
      }
    }
  }
  record.path = canonicalize(pathSource ? *pathSource : group.front().probe->storedPath);

  for (const Located& item : group) {
    if (item.probe->bookmark && !item.probe->bookmarkStale) {
      record.bookmark = item.probe->bookmark;
      break;
    }
  }
  // A stale bookmark is taken only when the group has no fresh one.
  if (!record.bookmark) {
    for (const Located& item : group) {
      if (item.probe->bookmark) {
        record.bookmark = item.probe->bookmark;
        break;
      }
    }
  }

  // Worked out from the chosen path, not from the probes' isLocalDefault flags. Only the
  // comparison uses NFC; record.path keeps its own spelling.
  record.isLocalDefault = normalizedNFC(record.path) == localCanonical;

  // Any manifest name outranks any custom name, and within each kind the active probe goes first.
  // Its second appearance in the loops does no harm, because the first non-blank name ends the
  // search.
  std::vector<const std::optional<std::string>*> names;
  if (active) names.push_back(&active->manifestDisplayName);
  for (const Located& item : group) names.push_back(&item.probe->manifestDisplayName);
  if (active) names.push_back(&active->customName);
  for (const Located& item : group) names.push_back(&item.probe->customName);
  for (const auto* candidate : names) {
    if (auto trimmed = trimmedNonEmpty(*candidate)) {
      record.customName = std::move(trimmed);
      break;
    }
  }

  record.name = std::filesystem::path(record.path).stem().string();
  if (record.name.empty()) record.name = group.front().probe->name;
  return record;
}

}  // namespace

std::string ShootingLibraryCatalogMerge::canonicalPath(const std::string& path) {
  if (path.empty()) return path;
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
  // When resolving fails, the path is still standardised as text.
  if (error) resolved = path;
  return KelmoraLibraryPackage::standardized(resolved).string();
}

ShootingLibraryCatalogMerge::Result ShootingLibraryCatalogMerge::reconcile(
    const std::vector<Probe>& probes, const std::optional<UUID>& activeLibraryID,
    const std::string& localDefaultPath, const Canonicalizer& canonicalize) {
  const std::string localCanonical = normalizedNFC(canonicalize(localDefaultPath));
  std::vector<Located> located;
  located.reserve(probes.size());
  for (const Probe& probe : probes)
    located.push_back({&probe, normalizedNFC(canonicalize(locationText(probe)))});

  // Each probe starts as its own group.
  std::vector<std::size_t> parent(probes.size());
  std::iota(parent.begin(), parent.end(), std::size_t{0});
  for (std::size_t i = 0; i < probes.size(); ++i) {
    for (std::size_t j = i + 1; j < probes.size(); ++j) {
      const Probe& a = probes[i];
      const Probe& b = probes[j];
      const bool same = a.catalogID == b.catalogID ||
                        (a.manifestID && b.manifestID && *a.manifestID == *b.manifestID) ||
                        located[i].canonical == located[j].canonical;
      if (!same) continue;
      const std::size_t ra = findRoot(parent, i);
      const std::size_t rb = findRoot(parent, j);
      if (ra == rb) continue;
      // The smaller index becomes the root. If 0 and 2 are joined first, then 1 matches 2, the
      // roots are 1 and 0, so parent[1] becomes 0 and all three form one group.
      if (ra < rb) {
        parent[rb] = ra;
      } else {
        parent[ra] = rb;
      }
    }
  }

  // Groups in the order of their first probe; a root is always its group's earliest member.
  std::vector<std::vector<Located>> groups;
  // SIZE_MAX marks a root that has no group yet.
  std::vector<std::size_t> groupOfRoot(probes.size(), SIZE_MAX);
  for (std::size_t i = 0; i < probes.size(); ++i) {
    const std::size_t root = findRoot(parent, i);
    if (groupOfRoot[root] == SIZE_MAX) {
      groupOfRoot[root] = groups.size();
      groups.emplace_back();
    }
    groups[groupOfRoot[root]].push_back(located[i]);
  }

  Result result;
  result.activeLibraryID = activeLibraryID;
  for (const auto& group : groups) {
    ShootingLibraryCatalogRecord record = keep(group, localCanonical, canonicalize);
    if (activeLibraryID) {
      for (const Located& item : group) {
        // Either ID may be the active one: if catalog ID A is active and the record takes manifest
        // ID B, the result's active ID becomes B.
        if (item.probe->catalogID == *activeLibraryID ||
            (item.probe->manifestID && *item.probe->manifestID == *activeLibraryID)) {
          result.activeLibraryID = record.libraryID;
          break;
        }
      }
    }
    result.records.push_back(std::move(record));
  }
  return result;
}

}  // namespace kelmora
