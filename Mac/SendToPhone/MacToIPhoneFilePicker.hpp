#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "Mac/SendToPhone/MacToIPhoneSelectedFile.hpp"
#include "Shared/SendWire/PreparedTransfer.hpp"

namespace kelmora {

// Turns chosen or dropped paths into selected files. Only regular files are taken: a folder is
// counted as skipped folder, and anything else (a FIFO, a device, a socket, a vanished path) as a
// skipped item, without ever being opened. Each file is stamped when it is picked. Reads the file
// system; any thread.
namespace MacToIPhoneFilePicker {

struct IngestResult {
  std::vector<MacToIPhoneSelectedFile> files;
  int skippedFolders = 0;
  int skippedOther = 0;
};

// One selected file for `path`; none unless it is a regular file (symbolic links are followed).
std::optional<MacToIPhoneSelectedFile> select(const std::filesystem::path& path);
IngestResult ingest(const std::vector<std::filesystem::path>& paths);
// One item per file, in order, each with its single component.
PreparedTransfer makeTransfer(const std::vector<MacToIPhoneSelectedFile>& files);

}  // namespace MacToIPhoneFilePicker
}  // namespace kelmora
