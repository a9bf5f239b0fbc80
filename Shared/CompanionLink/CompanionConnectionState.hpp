#pragma once

#include <string>
#include <variant>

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

}  // namespace kelmora
