/*
 * Holds the state of one connection that several queues share. Each accessor takes the session
 * lock for a single read or write and returns a copy, so no caller keeps a reference into guarded
 * data. Two accessor calls in a row are not one step; where trust and another field must agree,
 * noteTransferFrame and authenticatedDeviceID read them under one lock.
 */
#include "Mac/Receiver/ClientSession.hpp"

#include <algorithm>
#include <cctype>

#include "Mac/Receiver/IncomingFileWriter.hpp"
#include "Mac/Receiver/TransferAnswerQueue.hpp"
#include "Shared/Foundation/MutexLock.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

// These three members are const, so any queue may read them without the lock.
ClientSession::ClientSession()
    : id(UUID::random()),
      relay(KelmoraConnection::make()),
      answers(TransferAnswerQueue::make("app.kelmora.receiver.answers")) {}

// Defined here because the header only forward-declares the file writer, and destroying its
// unique_ptr needs the complete type.
ClientSession::~ClientSession() = default;

std::string ClientSession::shortID() const {
  return id.string().substr(0, 4);
}

bool ClientSession::authorized() const {
  MutexLock guard(lock_);
  return authorized_;
}

void ClientSession::setAuthorized(bool value) {
  MutexLock guard(lock_);
  authorized_ = value;
}

ClientSession::Purpose ClientSession::purpose() const {
  MutexLock guard(lock_);
  return purpose_;
}

// Overwrites the purpose whatever it was and without looking at trust, unlike noteTransferFrame.
void ClientSession::setPurpose(Purpose value) {
  MutexLock guard(lock_);
  purpose_ = value;
}

// Check and change share one lock, so trust cannot be withdrawn between them. An authorized
// `speedProbe` session stays so on an ordinary media frame and becomes `transfer` only with
// `anyPurpose`; an unauthorized one keeps its purpose and gets false.
bool ClientSession::noteTransferFrame(bool anyPurpose) {
  MutexLock guard(lock_);
  if (authorized_ && (anyPurpose || purpose_ == Purpose::unknown || purpose_ == Purpose::pairing ||
                      purpose_ == Purpose::control)) {
    purpose_ = Purpose::transfer;
  }
  return authorized_;
}

std::optional<std::string> ClientSession::deviceID() const {
  MutexLock guard(lock_);
  return deviceID_;
}

// Passing no value clears the field. The text is kept as given; trimming happens only in
// authenticatedDeviceID.
void ClientSession::setDeviceID(std::optional<std::string> value) {
  MutexLock guard(lock_);
  deviceID_ = std::move(value);
}

std::optional<std::string> ClientSession::peerName() const {
  MutexLock guard(lock_);
  return peerName_;
}

void ClientSession::setPeerName(std::optional<std::string> value) {
  MutexLock guard(lock_);
  peerName_ = std::move(value);
}

std::optional<std::uint16_t> ClientSession::negotiatedProtocol() const {
  MutexLock guard(lock_);
  return negotiatedProtocol_;
}

void ClientSession::setNegotiatedProtocol(std::optional<std::uint16_t> value) {
  MutexLock guard(lock_);
  negotiatedProtocol_ = value;
}

SessionFolderChoice ClientSession::folderChoice() const {
  MutexLock guard(lock_);
  return folderChoice_;
}

void ClientSession::setFolderChoice(SessionFolderChoice value) {
  MutexLock guard(lock_);
  folderChoice_ = std::move(value);
}

std::optional<std::string> ClientSession::inboundDestinationID() const {
  MutexLock guard(lock_);
  return inboundDestinationID_;
}

void ClientSession::setInboundDestinationID(std::optional<std::string> value) {
  MutexLock guard(lock_);
  inboundDestinationID_ = std::move(value);
}

ConnectionLinkKind ClientSession::linkKind() const {
  MutexLock guard(lock_);
  return linkKind_;
}

void ClientSession::setLinkKind(ConnectionLinkKind value) {
  MutexLock guard(lock_);
  linkKind_ = value;
}

// A stored " ab12 " gives "ab12", and one of blanks alone gives none, so a caller never gets an
// empty identifier.
std::optional<std::string> ClientSession::authenticatedDeviceID() const {
  MutexLock guard(lock_);
  if (!authorized_ || !deviceID_) return std::nullopt;
  std::string trimmed = trimmingWhitespaceAndNewlines(*deviceID_);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::string_view rawValue(ClientSession::Purpose purpose) {
  switch (purpose) {
    case ClientSession::Purpose::unknown:
      return "unknown";
    case ClientSession::Purpose::pairing:
      return "pairing";
    case ClientSession::Purpose::control:
      return "control";
    case ClientSession::Purpose::speedProbe:
      return "speedProbe";
    case ClientSession::Purpose::transfer:
      return "transfer";
  }
  // Reached only by a value outside the enumerators. The switch has no default, which lets a
  // compiler warn when a new purpose is not handled.
  return "unknown";
}

}  // namespace kelmora
