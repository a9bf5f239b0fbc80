#include "Mac/Conversion/ImageConvertPublication.hpp"

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <system_error>
#include <vector>

#include "Platform/FileSystem/FileSystem.hpp"
#include "Shared/Conversion/ImageConvertBenchmarkProbe.hpp"
#include "Shared/Conversion/ImageConvertNaming.hpp"
#include "Shared/Foundation/UUID.hpp"

namespace kelmora::ImageConvertPublication {
namespace {

namespace Probe = ImageConvertBenchmarkProbe;

bool existsAt(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::symlink_status(p, ec).type() != std::filesystem::file_type::not_found && !ec;
}

std::expected<void, FileSystemError> writeTemp(const std::filesystem::path& temp,
                                               const ImageConvertBytes& data) {
  auto handle = FileSystem::createExclusive(temp, 0644);
  if (!handle) return std::unexpected(handle.error());
  if (auto w = handle->write(std::span<const std::uint8_t>(data)); !w) return w;
  if (auto s = handle->sync(); !s) return s;
  return handle->close();
}

// File managers (GIO, KIO) hide the names a folder's ".hidden" file lists, one a line, besides names
// that start with a dot. That list is the flag that can be cleared; a leading dot is part of the name.
constexpr std::string_view kHiddenListName = ".hidden";
constexpr std::size_t kMaxHiddenListBytes = 1 << 20;

std::expected<std::vector<std::string>, FileSystemError> hiddenList(const std::filesystem::path& folder) {
  auto text = FileSystem::readTextFile(folder / kHiddenListName, kMaxHiddenListBytes);
  if (!text) {
    if (text.error() == FileSystemError::notFound) return std::vector<std::string>{};
    return std::unexpected(text.error());
  }
  std::vector<std::string> names;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    names.emplace_back(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  }
  return names;
}

// Takes `url`'s name off its folder's hidden list, keeping every other line. Succeeds when the name was
// not listed: a leading dot is not a flag, and the next read reports such a file as still hidden.
bool clearHidden(const std::filesystem::path& url) {
  const std::filesystem::path folder = url.parent_path();
  auto listed = hiddenList(folder);
  if (!listed) return false;
  const std::string name = url.filename().string();
  if (std::ranges::find(*listed, name) == listed->end()) return true;
  std::string kept;
  for (const auto& line : *listed) {
    if (line == name) continue;
    kept += line;
    kept += '\n';
  }
  return FileSystem::writeAtomically(folder / kHiddenListName, kept).has_value();
}

}  // namespace

std::filesystem::path uniqueURL(const std::filesystem::path& folder, const std::string& filename) {
  std::filesystem::path candidate = folder / filename;
  for (std::uint64_t n = 2; existsAt(candidate); ++n)
    candidate = folder / ImageConvertNaming::collisionName(filename, n);
  return candidate;
}

std::filesystem::path temporaryOutputURL(const std::filesystem::path& folder) {
  for (;;) {
    std::string name = ImageConvertNaming::temporaryName(UUID::random().string());
    std::filesystem::path candidate = folder / name;
    if (ImageConvertNaming::isConverterTemporaryName(name) && !existsAt(candidate)) return candidate;
  }
}

void removeOwnTemporary(const std::filesystem::path& url) {
  if (!ImageConvertNaming::isConverterTemporaryName(url.filename().string())) return;
  // The conversion has failed already; a temporary left behind keeps its hidden converter name, which no
  // listing shows.
  (void)FileSystem::remove(url);
}

VisibilityOutcome resolveVisibility(
    const std::function<std::expected<std::optional<bool>, int>()>& readHidden,
    const std::function<bool()>& clearHidden) {
  auto first = readHidden();
  if (!first || !*first) return VisibilityOutcome::unsupported;
  if (!**first) return VisibilityOutcome::confirmedVisible;
  if (!clearHidden()) return VisibilityOutcome::correctionFailed;
  auto second = readHidden();
  if (!second || !*second) return VisibilityOutcome::correctionFailed;
  return **second ? VisibilityOutcome::stillHidden : VisibilityOutcome::confirmedVisible;
}

std::expected<std::optional<bool>, int> freshIsHidden(const std::filesystem::path& url) {
  std::error_code ec;
  (void)std::filesystem::symlink_status(url, ec);
  if (ec) return std::unexpected(ec.value());
  const std::string name = url.filename().string();
  if (name.starts_with('.')) return true;
  auto listed = hiddenList(url.parent_path());
  if (!listed) return std::unexpected(EIO);
  return std::ranges::find(*listed, name) != listed->end();
}

Outcome publishEncodedOutput(const ImageConvertBytes& data, const std::filesystem::path& tempURL,
                             const std::filesystem::path& finalURL,
                             const std::function<bool()>& isCancelled) {
  if (!ImageConvertNaming::isConverterTemporaryName(tempURL.filename().string())) {
    return {std::nullopt, ImageConvertError::writeFailed};
  }
  auto written = Probe::measure("write_temp", [&] { return writeTemp(tempURL, data); });
  if (!written) {
    // Only remove what this call created: an `exists` failure means the name belongs to someone else.
    if (written.error() != FileSystemError::exists) removeOwnTemporary(tempURL);
    return {std::nullopt, ImageConvertError::writeFailed};
  }
  if (isCancelled()) {
    removeOwnTemporary(tempURL);
    return {std::nullopt, ImageConvertError::cancelled};
  }
  const std::filesystem::path& target = finalURL;
  // A name another writer took after it was chosen ends this job: the move never replaces, and the job
  // reports the failure rather than publishing under a name its caller did not plan.
  auto moved = Probe::measure("move_final", [&] { return FileSystem::moveNoReplace(tempURL, target); });
  if (!moved) {
    removeOwnTemporary(tempURL);
    return {std::nullopt, ImageConvertError::writeFailed};
  }
  switch (resolveVisibility([&] { return freshIsHidden(target); }, [&] { return clearHidden(target); })) {
    case VisibilityOutcome::confirmedVisible:
    case VisibilityOutcome::unsupported:
      return {target, std::nullopt};
    case VisibilityOutcome::stillHidden:
    case VisibilityOutcome::correctionFailed:
      return {target, ImageConvertError::writeFailed};
  }
  return {target, std::nullopt};
}

}  // namespace kelmora::ImageConvertPublication
