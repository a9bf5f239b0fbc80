#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Network/TlsConnection.hpp"
#include "Platform/Network/TlsListener.hpp"
#include "Platform/ServiceDiscovery/ServiceDiscoveryError.hpp"
#include "Platform/ServiceDiscovery/TxtRecord.hpp"
#include "Shared/SendWire/IPhonePeerFrameParser.hpp"

namespace kelmora {

// A phone that receives files from the computer, for tests: a TLS 1.3 listener on loopback with its
// own certificate, which asks for the computer's and answers the send wire by script. It records every
// byte it receives and the files it reassembles from the manifest and the chunks. Inside a test's own
// network namespace it can listen on every address and advertise itself through the namespace's
// mDNS daemon, so the computer finds it as it finds a real phone.
//
// Threads: the phone runs on a serial queue of its own; the test reads what it observed with `snapshot`
// and waits with `waitUntil`. One connection at a time; each new one starts the script again.
class ReceivingPhone {
 public:
  enum class Answer { accept, reject, silence, badFrame };
  struct Script {
    std::string installationID = "6F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
    std::string displayName = "Ann's phone";
    // The acknowledgement: platform text and, when set, another installation id than the phone's own.
    std::string ackPlatform = "ios";
    std::optional<std::string> ackInstallationID;
    bool answerHello = true;
    Answer answer = Answer::accept;
    std::optional<bool> destinationReady = true;
    std::optional<std::string> rejectReason;
    std::optional<std::string> decisionOfferID;  // another offer id in the decision
    // The offer's own id answered in lower case in the decision and the final ack: the same UUID, as a
    // phone that writes UUIDs in lower case sends it.
    bool lowerCaseOfferIDs = false;
    std::vector<std::uint8_t> badFrame;  // sent in place of the decision
    // Close the connection once this many content bytes arrived.
    std::optional<std::int64_t> closeAfterContentBytes;
    bool answerFinal = true;
    bool finalSuccess = true;
    std::optional<std::string> finalOfferID;
    std::optional<std::int64_t> writtenItemCount;  // default: the manifest's item count
    // Off: content is counted but neither kept nor reassembled, so hundreds of megabytes can pass
    // (benchmarks); `received`, chunk frames and `files` stay empty.
    bool keepContent = true;
  };

  struct Observed {
    std::vector<std::uint8_t> received;  // every byte, as it came
    std::vector<IPhonePeerFrameParser::Frame> frames;
    std::int64_t contentBytes = 0;  // payload bytes of chunk frames
    std::vector<std::int64_t> chunkSizes;
    std::vector<std::vector<std::uint8_t>> files;  // reassembled in manifest order
    std::optional<std::vector<std::uint8_t>> computerCertificate;
    int connections = 0;
    bool peerClosed = false;  // the computer ended the stream or the connection broke
    bool complete = false;    // the completion record arrived
  };

  // Listens on `host` (loopback unless a namespace test asks for "0.0.0.0") with an ephemeral port;
  // nullptr when the listener cannot be made.
  static std::unique_ptr<ReceivingPhone> start(TlsIdentity identity, Script script,
                                               const std::string& host = "127.0.0.1");
  ~ReceivingPhone();

  // Advertises "_kelmora._tcp" under `instanceName` with `txt` and this phone's port, as a phone that
  // accepts files does; a later call replaces the advertisement. Only inside a test's own namespace:
  // the daemon it reaches must never be the machine's.
  std::expected<void, ServiceDiscoveryError> advertise(std::string instanceName, TxtRecord txt);
  // Takes the advertisement back, as a phone leaving the network does.
  void withdraw();
  // The advertisement's TXT record a phone that can receive sends: id, name, versions and platform.
  static TxtRecord receivingTxt(const Script& script, std::string protocolMax = "10",
                                std::string platform = "ios");

  std::uint16_t port() const;
  Observed snapshot() const;
  bool waitUntil(const std::function<bool(const Observed&)>& condition,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(10'000)) const;
  // Replaces the script for the next connection.
  void setScript(Script script);

  struct State;

 private:
  explicit ReceivingPhone(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace kelmora
