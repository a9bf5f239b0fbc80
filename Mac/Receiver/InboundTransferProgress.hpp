#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Shared/Link/MediaTransferPayloads.hpp"

namespace kelmora {

// The progress of the file being received from one device, as the interface shows it.
struct InboundTransferProgress {
  std::string filename;  // the saved name when a file is open, else the header's name
  std::uint64_t bytesReceived = 0;
  std::uint64_t byteCount = 0;
  MediaKind kind = MediaKind::photo;
  std::optional<std::string> livePhotoPairID;
  std::optional<std::int64_t> sequenceNumber;
  double bytesPerSecond = 0;

  friend bool operator==(const InboundTransferProgress&, const InboundTransferProgress&) = default;
};

}  // namespace kelmora
