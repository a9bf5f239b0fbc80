#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "Shared/SendWire/IPhonePeerTransferOffer.hpp"

namespace kelmora {

// The phone's link state as its user sees it. (The transport's own state is Platform/Network's
// ConnectionState; this one is what the companion's screens show.)
struct CompanionConnectionState {
  struct NeedsPairing {
    std::string peerName;
    friend bool operator==(const NeedsPairing&, const NeedsPairing&) = default;
  };
  struct MacIdentityChanged {
    std::string peerName;
    friend bool operator==(const MacIdentityChanged&, const MacIdentityChanged&) = default;
  };
  struct Connected {
    std::string peerName;
    friend bool operator==(const Connected&, const Connected&) = default;
  };
  struct Failed {
    std::string message;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  struct Idle {
    friend bool operator==(const Idle&, const Idle&) = default;
  };
  struct Browsing {
    friend bool operator==(const Browsing&, const Browsing&) = default;
  };
  struct Connecting {
    friend bool operator==(const Connecting&, const Connecting&) = default;
  };
  std::variant<NeedsPairing, MacIdentityChanged, Connected, Failed, Idle, Browsing, Connecting> value{Idle{}};
  friend bool operator==(const CompanionConnectionState&, const CompanionConnectionState&) = default;
};

// An offer from another device that waits for the user's answer.
struct PendingIncomingIPhoneOffer {
  std::string sessionID;
  std::string offerID;
  std::uint64_t generation = 0;
  IPhonePeerTransferOffer offer;

  // "<sessionID>-<offerID>-<generation>".
  std::string id() const { return sessionID + "-" + offerID + "-" + std::to_string(generation); }
  friend bool operator==(const PendingIncomingIPhoneOffer&, const PendingIncomingIPhoneOffer&) = default;
};

// The progress of a test transfer to a peer device; every case but `idle` names the peer.
struct IPhonePeerTestState {
  struct Peer {
    std::string peerID;
    std::string displayName;
    friend bool operator==(const Peer&, const Peer&) = default;
  };
  struct Preparing {
    Peer peer;
    std::int64_t current = 0, total = 0;
    friend bool operator==(const Preparing&, const Preparing&) = default;
  };
  struct Connecting {
    Peer peer;
    friend bool operator==(const Connecting&, const Connecting&) = default;
  };
  struct WaitingForReceiver {
    Peer peer;
    friend bool operator==(const WaitingForReceiver&, const WaitingForReceiver&) = default;
  };
  struct Transferring {
    Peer peer;
    std::int64_t current = 0, total = 0;
    std::string label;
    friend bool operator==(const Transferring&, const Transferring&) = default;
  };
  struct Interrupted {
    Peer peer;
    friend bool operator==(const Interrupted&, const Interrupted&) = default;
  };
  struct Resuming {
    Peer peer;
    friend bool operator==(const Resuming&, const Resuming&) = default;
  };
  struct Accepted {
    Peer peer;
    friend bool operator==(const Accepted&, const Accepted&) = default;
  };
  struct Declined {
    Peer peer;
    friend bool operator==(const Declined&, const Declined&) = default;
  };
  struct Failed {
    Peer peer;
    std::string message;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  struct Idle {
    friend bool operator==(const Idle&, const Idle&) = default;
  };
  std::variant<Preparing, Connecting, WaitingForReceiver, Transferring, Interrupted, Resuming, Accepted,
               Declined, Failed, Idle>
      value{Idle{}};

  std::optional<std::string> peerID() const;
  std::optional<std::string> displayName() const;
  friend bool operator==(const IPhonePeerTestState&, const IPhonePeerTestState&) = default;
};

}  // namespace kelmora
