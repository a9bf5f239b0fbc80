#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Shared/Json/JsonEnum.hpp"
#include "Shared/SendWire/FilesFolderDestination.hpp"

namespace kelmora {

// The receiver's answer to an offer: transferAccept (0xA3) with what it may already hold, or
// transferReject (0xA4) with a reason.

struct IPhonePeerResumeComponent {
  std::int64_t itemIndex = 0;
  std::int64_t componentIndex = 0;
  std::int64_t completedBytes = 0;  // leading bytes already written
  std::optional<std::string> logicalID;

  friend bool operator==(const IPhonePeerResumeComponent&, const IPhonePeerResumeComponent&) = default;
};

struct IPhonePeerResumeProgress {
  bool alreadyComplete = false;
  std::vector<IPhonePeerResumeComponent> components;

  static IPhonePeerResumeProgress empty() { return {}; }
  // Of the first listed entry for the pair; 0 when none is listed.
  std::int64_t completedBytes(std::int64_t itemIndex, std::int64_t componentIndex) const;
  // Sum over all entries, a negative count taken as 0; saturates at the largest 64-bit value.
  std::int64_t totalCompletedBytes() const;

  friend bool operator==(const IPhonePeerResumeProgress&, const IPhonePeerResumeProgress&) = default;
};

struct IPhonePeerTransferAccept {
  std::string offerID;
  std::optional<bool> destinationReady;
  std::optional<IPhonePeerResumeProgress> resume;

  // The sender goes on to the media phase only when this is true.
  bool isDestinationReady() const { return destinationReady.value_or(false); }

  friend bool operator==(const IPhonePeerTransferAccept&, const IPhonePeerTransferAccept&) = default;
};

enum class IPhonePeerRejectReason { userDeclined, busy, invalidOffer, timeout };
inline constexpr EnumName<IPhonePeerRejectReason> iPhonePeerRejectReasonNames[] = {
    {IPhonePeerRejectReason::userDeclined, "userDeclined"},
    {IPhonePeerRejectReason::busy, "busy"},
    {IPhonePeerRejectReason::invalidOffer, "invalidOffer"},
    {IPhonePeerRejectReason::timeout, "timeout"},
};

// Reads a reason received on the wire: trimmed, its first 32 characters must equal a wire text exactly;
// absent, blank or anything else gives none.
std::optional<IPhonePeerRejectReason> iPhonePeerRejectReasonFromWire(const std::optional<std::string>& text);

struct IPhonePeerTransferReject {
  std::string offerID;
  std::optional<std::string> reason;  // raw text of an IPhonePeerRejectReason

  // The sender reports "busy" as busy and every other refusal as declined.
  bool isBusy() const { return iPhonePeerRejectReasonFromWire(reason) == IPhonePeerRejectReason::busy; }

  friend bool operator==(const IPhonePeerTransferReject&, const IPhonePeerTransferReject&) = default;
};

// Where a receiver stores an accepted batch: JSON {"kind":"photoLibrary"} or
// {"kind":"filesFolder","filesFolder":{...}}.
struct IPhonePeerPhotoLibrary {
  friend bool operator==(const IPhonePeerPhotoLibrary&, const IPhonePeerPhotoLibrary&) = default;
};
using IPhonePeerReceiveDestination = std::variant<FilesFolderDestination, IPhonePeerPhotoLibrary>;

// The receiving user's answer; not sent itself, it becomes an accept or a reject.
struct IPhonePeerAcceptDecision {
  IPhonePeerReceiveDestination destination;
};
struct IPhonePeerRejectDecision {
  IPhonePeerRejectReason reason;
};
using IPhonePeerOfferUserDecision = std::variant<IPhonePeerAcceptDecision, IPhonePeerRejectDecision>;

// The kind of network path to a peer; any other text reads as none.
enum class IPhonePeerTransportKind { p2p, lan, unknown };
inline constexpr EnumName<IPhonePeerTransportKind> iPhonePeerTransportKindNames[] = {
    {IPhonePeerTransportKind::p2p, "p2p"},
    {IPhonePeerTransportKind::lan, "lan"},
    {IPhonePeerTransportKind::unknown, "unknown"},
};

void to_json(nlohmann::json& j, const IPhonePeerResumeComponent& value);
void from_json(const nlohmann::json& j, IPhonePeerResumeComponent& value);
void to_json(nlohmann::json& j, const IPhonePeerResumeProgress& value);
void from_json(const nlohmann::json& j, IPhonePeerResumeProgress& value);
void to_json(nlohmann::json& j, const IPhonePeerTransferAccept& value);
void from_json(const nlohmann::json& j, IPhonePeerTransferAccept& value);
void to_json(nlohmann::json& j, const IPhonePeerTransferReject& value);
void from_json(const nlohmann::json& j, IPhonePeerTransferReject& value);
void to_json(nlohmann::json& j, const IPhonePeerRejectReason& value);
void from_json(const nlohmann::json& j, IPhonePeerRejectReason& value);
void to_json(nlohmann::json& j, const IPhonePeerTransportKind& value);
void from_json(const nlohmann::json& j, IPhonePeerTransportKind& value);
// Found by argument-dependent lookup through the variant's alternatives, which live in this namespace.
void to_json(nlohmann::json& j, const IPhonePeerReceiveDestination& value);
void from_json(const nlohmann::json& j, IPhonePeerReceiveDestination& value);

}  // namespace kelmora
