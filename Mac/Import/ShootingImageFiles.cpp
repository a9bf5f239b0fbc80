/*
 * Flattens the picked files and folders into one ordered list by a depth-first walk, and reads the
 * identifier that ties a still to its video. One Walk serves a whole mediaFiles call, so its
 * visited folders and its result are shared by all picks.
 */
#include "Mac/Import/ShootingImageFiles.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <utility>

#include "Mac/Import/AppleMakerNote.hpp"
#include "Platform/ImageIO/ExifFactsReader.hpp"
#include "Platform/Media/VideoContentIdentifier.hpp"
#include "Shared/Media/ShootingMediaRules.hpp"
#include "Shared/Text/TextCollator.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora::ShootingImageFiles {

namespace fs = std::filesystem;

namespace {

using FolderIdentity = std::pair<dev_t, ino_t>;

struct Walk {
  TextCollator collator{{}, {CollationStrength::accents, true}};
  // Because this spans all picks, a folder picked together with its parent is walked once. Only
  // folders are recorded: a file picked alone and met again in its folder is listed twice.
  std::set<FolderIdentity> walked;
  std::vector<fs::path> files;

  void sortByName(std::vector<fs::path>& paths) const {
    std::stable_sort(paths.begin(), paths.end(), [&](const fs::path& a, const fs::path& b) {
      return collator.less(a.filename().string(), b.filename().string());
    });
  }

  void collect(const fs::path& url) {
    struct stat info {};
    if (::stat(url.c_str(), &info) != 0) return;  // follows links; a dangling one gives nothing
    if (S_ISDIR(info.st_mode)) {
      // The folder is recorded before its entries are visited, so a link inside it that leads back
      // finds it already present and the recursion ends.
      if (!walked.insert({info.st_dev, info.st_ino}).second) return;
      std::vector<fs::path> entries;
      std::error_code ec;
      // The error_code forms keep an unreadable folder from throwing. Entries listed before an
      // error are still walked.
      for (fs::directory_iterator it(url, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->path().filename().string().starts_with('.')) entries.push_back(it->path());
      }
      // Directory iteration has no defined order, so the entries are sorted before the descent.
      sortByName(entries);
      for (const auto& entry : entries) collect(entry);
    } else if (S_ISREG(info.st_mode) && isMediaName(url.filename().string())) {
      files.push_back(url);
    }
  }
};

// Blank text becomes none, so callers meet only one form of a missing identifier.
std::optional<std::string> trimmedNonEmpty(std::optional<std::string> text) {
  if (!text) return std::nullopt;
  std::string trimmed = trimmingWhitespaceAndNewlines(*text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

}  // namespace

bool isMediaName(std::string_view filename) {
  const std::string extension = ShootingMediaRules::lowercasedExtension(filename);
  if (extension.empty()) return false;
  return std::ranges::find(kStillExtensions, extension) != kStillExtensions.end() ||
         ShootingMediaRules::isVideoContainer(filename);
}

std::vector<fs::path> mediaFiles(const std::vector<fs::path>& in) {
  Walk walk;
  std::vector<fs::path> picked = in;
  walk.sortByName(picked);
  for (const auto& url : picked) walk.collect(url);
  // A member is not moved implicitly on return; without std::move the list would be copied.
  return std::move(walk.files);
}

std::optional<std::string> contentIdentifier(const fs::path& file) {
  // The file name alone decides which reader is used; the content is not probed for its kind.
  if (ShootingMediaRules::isVideoContainer(file.filename().string()))
    return trimmedNonEmpty(VideoContentIdentifier::read(file));
  const auto facts = ExifFactsReader::read(file);
  if (!facts || facts->makerNote.empty()) return std::nullopt;
  return trimmedNonEmpty(AppleMakerNote::mediaGroupIdentifier(facts->makerNote));
}

}  // namespace kelmora::ShootingImageFiles
