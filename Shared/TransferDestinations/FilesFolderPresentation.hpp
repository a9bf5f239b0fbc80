#pragma once

#include <optional>
#include <string>

#include "Shared/Folders/FilesFolderDisplayPath.hpp"
#include "Shared/Folders/FilesStorageProvider.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/SendWire/FilesFolderDestination.hpp"

namespace kelmora {

class StringCatalog;

enum class FilesFolderAvailability { available, temporarilyUnavailable, needsReselection };

// What resolving a stored Files folder before use found. Not stored.
struct FilesFolderResolution {
  UUID destinationID;
  FilesFolderAvailability availability = FilesFolderAvailability::needsReselection;
  bool isStale = false;
  std::optional<std::string> pathDescription;
  bool notWritable = false;

  // Writability is the caller's own check.
  bool isUsable() const { return availability == FilesFolderAvailability::available && !isStale; }
  friend bool operator==(const FilesFolderResolution&, const FilesFolderResolution&) = default;
};

// How the companion presents a stored Files folder: the provider the user chose, else the detected one.
namespace FilesFolderPresentation {

FilesStorageProvider automaticStorageProvider(const FilesFolderDestination& folder);
FilesStorageProvider storageProvider(const FilesFolderDestination& folder);
bool needsDisplayProviderAssignment(const FilesFolderDestination& folder);
bool allowsManualDisplayProviderAssignment(const FilesFolderDestination& folder);
// The breadcrumbs are built with the trimmed name; a blank name shows "destination.folder" afterwards.
FilesFolderDisplayPath::Presentation displayPresentation(const FilesFolderDestination& folder,
                                                         const StringCatalog& catalog);

}  // namespace FilesFolderPresentation

}  // namespace kelmora
