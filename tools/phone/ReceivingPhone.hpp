#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Network/TlsConnection.hpp"
#include "Platform/Network/TlsListener.hpp"
#include "Shared/SendWire/IPhonePeerFrameParser.hpp"

namespace kelmora {

// A phone that receives files from the computer, for tests: a TLS 1.3 listener on loopback with its
// own certificate, which asks for the computer's and answers the send wire by script. It records every
// byte it receives and the files it reassembles from the manifest and the chunks.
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
    std::vector<std::uint8_t> badFrame;          // sent in place of the decision
    // Close the connection once this many content bytes arrived.
    std::optional<std::int64_t> closeAfterContentBytes;
    bool answerFinal = true;
    bool finalSuccess = true;
    std::optional<std::string> finalOfferID;
    std::optional<std::int64_t> writtenItemCount;  // default: the manifest's item count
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

  // Listens on 127.0.0.1 with an ephemeral port; nullptr when the listener cannot be made.
  static std::unique_ptr<ReceivingPhone> start(TlsIdentity identity, Script script);
  ~ReceivingPhone();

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
