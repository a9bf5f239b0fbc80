#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace kelmora {

// The progress of one phone-to-phone test transfer, as the companion app shows it. Every state but
// `Idle` names the peer first. Two states are equal when they are the same case with equal values.
struct IPhonePeerTestState {
  struct Preparing {
    std::string peerID, displayName;
    std::int64_t current = 0, total = 0;
    friend bool operator==(const Preparing&, const Preparing&) = default;
  };
  struct Connecting {
    std::string peerID, displayName;
    friend bool operator==(const Connecting&, const Connecting&) = default;
  };
  struct WaitingForReceiver {
    std::string peerID, displayName;
    friend bool operator==(const WaitingForReceiver&, const WaitingForReceiver&) = default;
  };
  struct Transferring {
    std::string peerID, displayName;
    std::int64_t current = 0, total = 0;
    std::string label;
    friend bool operator==(const Transferring&, const Transferring&) = default;
  };
  struct Interrupted {
    std::string peerID, displayName;
    friend bool operator==(const Interrupted&, const Interrupted&) = default;
  };
  struct Resuming {
    std::string peerID, displayName;
    friend bool operator==(const Resuming&, const Resuming&) = default;
  };
  struct Accepted {
    std::string peerID, displayName;
    friend bool operator==(const Accepted&, const Accepted&) = default;
  };
  struct Declined {
    std::string peerID, displayName;
    friend bool operator==(const Declined&, const Declined&) = default;
  };
  struct Failed {
    std::string peerID, displayName, message;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  struct Idle {
    friend bool operator==(const Idle&, const Idle&) = default;
  };
  using Case = std::variant<Preparing, Connecting, WaitingForReceiver, Transferring, Interrupted, Resuming,
                            Accepted, Declined, Failed, Idle>;

  Case value = Idle{};

  // The carried peer id and display name; none for `Idle`.
  std::optional<std::string> peerID() const;
  std::optional<std::string> displayName() const;

  friend bool operator==(const IPhonePeerTestState&, const IPhonePeerTestState&) = default;
};

}  // namespace kelmora
