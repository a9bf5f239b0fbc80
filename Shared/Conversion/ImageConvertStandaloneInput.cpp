/*
 * Classifies file names by extension and recognises names that begin with a UUID. Both groups of
 * functions first cut the input to its last path component, so a bare name and a full path give
 * the same answer. The work is done on the text alone, without touching the file system.
 */
#include "Shared/Conversion/ImageConvertStandaloneInput.hpp"

#include <algorithm>
#include <cctype>

namespace kelmora {
namespace {

// Trailing slashes are dropped first, so "/a/b/" gives "b". The result is a view into the argument
// and lives only as long as that text.
std::string_view lastComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& set, std::string_view value) {
  return std::find(set.begin(), set.end(), value) != set.end();
}

// Checks only the shape, 8-4-4-4-12 hex digits with hyphens; version and variant digits are not
// examined.
bool isCanonicalUUID(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < 36; ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return true;
}

}  // namespace

namespace ImageConvertStandaloneInput {

std::string lowercasedExtension(std::string_view nameOrPath) {
  std::string_view name = lastComponent(nameOrPath);
  auto dot = name.rfind('.');
  // A leading dot alone (".hidden") names no extension, as the platform's path-extension rule has it.
  if (dot == std::string_view::npos || dot == 0) return {};
  // "archive.tar.gz" gives "gz", and a name ending in a dot gives an empty text.
  std::string ext(name.substr(dot + 1));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

bool isAllowedFilename(std::string_view nameOrPath) {
  const std::string ext = lowercasedExtension(nameOrPath);
  // The two lists share no entry now; testing RAW first keeps a RAW type refused even if it is
  // later added to the accepted list.
  if (ext.empty() || contains(rawExtensions, ext)) return false;
  return contains(extensions, ext);
}

bool isRawFilename(std::string_view nameOrPath) {
  return contains(rawExtensions, lowercasedExtension(nameOrPath));
}

}  // namespace ImageConvertStandaloneInput

namespace ImageConvertExportDisplayName {

bool isInternalStorageFilename(std::string_view nameOrPath) {
  std::string_view name = lastComponent(nameOrPath);
  // Only the first 36 characters count, so any suffix after the UUID, such as ".jpg", still marks
  // the name as internal.
  return name.size() >= 36 && isCanonicalUUID(name.substr(0, 36));
}

std::optional<std::string> cameraOriginalIfPresent(const std::optional<std::string>& nameOrPath) {
  if (!nameOrPath || nameOrPath->empty()) return std::nullopt;
  std::string_view name = lastComponent(*nameOrPath);
  if (isInternalStorageFilename(name)) return std::nullopt;
  return std::string(name);
}

}  // namespace ImageConvertExportDisplayName

}  // namespace kelmora
