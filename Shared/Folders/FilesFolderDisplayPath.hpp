#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Shared/Folders/FilesStorageProvider.hpp"

namespace kelmora {

class StringCatalog;

// The text rules that keep technical paths away from the user, and the presentation of a folder picked
// in a phone's Files app: its provider, its name, a short breadcrumb of the folders above it and a
// one-line summary led by the provider's title. Pure apart from the live reads through a `NodeReader`;
// nothing is cached, logged or thrown, and every missing value falls through to the next rule. Any
// thread.
namespace FilesFolderDisplayPath {

// " › ": joins breadcrumb names and splits stored breadcrumbs.
inline constexpr std::string_view separator = " \xE2\x80\xBA ";
// The most folder names a row breadcrumb shows and the live walk collects.
inline constexpr std::size_t maxComponents = 8;

struct Presentation {
  FilesStorageProvider provider;
  std::string folderName;                    // never empty
  std::optional<std::string> rowBreadcrumb;  // absent when it would show nothing beyond the folder name
  std::string summaryBreadcrumb;             // the provider's title, then the row (or the folder name)
  friend bool operator==(const Presentation&, const Presentation&) = default;
};

// What one read of a folder's values gives; every field is absent when the read failed or the value is
// missing. Only a phone's file system knows the volume, cloud and file-provider values.
struct NodeValues {
  std::optional<std::string> localizedName;
  std::optional<std::string> volumeLocalizedName;
  std::optional<bool> isVolume;
  std::optional<std::filesystem::path> volumeURL;
  std::optional<std::filesystem::path> parentDirectory;
  std::optional<bool> volumeIsLocal;
  std::optional<bool> isUbiquitousItem;
  std::optional<std::string> ubiquitousContainerName;
  std::optional<std::string> fileProviderDomain;
};
using NodeReader = std::function<NodeValues(const std::filesystem::path&)>;

// This computer's answer: the file name as the localized name, the parent folder, "/" as the one volume
// root, nothing for a path that does not exist.
NodeValues localNodeValues(const std::filesystem::path& folder);

// Text rules (the phone judges its own paths with the same rules, so their literals stay as they are).
bool looksLikeRawPOSIXLocation(std::string_view text);
bool looksLikeInternalPOSIXPath(std::string_view text);
bool isStructuralPathComponent(std::string_view name);
bool looksLikeBundleStyleName(std::string_view name);
bool shouldOmitVolumeLabel(std::string_view label);

// Provider recognition.
FilesStorageProvider classify(const NodeValues& values, const std::optional<std::string>& domain);

// Live presentation of a folder through `read` (at most 19 reads).
Presentation presentation(const std::filesystem::path& folder, const StringCatalog& catalog,
                          const NodeReader& read = localNodeValues);
FilesStorageProvider provider(const std::filesystem::path& folder, const NodeReader& read = localNodeValues);
// The live presentation's summary.
std::string breadcrumb(const std::filesystem::path& folder, const StringCatalog& catalog,
                       const NodeReader& read = localNodeValues);
// The live row's names, the provider's own name taken off the front.
std::vector<std::string> displayComponents(const std::filesystem::path& folder, const StringCatalog& catalog,
                                           const NodeReader& read = localNodeValues);

// A presentation from texts stored earlier; no file-system access.
Presentation cachedPresentation(std::string_view displayName,
                                std::optional<std::string_view> storedBreadcrumb,
                                std::optional<std::string_view> providerKindRaw,
                                std::optional<std::string_view> providerDisplayName,
                                const StringCatalog& catalog);

// `root`, the separator and the trimmed subfolder; `root` alone for a blank subfolder.
std::string breadcrumb(std::string_view root, std::optional<std::string_view> subfolder);

}  // namespace FilesFolderDisplayPath

}  // namespace kelmora
