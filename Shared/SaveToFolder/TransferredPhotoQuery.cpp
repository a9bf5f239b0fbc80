#include "Shared/SaveToFolder/TransferredPhotoQuery.hpp"

namespace kelmora {

bool TransferredPhotoQuery::isTransferred(std::string_view localIdentifier,
                                          std::optional<std::string_view> filename) const {
  const std::string asset(localIdentifier);
  auto known = [this](const std::string& identity) {
    return directReceived.contains(identity) || pipelineIdentities.contains(identity);
  };
  if (known(asset)) return true;
  if (auto owner = ownerCaptureIDs.find(asset);
      owner != ownerCaptureIDs.end() && known("file:" + owner->second))
    return true;
  return filename && filenameReceipts.contains(std::string(*filename));
}

}  // namespace kelmora
