#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Shared/Folders/DestinationConfiguration.hpp"
#include "Shared/Folders/FilesStorageProvider.hpp"
#include "Shared/Foundation/UUID.hpp"

// Where a send of the companion goes, and the small rules around it: service tokens for logs, whether a
// cloud-only original may be fetched, the peer names the transfer overlay shows, and the hand-off of a
// manual batch to a computer's folder. Pure; any thread.
namespace kelmora {

std::string_view rawValue(TransferDestinationKind kind);
std::optional<TransferDestinationKind> transferDestinationKindFromRaw(std::string_view text);

enum class TransferDestinationRouteBlock { missingDestination, incompleteIPhone, incompleteFiles };
std::string_view rawValue(TransferDestinationRouteBlock block);

struct TransferDestinationRoute {
  struct IPhone {
    std::optional<std::string> installationID;
    friend bool operator==(const IPhone&, const IPhone&) = default;
  };
  struct FilesFolder {
    std::optional<UUID> destinationID;
    friend bool operator==(const FilesFolder&, const FilesFolder&) = default;
  };
  struct Unavailable {
    TransferDestinationRouteBlock block = TransferDestinationRouteBlock::missingDestination;
    friend bool operator==(const Unavailable&, const Unavailable&) = default;
  };
  struct LiveShooting {
    friend bool operator==(const LiveShooting&, const LiveShooting&) = default;
  };
  struct MacFolder {
    friend bool operator==(const MacFolder&, const MacFolder&) = default;
  };
  struct SaveToFiles {
    friend bool operator==(const SaveToFiles&, const SaveToFiles&) = default;
  };
  std::variant<IPhone, FilesFolder, Unavailable, LiveShooting, MacFolder, SaveToFiles> value;
  friend bool operator==(const TransferDestinationRoute&, const TransferDestinationRoute&) = default;
};

namespace TransferDestinationRouter {

// An active shooting captures every manual send; otherwise the configured kind decides.
TransferDestinationRoute resolve(DestinationConfigurationWorkflow workflow, bool isShootingActive,
                                 std::optional<TransferDestinationKind> kind, bool isConfigured,
                                 bool saveToFiles, const std::optional<std::string>& iPhoneInstallationID,
                                 const std::optional<UUID>& filesDestinationID);
// "liveShooting", "macFolder", "iPhone", "filesFolder", "saveToFiles" or "unavailable.<block>".
std::string serviceToken(const TransferDestinationRoute& route);
// A route to anything but the computer refuses to fall back to it.
bool rejectsMacFallback(const TransferDestinationRoute& route);

}  // namespace TransferDestinationRouter

enum class CloudOriginalPrepPolicy { requireLocalOriginal, allowNetworkOriginal };
enum class CloudOriginalPrepDecision { proceed, originalUnavailable, sizeUnknown };
std::string_view rawValue(CloudOriginalPrepPolicy policy);

namespace CloudOriginalPrepRules {
inline constexpr CloudOriginalPrepPolicy transferableOriginals =
    CloudOriginalPrepPolicy::allowNetworkOriginal;
CloudOriginalPrepDecision decision(std::optional<bool> reportedInCloud, std::int64_t catalogByteCount,
                                   CloudOriginalPrepPolicy policy);
}  // namespace CloudOriginalPrepRules

namespace TransferOverlayIdentity {
// Only a route to a phone names its peer.
std::optional<std::string> progressPeerName(const std::optional<std::string>& storedPeerName,
                                            const std::optional<TransferDestinationRoute>& route);
std::optional<std::string> successDeviceName(TransferDestinationKind kind,
                                             const std::optional<std::string>& completedName,
                                             const std::optional<std::string>& leftoverPeerName);
}  // namespace TransferOverlayIdentity

struct ManualMacTransferHandoff {
  std::vector<std::string> photoIDs;  // trimmed, non-blank, ascending
  std::string macID;
  std::string folderID;
  friend bool operator==(const ManualMacTransferHandoff&, const ManualMacTransferHandoff&) = default;
};

struct ManualMacTransferStart {
  struct Started {
    friend bool operator==(const Started&, const Started&) = default;
  };
  struct Failed {
    std::string stage;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  std::variant<Started, Failed> value;
  friend bool operator==(const ManualMacTransferStart&, const ManualMacTransferStart&) = default;
};

namespace ManualMacTransferRules {
std::optional<ManualMacTransferHandoff> handoff(const std::set<std::string>& photoIDs,
                                                const std::optional<std::string>& macID,
                                                const std::optional<std::string>& folderID);
inline bool shouldCloseSheet(const ManualMacTransferStart& start) {
  return std::holds_alternative<ManualMacTransferStart::Started>(start.value);
}
}  // namespace ManualMacTransferRules

// The timing record of one transfer batch; only values, filled by the sender.
namespace TransferPerf {
struct Session {
  using Clock = std::chrono::steady_clock;
  explicit Session(std::string identifier) : id(std::move(identifier)), start(Clock::now()) {}

  const std::string id;
  const Clock::time_point start;
  std::int64_t itemSerial = 0;
  std::string currentItem;
  std::int64_t itemCount = 0;
  std::int64_t totalBytes = 0;
  std::int64_t wireBytes = 0;
  std::optional<Clock::time_point> prepBegin, prepEnd, firstSendBegin, firstByte, lastByte, finalAck;
  std::optional<Clock::time_point> itemStart, itemFirstByte, itemLastByte;
  std::optional<std::int64_t> firstItemMs;
  std::vector<std::int64_t> remainingMs;
  std::vector<std::int64_t> macInstallMs;
  bool reconnectDuringBatch = false;
  bool tlsReused = false;
};
}  // namespace TransferPerf

}  // namespace kelmora
