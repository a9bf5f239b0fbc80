/*
 * Normalises relative paths, compares them with allowed prefixes and joins them to an endpoint.
 * validateRelativeAPIPath is the base of the other two functions, which run it on their own input
 * and so do not rely on the caller having done so.
 */
#include "Shared/Capture/APIPathSecurity.hpp"

#include "Shared/Text/UnicodeText.hpp"

namespace kelmora::APIPathSecurity {

namespace {

// Only the text is lowercased, so the needle must be given in lower case.
bool containsIgnoringAsciiCase(std::string_view text, std::string_view needle) {
  return lowercased(text).find(needle) != std::string::npos;
}

}  // namespace

std::expected<std::string, APIDataQRError> validateRelativeAPIPath(std::string_view path) {
  using Code = APIDataQRError::Code;
  const std::string trimmed = trimmingWhitespaceAndNewlines(path);
  if (trimmed.empty()) return std::unexpected(Code::missingPath);
  const std::string lower = lowercased(trimmed);
  if (lower.starts_with("http://") || lower.starts_with("https://") || lower.starts_with("file:"))
    return std::unexpected(Code::insecurePath);
  if (trimmed.starts_with("//") || trimmed.find("://") != std::string::npos ||
      trimmed.find('\\') != std::string::npos)
    return std::unexpected(Code::insecurePath);
  // Must run before decoding: "/a%2Fb" would otherwise become "/a/b", and the encoded slash could
  // no longer be told from a real separator.
  if (containsIgnoringAsciiCase(trimmed, "%2e") || containsIgnoringAsciiCase(trimmed, "%2f") ||
      containsIgnoringAsciiCase(trimmed, "%5c"))
    return std::unexpected(Code::insecurePath);
  if (!trimmed.starts_with("/")) return std::unexpected(Code::insecurePath);
  // If decoding fails, the undecoded text goes on. The checks that follow look at the decoded form
  // because decoding can produce characters that were hidden before.
  const std::string decoded = percentDecoded(trimmed).value_or(trimmed);
  if (decoded.find('\\') != std::string::npos || decoded.find("://") != std::string::npos)
    return std::unexpected(Code::insecurePath);
  std::string normalised;
  std::size_t start = 0;
  // Cuts at each slash and keeps the real segments: "/a//./b/" yields "", "a", "", ".", "b" and
  // "", and becomes "/a/b". At the last segment end equals the size, so start passes it and the
  // loop ends.
  while (start <= decoded.size()) {
    std::size_t end = decoded.find('/', start);
    if (end == std::string::npos) end = decoded.size();
    const std::string_view segment = std::string_view(decoded).substr(start, end - start);
    if (segment == "..") return std::unexpected(Code::insecurePath);
    if (!segment.empty() && segment != ".") {
      normalised += "/";
      normalised += segment;
    }
    start = end + 1;
  }
  return normalised.empty() ? std::string("/") : normalised;
}

bool isPathAllowed(std::string_view path, const std::vector<std::string>& prefixes) {
  const auto normalised = validateRelativeAPIPath(path);
  if (!normalised) return false;
  // An empty prefix list allows nothing.
  for (const std::string& prefix : prefixes) {
    const auto normalisedPrefix = validateRelativeAPIPath(prefix);
    if (!normalisedPrefix) continue;
    // The added slash keeps matches on segment borders: prefix "/api" allows "/api/v1" but not
    // "/apiary". "/" needs its own test, since "//" starts no normalised path.
    if (*normalised == *normalisedPrefix || *normalisedPrefix == "/" ||
        normalised->starts_with(*normalisedPrefix + "/"))
      return true;
  }
  return false;
}

std::expected<CaptureURL, APIDataQRError> resolveURL(const CaptureURL& baseEndpoint,
                                                     std::string_view relativePath) {
  auto relative = validateRelativeAPIPath(relativePath);
  if (!relative) return std::unexpected(relative.error());
  const APIDataQRError insecure(APIDataQRError::Code::insecurePath);
  if (baseEndpoint.scheme() != "https" || baseEndpoint.host().empty()) return std::unexpected(insecure);
  std::string basePath = baseEndpoint.decodedPath();
  while (!basePath.empty() && basePath.back() == '/') basePath.pop_back();
  std::string path;
  // With base "/api", "/api/up" stays as it is, "/up" becomes "/api/up", and "/apis" becomes
  // "/api/apis" because it only shares letters with the base.
  if (basePath.empty() || *relative == basePath || relative->starts_with(basePath + "/"))
    path = *relative;
  else
    path = basePath + *relative;
  auto url = CaptureURL::https(baseEndpoint.host(), baseEndpoint.port(), path);
  if (!url) return std::unexpected(insecure);
  // Checks the built URL itself, so a host or scheme that changed during construction is refused.
  if (!equalsCaseInsensitive(url->host(), baseEndpoint.host()) || url->scheme() != "https")
    return std::unexpected(insecure);
  return *url;
}

}  // namespace kelmora::APIPathSecurity
