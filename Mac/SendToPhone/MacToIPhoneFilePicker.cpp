/*
 * Takes one `stat` of each chosen path, records what it saw as a selected file, and later turns
 * the selected files into the transfer the phone is offered. `ingest` sorts the paths into files
 * and two skip counts by way of `select`; `makeTransfer` reuses the ids, sizes and types fixed at
 * that moment and does not look at the disk again.
 */
#include "Mac/SendToPhone/MacToIPhoneFilePicker.hpp"

#include <sys/stat.h>

#include "Platform/ContentTypes/ContentTypeDetector.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/SendWire/IPhonePeerSourceFileClassification.hpp"

namespace kelmora::MacToIPhoneFilePicker {

std::optional<MacToIPhoneSelectedFile> select(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  MacToIPhoneSelectedFile file;
  file.logicalID = UUID::random().string();
  file.url = path.lexically_normal();
  file.filename = path.filename().string();
  file.byteCount = static_cast<std::int64_t>(info.st_size);
  // Comes from the same `stat` as `byteCount`, so the size announced to the phone and the size
  // checked when the file is opened cannot differ.
  file.stamp = {info.st_dev, info.st_ino, static_cast<std::int64_t>(info.st_size), info.st_mtim};
  std::optional<UniformType> type;
  if (auto detected = detectContentType(path)) {
    type = UniformType::fromMime(detected->mimeType, detected->ancestors);
    if (!detected->description.empty()) file.contentTypeDescription = detected->description;
  }
  if (type) file.contentTypeIdentifier = type->identifier;
  file.itemKind = IPhonePeerSourceFileClassification::itemKind(type, file.filename);
  file.access = std::make_shared<MacToIPhoneSecurityAccess>(file.url, true);
  return file;
}

IngestResult ingest(const std::vector<std::filesystem::path>& paths) {
  IngestResult result;
  for (const auto& path : paths) {
    // With an error code `is_directory` does not throw for a vanished path: it answers false,
    // `select` then fails, and the path counts as `skippedOther`.
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
      ++result.skippedFolders;
    } else if (auto file = select(path)) {
      result.files.push_back(std::move(*file));
    } else {
      ++result.skippedOther;
    }
  }
  return result;
}

PreparedTransfer makeTransfer(const std::vector<MacToIPhoneSelectedFile>& files) {
  PreparedTransfer transfer{UUID::random(), {}};
  for (const auto& file : files) {
    transfer.items.push_back({file.logicalID,
                              file.itemKind,
                              {{IPhonePeerSourceFileClassification::componentKind(file.itemKind),
                                file.byteCount, PreparedByteCountSource::fileAttributes, file.logicalID, 0,
                                file.filename, file.contentTypeIdentifier}}});
  }
  return transfer;
}

}  // namespace kelmora::MacToIPhoneFilePicker
