/*
 * Picks a default folder and turns a confirmed answer into a mode and folder; a chosen folder must
 * pass adoption and then a write check before it is stored.
 */
#include "Mac/Conversion/ImageConvertExportDestinationPrompt.hpp"

#include <system_error>

#include "Platform/Paths/Paths.hpp"

namespace kelmora::ImageConvertExportDestinationPrompt {

std::filesystem::path localFallbackDirectory() {
  std::error_code error;
  std::filesystem::path pictures = Paths::picturesDirectory();
  // The error code overload makes a failed check count as false instead of throwing, so home is
  // used.
  if (!pictures.empty() && std::filesystem::is_directory(pictures, error)) return pictures;
  return Paths::home();
}

std::optional<Resolved> resolveConfirmed(const Choice& choice, ImageConvertDestinationStore::Kind kind,
                                         Defaults& defaults) {
  if (choice.isBesideOriginal()) return Resolved{ImageConvertDestinationMode::besideOriginal, std::nullopt};
  SecurityScopedFolderAccess access(choice.folder->string(), std::nullopt);
  if (!access.adoptUserSelected(*choice.folder)) return std::nullopt;
  auto writable = access.urlForWriting();
  if (!writable) return std::nullopt;
  // Saving comes last, so the early returns above leave the stored choice as it was.
  ImageConvertDestinationStore::save(defaults, kind, access);
  return Resolved{ImageConvertDestinationMode::chosenFolder, *writable};
}

}  // namespace kelmora::ImageConvertExportDestinationPrompt
