/*
 * Keeps a library root's manifest on disk. ensure reads what is there or creates a manifest
 * through write, while read narrows readAnyFormat to the current format version. Failures come
 * back as values: an error code from ensure and write, an empty optional from the two reads.
 */
#include "Mac/Library/LibraryManifestStorage.hpp"

#include <system_error>

#include "Platform/FileSystem/FileSystem.hpp"
#include "Shared/Library/KelmoraLibraryPackage.hpp"

namespace kelmora {
namespace {

// A manifest is a few hundred bytes; anything far larger is not one of ours.
constexpr std::size_t kMaxManifestBytes = 1 << 20;

}  // namespace

std::filesystem::path LibraryManifestStorage::manifestPath(const std::filesystem::path& root) {
  return root / KelmoraLibraryPackage::manifestFileName;
}

std::expected<KelmoraLibraryManifest, LibraryManifestError> LibraryManifestStorage::ensure(
    const std::filesystem::path& root, Date now) {
  const std::filesystem::path path = manifestPath(root);
  std::error_code error;
  // The link itself is checked, so a dangling symlink counts as present and is rejected below
  // instead of being replaced by a new manifest.
  if (std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
    auto text = FileSystem::readTextFile(path, kMaxManifestBytes);
    if (!text) return std::unexpected(LibraryManifestError::manifestRejected);
    auto manifest = decodeLibraryManifest(*text);
    if (!manifest) return std::unexpected(LibraryManifestError::manifestRejected);
    return *manifest;
  }
  KelmoraLibraryManifest manifest = KelmoraLibraryManifest::make(now);
  // The new manifest is returned only once it is on disk, so a caller never goes on with an ID
  // that was not saved.
  if (auto written = write(manifest, root); !written) return std::unexpected(written.error());
  return manifest;
}

std::expected<void, LibraryManifestError> LibraryManifestStorage::write(
    const KelmoraLibraryManifest& manifest, const std::filesystem::path& root) {
  if (!FileSystem::createDirectories(root)) return std::unexpected(LibraryManifestError::writeFailed);
  // Encoding comes before the write, so a manifest that cannot be encoded leaves the existing file
  // as it was.
  auto text = encodeLibraryManifest(manifest);
  if (!text) return std::unexpected(LibraryManifestError::writeFailed);
  if (!FileSystem::writeAtomically(manifestPath(root), *text)) {
    return std::unexpected(LibraryManifestError::writeFailed);
  }
  return {};
}

std::optional<KelmoraLibraryManifest> LibraryManifestStorage::read(const std::filesystem::path& root) {
  auto manifest = readAnyFormat(root);
  // Another version gives the same empty result as a missing file; callers that must tell them
  // apart also check manifestPath, as resolvePackage does.
  if (!manifest || manifest->formatVersion != KelmoraLibraryManifest::currentFormatVersion)
    return std::nullopt;
  return manifest;
}

std::optional<KelmoraLibraryManifest> LibraryManifestStorage::readAnyFormat(
    const std::filesystem::path& root) {
  auto text = FileSystem::readTextFile(manifestPath(root), kMaxManifestBytes);
  if (!text) return std::nullopt;
  auto manifest = decodeLibraryManifest(*text);
  if (!manifest) return std::nullopt;
  return *manifest;
}

}  // namespace kelmora
