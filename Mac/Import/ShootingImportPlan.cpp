/*
 * Describes each media file, gathers identifiers where they can matter and passes the resulting
 * candidates to the pairing rules. The path string is both a candidate's id and its key in
 * `described`, which is how a group member leads back to its file. Sizes are taken once, while the
 * plan is made, and totalBytes adds up those stored values without going to the disk.
 */
#include "Mac/Import/ShootingImportPlan.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "Mac/Import/ShootingImageFiles.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Shared/Media/ShootingMediaRules.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

namespace fs = std::filesystem;

namespace {

Date dateOf(const struct statx_timestamp& stamp) {
  return Date::fromSecondsSince1970(static_cast<double>(stamp.tv_sec));
}

ShootingImportDescribedFile describe(const fs::path& url) {
  ShootingImportDescribedFile file{url, std::nullopt, std::nullopt};
  struct statx info {};
  // Flags of 0 make statx follow links, so a link is described by its target. On failure the path
  // is kept with size and date unset.
  if (::statx(AT_FDCWD, url.c_str(), 0, STATX_SIZE | STATX_BTIME | STATX_MTIME, &info) != 0) return file;
  // The mask tells which fields were really filled in; a field without its bit must not be used.
  if ((info.stx_mask & STATX_SIZE) != 0) file.bytes = static_cast<std::int64_t>(info.stx_size);
  if ((info.stx_mask & STATX_BTIME) != 0) {
    file.creation = dateOf(info.stx_btime);
  } else if ((info.stx_mask & STATX_MTIME) != 0) {
    file.creation = dateOf(info.stx_mtime);
  }
  return file;
}

}  // namespace

std::string importNameKey(std::string_view filename) {
  return lowercased(filename);
}

ShootingImportPlan ShootingImportPlan::make(const std::vector<fs::path>& mediaFiles) {
  ShootingImportPlan plan;
  // For a repeated path the first description stays in the map, though describe runs again before
  // try_emplace finds the key.
  for (const auto& url : mediaFiles) plan.described.try_emplace(url.string(), describe(url));
  // Identifiers open every file; without a video there is nothing to pair them with.
  const bool anyVideo = std::ranges::any_of(mediaFiles, [](const fs::path& url) {
    return ShootingMediaRules::isVideoContainer(url.filename().string());
  });
  // On the main queue the files are not opened, and all candidates go to the pairing without an
  // identifier.
  const bool readIdentifiers = anyVideo && !DispatchQueue::main().isCurrent();
  std::map<std::string, std::optional<std::string>> identifiers;
  std::vector<ShootingImportCandidate> candidates;
  for (const auto& url : mediaFiles) {
    const std::string id = url.string();
    const std::string name = url.filename().string();
    std::optional<std::string> identifier;
    if (readIdentifiers) {
      // The map also remembers files that have no identifier, so a repeated path is not opened a
      // second time.
      auto known = identifiers.find(id);
      if (known == identifiers.end())
        known = identifiers.emplace(id, ShootingImageFiles::contentIdentifier(url)).first;
      identifier = known->second;
    }
    candidates.push_back(
        {id, name, identifier,
         ShootingMediaRules::isVideoContainer(name) ? ShootingMediaType::video : ShootingMediaType::photo});
  }
  plan.groups = ShootingImportPairing::groups(candidates);
  return plan;
}

const ShootingImportDescribedFile& ShootingImportPlan::file(const ShootingImportCandidate& member) const {
  // at() throws for a member that is not from this plan. The reference is valid as long as the
  // plan's map entry.
  return described.at(member.id);
}

std::optional<std::int64_t> ShootingImportPlan::totalBytes(const std::set<std::string>& existingNames) const {
  std::int64_t total = 0;
  for (const auto& group : groups) {
    for (const auto& member : group.members) {
      // The name test comes first, so an unknown size matters only for a file that would be
      // counted. With sizes 100 and 50 and the second name existing, the total is 100.
      if (existingNames.contains(importNameKey(member.filename))) continue;
      const auto& bytes = file(member).bytes;
      if (!bytes) return std::nullopt;
      total += *bytes;
    }
  }
  return total;
}

}  // namespace kelmora
