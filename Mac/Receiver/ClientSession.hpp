#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Mac/Folders/MacSessionBrowseRegistry.hpp"
#include "Mac/Link/KelmoraConnection.hpp"
#include "Mac/Receiver/ConnectionLinkKind.hpp"
#include "Shared/Foundation/Mutex.hpp"
#include "Shared/Foundation/ThreadSafety.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Link/LinkControlPayloads.hpp"

namespace kelmora {

class IncomingFileWriter;
class TransferAnswerQueue;

// The receive folder chosen for a session's files and how it was chosen.
struct SessionFolderChoice {
  bool usedFallback = false;
  std::optional<std::string> effectivePath;
  std::optional<std::string> fallbackMessage;
  bool createdPerDeviceFallback = false;

  friend bool operator==(const SessionFolderChoice&, const SessionFolderChoice&) = default;
};

// One accepted link connection on the computer: the framed connection plus what the computer learnt
// about the peer, what the connection is used for and whether the peer is trusted.
//
// Threads: the main queue and the connection's own queue both use a session. Everything both touch
// (trust, purpose, the peer's identity, the negotiated version, the folder choice, the link kind) is
// behind the session's own lock, read and written through the members below; that lock is never held
// while calling out and never together with the receiver's session-table lock. The pairing fields are
// main-queue only; the file writer and its naming memory belong to the connection queue only.
class ClientSession {
 public:
  enum class Purpose { unknown, pairing, control, speedProbe, transfer };

  ClientSession();
  ~ClientSession();
  ClientSession(const ClientSession&) = delete;
  ClientSession& operator=(const ClientSession&) = delete;

  const UUID id;
  const std::shared_ptr<KelmoraConnection> relay;
  // Folder references handed to this peer while it browses; gone with the connection. Thread-safe.
  MacSessionBrowseRegistry browseRegistry;
  // Every answer to this connection's files, in file order; syncs the files meanwhile. Thread-safe.
  const std::shared_ptr<TransferAnswerQueue> answers;

  // The first four characters of the id, upper case: names the session in log lines.
  std::string shortID() const;

  // ---- under the session lock, any queue
  bool authorized() const;
  void setAuthorized(bool value);
  Purpose purpose() const;
  void setPurpose(Purpose value);
  // A media frame arrived: `unknown`, `pairing` and `control` become `transfer` while authorized.
  // A live-photo frame (`anyPurpose`): every purpose does. Returns whether the session is authorized.
  bool noteTransferFrame(bool anyPurpose);

  std::optional<std::string> deviceID() const;
  void setDeviceID(std::optional<std::string> value);
  std::optional<std::string> peerName() const;
  void setPeerName(std::optional<std::string> value);
  std::optional<std::uint16_t> negotiatedProtocol() const;
  void setNegotiatedProtocol(std::optional<std::uint16_t> value);
  SessionFolderChoice folderChoice() const;
  void setFolderChoice(SessionFolderChoice value);
  std::optional<std::string> inboundDestinationID() const;
  void setInboundDestinationID(std::optional<std::string> value);
  ConnectionLinkKind linkKind() const;
  void setLinkKind(ConnectionLinkKind value);

  // The device identifier when the session is authorized and it is not blank (trimmed).
  std::optional<std::string> authenticatedDeviceID() const;

  // ---- main queue only
  std::optional<std::string> sessionSAS;  // this connection's pairing code, "ddd ddd"; a secret
  bool didPublishPairingSAS = false;
  bool pairingRejectionSent = false;
  int codeMismatches = 0;       // wrong codes typed on this connection
  bool pairingRefused = false;  // too many wrong codes: no more pairing on this connection
  // The code alone proves only that the phone holds this connection; the user at the computer must
  // also allow the pairing. Either may come first: a right code waits here for the allowance.
  bool pairingAllowedByUser = false;
  std::optional<PairRequestPayload> requestAwaitingUser;

  // ---- connection queue only
  std::unique_ptr<IncomingFileWriter> writer;
  // How the folder of the writer's file was chosen, at its header. A folder chosen for the device
  // meanwhile changes the session's choice for the next file, not what this file's answer says.
  SessionFolderChoice writerFolderChoice;

 private:
  mutable Mutex lock_;
  bool authorized_ GUARDED_BY(lock_) = false;
  Purpose purpose_ GUARDED_BY(lock_) = Purpose::unknown;
  std::optional<std::string> deviceID_ GUARDED_BY(lock_);
  std::optional<std::string> peerName_ GUARDED_BY(lock_);
  std::optional<std::uint16_t> negotiatedProtocol_ GUARDED_BY(lock_);
  SessionFolderChoice folderChoice_ GUARDED_BY(lock_);
  std::optional<std::string> inboundDestinationID_ GUARDED_BY(lock_);
  ConnectionLinkKind linkKind_ GUARDED_BY(lock_) = ConnectionLinkKind::unknown;
};

// "unknown", "pairing", "control", "speedProbe", "transfer".
std::string_view rawValue(ClientSession::Purpose purpose);

}  // namespace kelmora
