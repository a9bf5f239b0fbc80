/*
 * Turns stored receive records into what the history views show. Records pass through
 * logicalItems, which merges the halves of a Live Photo into buckets, and destinationGroups then
 * sorts the surviving items into folders. logicalMediaCount reaches the same total by tallying
 * alone, so it must share the bucket key and the video test with logicalItems, or the count and
 * the list drift apart. Nothing is kept between calls: each works on its arguments or on copies of
 * them.
 */
#include "Mac/Receiver/ReceivedHistoryPresentation.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>

#include "Mac/Folders/MacDisplayBreadcrumb.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Receiver/ReceivedHistoryPath.hpp"

namespace kelmora {

Date TodayDestinationGroup::latestReceive() const {
  // A group without items keeps this floor value and so sorts behind the groups that have received
  // something.
  Date latest = ReceivedTransferRecord::distantPast();
  for (const auto& item : items) latest = std::max(latest, item.receivedAt);
  return latest;
}

namespace ReceivedHistoryPresentation {

namespace {

const std::set<std::string> kVideoExtensions = {"mov", "mp4", "m4v"};
const std::set<std::string> kStillExtensions = {"heic", "heif", "jpg", "jpeg", "png", "tif", "tiff", "raw",
                                                "dng",  "cr2",  "nef", "arw",  "raf", "orf", "rw2"};

std::string lowerExtension(const std::string& filename) {
  // extension() includes the dot, which is cut so that "IMG_1.MOV" gives "mov", the form the sets
  // above hold. A name without an extension gives "".
  std::string extension = std::filesystem::path(filename).extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

std::string trimmed(const std::string& text) {
  const char* space = " \t\n\r\v\f";
  auto first = text.find_first_not_of(space);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// Only a kind of photo or video decides by itself. Any other kind, or none, falls back to the
// extension, and whatever is not a known video counts as a still.
bool isVideoInBucket(const ReceivedTransferRecord& record) {
  if (record.kind == MediaKind::video) return true;
  if (record.kind == MediaKind::photo) return false;
  return kVideoExtensions.contains(lowerExtension(record.filename));
}

// The halves of one Live Photo: one device's, with one pair identifier, received into one folder.
std::string bucketKey(const ReceivedTransferRecord& record, const std::string& pairID) {
  // The separator keeps the fields apart: without it, device "a" with pair "bc" would share a key
  // with device "ab" and pair "c". Records without a usable folder share the empty one.
  return record.deviceID + '\x1e' + pairID + '\x1e' +
         ReceivedHistoryPath::folderPath(record.finalPath).value_or("");
}

// Pairs stills and videos by age and lets the still stand for each pair; the surplus of the longer
// list follows. With 3 stills and 1 video, n is 1: the first still covers the pair, the other two
// are added, giving 3 items. With 1 still and 3 videos the result is that still and the last two
// videos.
std::vector<ReceivedTransferRecord> representatives(std::vector<ReceivedTransferRecord> bucket) {
  bucket = oldestFirst(std::move(bucket));
  std::vector<ReceivedTransferRecord> videos;
  std::vector<ReceivedTransferRecord> stills;
  for (auto& record : bucket) (isVideoInBucket(record) ? videos : stills).push_back(std::move(record));
  const std::size_t n = std::min(videos.size(), stills.size());
  std::vector<ReceivedTransferRecord> result(stills.begin(), stills.begin() + static_cast<std::ptrdiff_t>(n));
  const auto& rest = stills.size() > videos.size() ? stills : videos;
  result.insert(result.end(), rest.begin() + static_cast<std::ptrdiff_t>(n), rest.end());
  return result;
}

std::tm localParts(Date date) {
  // Rounding down matters before 1970: -0.5 must become -1, the second it lies in, while a plain
  // cast would give 0.
  std::time_t seconds = static_cast<std::time_t>(std::floor(date.secondsSince1970()));
  std::tm parts{};
  localtime_r(&seconds, &parts);
  return parts;
}

}  // namespace

std::vector<ReceivedTransferRecord> oldestFirst(std::vector<ReceivedTransferRecord> records) {
  std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
    if (a.receivedAt != b.receivedAt) return a.receivedAt < b.receivedAt;
    // The tie-break makes the order, and with it the pairing in representatives, independent of
    // how the input was arranged.
    return a.id.string() < b.id.string();
  });
  return records;
}

std::vector<ReceivedTransferRecord> newestFirst(std::vector<ReceivedTransferRecord> records) {
  std::stable_sort(records.begin(), records.end(),
                   [](const auto& a, const auto& b) { return a.receivedAt > b.receivedAt; });
  return records;
}

std::vector<ReceivedTransferRecord> allRecentTransfers(const ReceivedTransferHistory& history,
                                                       std::size_t limit) {
  std::vector<ReceivedTransferRecord> all;
  for (const auto& [deviceID, records] : history) all.insert(all.end(), records.begin(), records.end());
  all = newestFirst(std::move(all));
  // Cut only after sorting across devices, so the newest records survive whichever device sent
  // them. The test keeps resize from padding a short list with blank records.
  if (all.size() > limit) all.resize(limit);
  return all;
}

std::vector<ReceivedTransferRecord> logicalItems(const std::vector<ReceivedTransferRecord>& records) {
  std::vector<ReceivedTransferRecord> result;
  // The map iterates in key order, so this list remembers the order in which buckets first
  // appeared. Each key enters it once, which lets the loop below move its bucket out.
  std::vector<std::string> keys;
  std::map<std::string, std::vector<ReceivedTransferRecord>> buckets;
  for (const auto& record : records) {
    // An identifier of nothing but white space counts as none, leaving the record a single.
    const std::string pairID = trimmed(record.livePhotoPairID.value_or(""));
    if (pairID.empty()) {
      result.push_back(record);
      continue;
    }
    std::string key = bucketKey(record, pairID);
    auto [at, inserted] = buckets.try_emplace(key);
    if (inserted) keys.push_back(key);
    at->second.push_back(record);
  }
  for (const auto& key : keys) {
    auto kept = representatives(std::move(buckets[key]));
    result.insert(result.end(), kept.begin(), kept.end());
  }
  return newestFirst(std::move(result));
}

std::vector<TodayDestinationGroup> destinationGroups(const std::vector<ReceivedTransferRecord>& records) {
  std::vector<TodayDestinationGroup> groups;
  // Maps a folder to its position in `groups`. Positions hold only while groups are appended, so
  // the sort has to come last.
  std::map<std::string, std::size_t> index;
  for (auto& item : logicalItems(records)) {
    std::string key = ReceivedHistoryPath::folderPath(item.finalPath).value_or("");
    // Cannot clash with a real folder, since folder paths here begin with "/".
    if (key.empty()) key = "unknown";
    auto [at, inserted] = index.try_emplace(key, groups.size());
    if (inserted) {
      TodayDestinationGroup group;
      group.id = key;
      if (key != "unknown") {
        group.folderPath = key;
        std::string leaf = std::filesystem::path(key).filename().string();
        // The root folder "/" has no last component and is shown by its whole path.
        group.displayName = leaf.empty() ? key : leaf;
      }
      groups.push_back(std::move(group));
    }
    groups[at->second].items.push_back(std::move(item));
  }
  std::stable_sort(groups.begin(), groups.end(),
                   [](const auto& a, const auto& b) { return a.latestReceive() > b.latestReceive(); });
  return groups;
}

bool isSameLocalDay(Date a, Date b) {
  std::tm x = localParts(a);
  std::tm y = localParts(b);
  // The day of the year repeats annually, so the year must match as well.
  return x.tm_year == y.tm_year && x.tm_yday == y.tm_yday;
}

std::vector<TodayDestinationGroup> todayDestinationGroups(const std::vector<ReceivedTransferRecord>& records,
                                                          Date now) {
  std::vector<ReceivedTransferRecord> today;
  // Filtering comes before pairing: if a still arrived at 23:59 and its video at 00:01, today's
  // list holds the video as an item of its own.
  std::copy_if(records.begin(), records.end(), std::back_inserter(today),
               [&](const auto& record) { return isSameLocalDay(record.receivedAt, now); });
  return destinationGroups(today);
}

MediaKind displayKind(const ReceivedTransferRecord& record) {
  // A recorded kind wins even over a pair identifier.
  if (record.kind) return *record.kind;
  if (record.livePhotoPairID && !record.livePhotoPairID->empty()) return MediaKind::livePhoto;
  const std::string extension = lowerExtension(record.filename);
  if (kVideoExtensions.contains(extension)) return MediaKind::video;
  if (kStillExtensions.contains(extension)) return MediaKind::photo;
  return MediaKind::other;
}

std::string historicalDestinationBreadcrumb(const ReceivedTransferRecord& record) {
  auto folder = ReceivedHistoryPath::folderPath(record.finalPath);
  if (folder && !folder->empty()) {
    std::string crumb = MacDisplayBreadcrumb::makeForPath(*folder);
    if (!crumb.empty()) return crumb;
  }
  return L::text("mac.receive.unknown_destination");
}

// As many as logicalItems gives, counted without copying a record: the status line asks again after
// every file received, over the whole history. A bucket of halves keeps as many items as it has stills
// or videos, whichever are more.
std::int64_t logicalMediaCount(const ReceivedTransferHistory& history,
                               const std::optional<std::string>& deviceID, bool todayOnly, Date now) {
  std::int64_t count = 0;
  std::map<std::string, std::pair<std::int64_t, std::int64_t>> buckets;  // videos, stills
  for (const auto& [device, list] : history) {
    if (deviceID && device != *deviceID) continue;
    for (const auto& record : list) {
      if (todayOnly && !isSameLocalDay(record.receivedAt, now)) continue;
      const std::string pairID = trimmed(record.livePhotoPairID.value_or(""));
      if (pairID.empty()) {
        ++count;
        continue;
      }
      // A new bucket starts with both counts at zero.
      auto& [videos, stills] = buckets[bucketKey(record, pairID)];
      ++(isVideoInBucket(record) ? videos : stills);
    }
  }
  // The larger half count equals the size of what representatives returns: 3 stills and 1 video
  // count as 3.
  for (const auto& [key, halves] : buckets) count += std::max(halves.first, halves.second);
  return count;
}

}  // namespace ReceivedHistoryPresentation

}  // namespace kelmora
