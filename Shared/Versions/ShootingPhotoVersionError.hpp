#pragma once

namespace kelmora {

// Why a version operation was refused. Every refusing operation leaves the record as it was passed in.
enum class ShootingPhotoVersionError {
  photoNotFound,           // the version's photo is not in the shooting (or the shooting is not loaded)
  versionNotFound,         // the photo has no version with that ID (or the trash holds none)
  originalProtected,       // an Original cannot be deleted or moved
  externalEditInProgress,  // the version is being prepared or updated by an outside editor
  invalidRelativePath,     // a file, sidecar or package path is not a safe relative path
  parentVersionMissing,
  packageMissing,
  trashFailed,  // the container cannot be reached or the package could not be moved
  restoreFailed,
  unsupportedExportSource,
};

}  // namespace kelmora
