#pragma once

#include <filesystem>
#include <string>

namespace kelmora {

// A Live Photo still installed and waiting for its video; memory only, under the store's lock. The
// intake stages it and the writer stages it again when the write that held its video failed.
struct StagedLivePhoto {
  std::string originalFilename;
  std::string committedName;
  std::filesystem::path url;
  bool createdByStore = false;  // false when the still adopted a file already there
  std::string sourceDeviceID;
  std::string receiptIdentity;
};

}  // namespace kelmora
