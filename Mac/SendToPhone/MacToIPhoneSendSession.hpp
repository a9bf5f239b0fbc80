#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Mac/SendToPhone/MacToIPhoneSelectedFile.hpp"
#include "Mac/SendToPhone/MacToIPhoneSendState.hpp"
#include "Mac/SendToPhone/SendCancellation.hpp"
#include "Mac/SendToPhone/SendTargetAddress.hpp"
#include "Platform/Network/TlsParameters.hpp"
#include "Shared/SendWire/IPhonePeerTransferOffer.hpp"
#include "Shared/SendWire/NWEndpointBox.hpp"

namespace kelmora {

class IPhonePeerKeyPins;

// One send from this computer to one phone: a TLS 1.3 client connection over the send wire (hello,
// offer, decision, manifest, chunks of at most 1 MiB, complete, final acknowledgement). The phone's key
// is pinned per installation id at first contact; later sends accept only that key. Every file is
// checked against its stamp when it is opened and after its last byte, so a file changed since it was
// picked fails the send instead of arriving cut. Blocking: `run` is called on the send task's own
// thread (never the main thread) and returns when the send ended; the connection's work runs on a
// queue of its own. Cancel through the `SendCancellation` from any thread: the connection is closed and
// `run` returns at its current step.
namespace MacToIPhoneSendSession {

struct Accept {
  std::string offerID;
  bool destinationReady = false;
  friend bool operator==(const Accept&, const Accept&) = default;
};
struct Reject {
  std::string offerID;
  std::optional<std::string> reason;  // as received
  friend bool operator==(const Reject&, const Reject&) = default;
};
using Decision = std::variant<Accept, Reject>;

struct ProbeError {
  enum class Kind {
    tls,                  // the connection failed; `text` is the network error
    send,                 // a frame could not be sent, or a source file ended early
    identity,             // this computer's TLS identity cannot be loaded
    timeout,              // a wait's time limit passed
    cancelled,            // closed, the phone ended the stream, or a step after the end
    unexpectedFrame,      // the stream cannot be framed, or a frame the computer never expects
    invalidAck,           // the hello acknowledgement is undecodable, not from the chosen phone
    invalidDecision,      // an accept or reject is undecodable or names another offer
    destinationNotReady,  // accepted without a ready destination
    ackFailed,            // the final acknowledgement is undecodable or names another offer
    phoneKeyChanged,      // the phone presented another key than the one pinned for its id
    sourceChanged,        // a file is not the one picked any more (moved, rewritten, grown or cut)
    file,                 // a source file cannot be opened or read; `text` names the error
    encoding,             // a record does not fit one frame
    taskCancelled,        // the send task was cancelled
    moved,                // the phone was found elsewhere before the connection was ready (followed)
  };
  Kind kind = Kind::cancelled;
  std::string text;
  friend bool operator==(const ProbeError&, const ProbeError&) = default;
};

// Time limits, each counted from the start of its wait.
struct Limits {
  std::chrono::milliseconds ready{12'000};
  std::chrono::milliseconds ack{8'000};
  std::chrono::milliseconds decision{90'000};
  std::chrono::milliseconds finalAck{600'000};
};

// Who this computer is for the send, and where the phone keys are pinned.
struct Environment {
  std::string installationID;
  std::string displayName;
  std::optional<std::string> appVersion;
  // This computer's TLS identity; none when it cannot be loaded or created.
  std::function<std::optional<TlsIdentity>()> identity;
  IPhonePeerKeyPins* pins = nullptr;  // outlives the send; none disables pinning (tests of the wire only)
  Limits limits;
};

struct Target {
  std::string installationID;  // the chosen phone; its acknowledgement must carry this id
  std::string displayName;
  NWEndpointBox endpoint;
  // Where the phone is now, when the caller follows its rediscovery; none keeps `endpoint`. Until the
  // connection is ready, a move closes the attempt and connects anew at the new endpoint, within the
  // same time limit.
  std::shared_ptr<SendTargetAddress> address;
};

using StateCallback = std::function<void(MacToIPhoneSendState)>;
using ProgressCallback = std::function<void(const MacToIPhoneByteProgress&)>;

// Returns `completed`, `failed`, `declined` or `busy`, or the error that ended the send. `completed`
// only when the phone confirmed success and wrote every item.
std::expected<MacToIPhoneSendState, ProbeError> run(const Target& to, const IPhonePeerTransferOffer& offer,
                                                    const std::vector<MacToIPhoneSelectedFile>& files,
                                                    const StateCallback& onState,
                                                    const ProgressCallback& onProgress,
                                                    SendCancellation& cancellation,
                                                    const Environment& environment);

}  // namespace MacToIPhoneSendSession
}  // namespace kelmora
