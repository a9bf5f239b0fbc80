#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace kelmora {

// What the phone knows of a save-to-folder session's receipts, asked whether one camera-roll asset is
// already on the computer (so that no path sends it again). Pure; not coded as JSON.
struct TransferredPhotoQuery {
  std::set<std::string> directReceived;                // identities the computer received directly
  std::set<std::string> pipelineIdentities;            // identities the upload pipeline knows
  std::map<std::string, std::string> ownerCaptureIDs;  // asset local identifier -> capture identifier
  std::set<std::string> filenameReceipts;              // file names with a receipt, exactly as received

  // True when the asset itself, the file of the capture that produced it ("file:" + capture identifier,
  // exactly as stored), or, with a name, a receipt of exactly that name is known.
  bool isTransferred(std::string_view localIdentifier, std::optional<std::string_view> filename) const;

  friend bool operator==(const TransferredPhotoQuery&, const TransferredPhotoQuery&) = default;
};

}  // namespace kelmora
