/*
 * Carries out one whole send on the calling thread, blocking from the connect to the phone's final
 * acknowledgement, and returns an end state or an error. `run` obtains the identity and the pinned
 * key, connects under one deadline while following a phone that moves, and hands the session to
 * `runSession`, which exchanges hello, offer and decision and lets `sendMedia` stream the files.
 * States and progress go out through callbacks on this same thread. A cancel from another thread
 * acts in two ways: its handler closes the session, and its flag is read between steps.
 */
#include "Mac/SendToPhone/MacToIPhoneSendSession.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>

#include "Mac/Security/IPhonePeerKeyPins.hpp"
#include "Mac/Security/KelmoraTLSParameters.hpp"
#include "Mac/SendToPhone/IPhoneProbeSession.hpp"
#include "Platform/FileSystem/FileHandle.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Shared/Link/KelmoraBonjourTXT.hpp"
#include "Shared/SendWire/IPhonePeerHandshakeJson.hpp"
#include "Shared/SendWire/IPhonePeerSourceFileClassification.hpp"
#include "Shared/SendWire/IPhonePeerTransferDecision.hpp"
#include "Shared/SendWire/IPhonePeerTransferOfferLimits.hpp"
#include "Shared/SendWire/IPhonePeerTransferOfferValidator.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora::MacToIPhoneSendSession {
namespace {

using Kind = ProbeError::Kind;
using Session = std::shared_ptr<IPhoneProbeSession>;

ProbeError error(Kind kind, std::string text = {}) {
  return {kind, std::move(text)};
}

template <class T>
std::expected<void, ProbeError> sendJSON(IPhoneProbeSession& session, IPhonePeerWireType type,
                                         const T& value) {
  auto frame = IPhonePeerHandshake::encodeJSON(type, value);
  if (!frame) return std::unexpected(error(Kind::encoding));
  return session.sendFrame(std::move(*frame));
}

// The acknowledgement must come from a phone, not from this computer, and from the phone that was
// chosen: an advertisement carries no proof, so another host could answer in its name.
bool isAcceptableAck(const IPhonePeerHelloPayload& ack, const Target& to, const Environment& environment) {
  if (!ack.isAcceptableReceiverAck(environment.installationID)) return false;
  if (KelmoraBonjourTXT::isLocalAdvertisement(ack.installationID, environment.installationID)) return false;
  // Both ids are trimmed, so one that differs only in surrounding white space still counts as the
  // chosen phone's.
  return trimmingWhitespaceAndNewlines(ack.installationID) ==
         trimmingWhitespaceAndNewlines(to.installationID);
}

// Must fill the same four fields as the picker's stamp, since the two are compared for equality.
SourceFileStamp stampOf(const struct stat& info) {
  return {info.st_dev, info.st_ino, static_cast<std::int64_t>(info.st_size), info.st_mtim};
}

// The text a file error carries: the system's words for the errno it stands for.
std::string describe(FileSystemError failure) {
  // Without a `default` label a compiler can point out an enumerator added later; `io` leaves the
  // switch for the general text below.
  switch (failure) {
    case FileSystemError::notFound:
      return std::strerror(ENOENT);
    case FileSystemError::exists:
      return std::strerror(EEXIST);
    case FileSystemError::permission:
      return std::strerror(EACCES);
    case FileSystemError::noSpace:
      return std::strerror(ENOSPC);
    case FileSystemError::isDirectory:
      return std::strerror(EISDIR);
    case FileSystemError::symlink:
      return std::strerror(ELOOP);
    case FileSystemError::crossDevice:
      return std::strerror(EXDEV);
    case FileSystemError::unsafeName:
      return std::strerror(ENAMETOOLONG);
    case FileSystemError::tooLarge:
      return std::strerror(EFBIG);
    case FileSystemError::unsupported:
      return std::strerror(ENOTSUP);
    case FileSystemError::io:
      break;
  }
  return std::strerror(EIO);
}

// Opens the picked file without following a swapped-in FIFO or device: only the same regular file with
// the same size and modification time is read. The handle closes the file on every way out.
std::expected<FileHandle, ProbeError> openSource(const MacToIPhoneSelectedFile& file) {
  auto source = FileSystem::openForReading(file.url);
  if (!source) return std::unexpected(error(Kind::file, describe(source.error())));
  struct stat info {};
  // Asks the open descriptor, not the path, so the answer describes the very file that will be
  // read even if the path is replaced meanwhile.
  if (::fstat(source->fd(), &info) != 0) return std::unexpected(error(Kind::file, std::strerror(errno)));
  if (!S_ISREG(info.st_mode) || !(stampOf(info) == file.stamp))
    return std::unexpected(error(Kind::sourceChanged, "source changed " + file.filename));
  return std::move(*source);
}

// The second look, after a file's last chunk: a rewrite in place during the send shows in the size
// or modification time, which the check at opening could not foresee. A failure here comes before
// `transferComplete`, so the phone is never told that the batch is whole.
std::expected<void, ProbeError> checkUnchanged(const MacToIPhoneSelectedFile& file,
                                               const FileHandle& source) {
  struct stat info {};
  if (::fstat(source.fd(), &info) != 0) return std::unexpected(error(Kind::file, std::strerror(errno)));
  if (!(stampOf(info) == file.stamp))
    return std::unexpected(error(Kind::sourceChanged, "source changed " + file.filename));
  return {};
}

// Four bytes of length and one byte of type stand before a chunk's data.
constexpr std::int64_t chunkHeaderSize = 5;

// The next chunk frame of `file`, at most `remaining` bytes of it (never beyond its picked size), built
// in place in memory of chunks already sent: no second copy, no new pages to fault in. A chunk is whole
// or nothing: a file that ends before it is full ends the send here, so the phone never receives a
// component shorter than the manifest announced.
std::expected<std::vector<std::uint8_t>, ProbeError> readChunk(IPhoneProbeSession& session,
                                                               FileHandle& source,
                                                               const MacToIPhoneSelectedFile& file,
                                                               std::int64_t remaining) {
  const auto want = std::min<std::int64_t>(remaining, IPhonePeerTransferOfferLimits::mediaChunkSize);
  auto chunk = session.frameBuffer(static_cast<std::size_t>(want + chunkHeaderSize));
  std::size_t got = 0;
  // One read may deliver less than asked for, so reading goes on behind the bytes already there
  // until the chunk is full or the file ends.
  while (got < static_cast<std::size_t>(want)) {
    const auto n =
        source.read(std::span(chunk.data() + chunkHeaderSize + got, static_cast<std::size_t>(want) - got));
    if (!n) return std::unexpected(error(Kind::file, describe(n.error())));
    if (*n == 0) break;
    got += *n;
  }
  if (got < static_cast<std::size_t>(want))
    return std::unexpected(error(Kind::send, "truncated source " + file.filename));
  // The length counts the type byte but not its own four: 10 data bytes give 11, written highest
  // byte first as 0, 0, 0, 11, in a frame of 15 bytes.
  const auto length = static_cast<std::uint32_t>(got + 1);
  chunk[0] = static_cast<std::uint8_t>(length >> 24);
  chunk[1] = static_cast<std::uint8_t>(length >> 16);
  chunk[2] = static_cast<std::uint8_t>(length >> 8);
  chunk[3] = static_cast<std::uint8_t>(length);
  chunk[4] = static_cast<std::uint8_t>(IPhonePeerWireType::mediaChunk);
  chunk.resize(got + chunkHeaderSize);
  return chunk;
}

std::expected<IPhonePeerFinalAck, ProbeError> sendMedia(IPhoneProbeSession& session,
                                                        const IPhonePeerTransferOffer& offer,
                                                        const std::vector<MacToIPhoneSelectedFile>& files,
                                                        const ProgressCallback& onProgress,
                                                        const SendCancellation& cancellation,
                                                        const Environment& environment) {
  // A chunk's header names no file, so the order and sizes listed here are what tell the phone
  // where one file ends and the next begins. The media below must go out in this same order.
  IPhonePeerMediaManifest manifest;
  manifest.offerID = offer.offerID;
  for (const auto& file : files) {
    const auto component = IPhonePeerSourceFileClassification::componentKind(file.itemKind);
    manifest.items.push_back({static_cast<std::int64_t>(manifest.items.size()),
                              std::string(wireType(file.itemKind)),
                              {{std::string(*enumName(preparedMediaComponentKindNames, component)),
                                file.filename, file.byteCount}},
                              file.logicalID});
    manifest.totalByteCount += file.byteCount;
  }
  if (auto sent = sendJSON(session, IPhonePeerWireType::mediaManifest, manifest); !sent)
    return std::unexpected(sent.error());

  const auto total = manifest.totalByteCount;
  const auto count = static_cast<std::int64_t>(files.size());
  // Holds finished files only, while `sentInFile` holds the current one's confirmed bytes: after a
  // file of 100 bytes and 40 bytes of the next, progress reads 140.
  std::int64_t sentSoFar = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto& file = files[i];
    if (cancellation.isCancelled()) return std::unexpected(error(Kind::taskCancelled));
    MacToIPhoneByteProgress progress{static_cast<std::int64_t>(i) + 1, count, file.filename, sentSoFar,
                                     total};
    onProgress(progress);
    // An empty file is not opened and has no chunks; its manifest entry with size 0 is all that is
    // sent of it.
    if (file.byteCount > 0) {
      auto opened = openSource(file);
      if (!opened) return std::unexpected(opened.error());
      FileHandle& source = *opened;
      std::int64_t remaining = file.byteCount;
      std::int64_t sentInFile = 0;
      // Chunks go out while the next is read, and the connection holds the next chunk before it has
      // written the last bytes of one, so it never waits for this thread to wake. Each chunk counts as
      // sent once the connection took it.
      std::deque<std::int64_t> onWire;
      auto confirmOldest = [&]() -> std::expected<void, ProbeError> {
        if (auto sent = session.awaitFrame(); !sent) return std::unexpected(sent.error());
        // Relies on frames being settled in the order they were started, so the front entry is the
        // size of the chunk just confirmed.
        sentInFile += onWire.front();
        onWire.pop_front();
        progress.transferredBytes = sentSoFar + sentInFile;
        onProgress(progress);
        return {};
      };
      // Reads one chunk ahead. A failed read stays in `next` and ends the send at the top of the
      // loop, before anything of it is started.
      auto next = readChunk(session, source, file, remaining);
      while (remaining > 0) {
        if (!next) return std::unexpected(next.error());
        if (cancellation.isCancelled()) return std::unexpected(error(Kind::taskCancelled));
        const auto got = static_cast<std::int64_t>(next->size()) - chunkHeaderSize;
        remaining -= got;
        // Makes room before another frame is started, so no more than `framesOnWire` are
        // unconfirmed. Were that limit 2, the third chunk would wait for the first.
        if (onWire.size() >= IPhoneProbeSession::framesOnWire) {
          if (auto confirmed = confirmOldest(); !confirmed) return std::unexpected(confirmed.error());
        }
        session.startFrame(std::move(*next));
        onWire.push_back(got);
        // Skipped after the last chunk, as there is nothing left to fill another with.
        if (remaining > 0) next = readChunk(session, source, file, remaining);
      }
      // Confirms the file's last chunks before it counts as sent, so no chunk is pending when the
      // next file or the closing message follows.
      while (!onWire.empty()) {
        if (auto confirmed = confirmOldest(); !confirmed) return std::unexpected(confirmed.error());
      }
      if (auto unchanged = checkUnchanged(file, source); !unchanged)
        return std::unexpected(unchanged.error());
    }
    sentSoFar += file.byteCount;
  }
  // `sentSoFar` equals the manifest's total by now, since a file that came up short has already
  // ended the send.
  if (auto sent = sendJSON(session, IPhonePeerWireType::transferComplete,
                           IPhonePeerTransferComplete{offer.offerID, count, sentSoFar});
      !sent)
    return std::unexpected(sent.error());
  if (!files.empty()) onProgress({count, count, files.back().filename, sentSoFar, total});
  auto ack = session.waitFinalAck(environment.limits.finalAck);
  // An acknowledgement for another offer says nothing about this one. A failed wait skips the
  // check and is returned with its own error.
  if (ack && !IPhonePeerTransferOfferValidator::offerIDsMatch(ack->offerID, offer.offerID))
    return std::unexpected(error(Kind::ackFailed));
  return ack;
}

// Errors return without closing the session, because `run` closes it whatever comes back; the
// closes in here end the connection sooner once the phone has given its last word.
std::expected<MacToIPhoneSendState, ProbeError> runSession(
    IPhoneProbeSession& session, const Target& to, const IPhonePeerTransferOffer& offer,
    const std::vector<MacToIPhoneSelectedFile>& files, const StateCallback& onState,
    const ProgressCallback& onProgress, const SendCancellation& cancellation, const Environment& environment,
    const std::function<void()>& onAckAccepted) {
  const auto& limits = environment.limits;
  auto hello = IPhonePeerHelloPayload::makeLocal(environment.installationID, environment.displayName);
  hello.appVersion = environment.appVersion;
  if (auto sent = sendJSON(session, IPhonePeerWireType::hello, hello); !sent)
    return std::unexpected(sent.error());
  auto ack = session.waitAck(limits.ack);
  if (!ack) return std::unexpected(ack.error());
  if (!isAcceptableAck(*ack, to, environment)) return std::unexpected(error(Kind::invalidAck));
  // Placed after the acknowledgement check and before the offer, so a new key is pinned only for a
  // peer that answered with the chosen phone's id; an answer under another id leaves no pin
  // behind.
  onAckAccepted();
  onState(MacToIPhoneSendState::waitingForReceiver);
  if (auto sent = sendJSON(session, IPhonePeerWireType::transferOffer, offer); !sent)
    return std::unexpected(sent.error());
  onState(MacToIPhoneSendState::waitingForAcceptance);
  auto decision = session.waitDecision(limits.decision);
  if (!decision) return std::unexpected(decision.error());
  if (const auto* reject = std::get_if<Reject>(&*decision)) {
    if (!IPhonePeerTransferOfferValidator::offerIDsMatch(reject->offerID, offer.offerID))
      return std::unexpected(error(Kind::invalidDecision));
    session.close();
    // A refusal is a regular end, not an error. Any reason other than `busy` reads as `declined`.
    return iPhonePeerRejectReasonFromWire(reject->reason) == IPhonePeerRejectReason::busy
               ? MacToIPhoneSendState::busy
               : MacToIPhoneSendState::declined;
  }
  const auto& accept = std::get<Accept>(*decision);
  if (!IPhonePeerTransferOfferValidator::offerIDsMatch(accept.offerID, offer.offerID))
    return std::unexpected(error(Kind::invalidDecision));
  if (!accept.destinationReady) return std::unexpected(error(Kind::destinationNotReady));
  // Catches a cancel made while the phone was deciding, before the state turns to `transferring`.
  if (cancellation.isCancelled()) return std::unexpected(error(Kind::taskCancelled));
  onState(MacToIPhoneSendState::transferring);
  auto finalAck = sendMedia(session, offer, files, onProgress, cancellation, environment);
  if (!finalAck) return std::unexpected(finalAck.error());
  session.close();
  // A phone that wrote fewer items than were sent has not received the batch, whatever it says.
  const bool complete =
      finalAck->success && finalAck->writtenItemCount == static_cast<std::int64_t>(files.size());
  // Five files with `success` set but a written count of 4 end as `failed`.
  return complete ? MacToIPhoneSendState::completed : MacToIPhoneSendState::failed;
}

}  // namespace

std::expected<MacToIPhoneSendState, ProbeError> run(const Target& to, const IPhonePeerTransferOffer& offer,
                                                    const std::vector<MacToIPhoneSelectedFile>& files,
                                                    const StateCallback& onState,
                                                    const ProgressCallback& onProgress,
                                                    SendCancellation& cancellation,
                                                    const Environment& environment) {
  onState(MacToIPhoneSendState::connecting);
  const auto identity = environment.identity ? environment.identity() : std::nullopt;
  // Settled before any connection is made, as the TLS parameters need it; an environment without a
  // provider counts as having no identity.
  if (!identity) return std::unexpected(error(Kind::identity));

  std::optional<KelmoraTLS::Fingerprint> pinned;
  if (environment.pins) {
    auto stored = environment.pins->pinned(to.installationID);
    // An unreadable pin is no pin to replace silently: the phone cannot be trusted until it is forgotten.
    if (!stored) return std::unexpected(error(Kind::phoneKeyChanged, to.displayName));
    // May still be empty, when the store was readable but holds no key for this phone; provisional
    // trust then applies.
    pinned = *stored;
  }
  // Written by the verifier on the network thread, read here once the handshake is over.
  auto presented = std::make_shared<std::optional<KelmoraTLS::Fingerprint>>();
  // Shared with the verifier's callback instead of being locals, so they stay valid however long
  // the network thread holds on to it.
  auto presentedLock = std::make_shared<std::mutex>();
  auto mismatch = std::make_shared<std::atomic<bool>>(false);
  auto record = [presented, presentedLock](const KelmoraTLS::Fingerprint& key) {
    std::lock_guard guard(*presentedLock);
    *presented = key;
  };
  KelmoraTLS::ClientTrustPolicy trust = KelmoraTLS::ProvisionalTrust{record};
  // A known key replaces provisional trust, and a different one raises `mismatch`. In both cases
  // the key the phone presented is recorded.
  if (pinned) trust = KelmoraTLS::PinnedTrust{*pinned, [mismatch] { mismatch->store(true); }, record};
  // Connects within the ready limit, following the phone when it is found at another endpoint before
  // the connection is ready: a phone that restarted its app listens on a new port, and nothing answers
  // at the old one.
  const auto readyBy = std::chrono::steady_clock::now() + environment.limits.ready;
  // The phone may have moved between the call to `send` and this thread's start, so the current
  // address goes before the one copied into the target.
  auto endpoint = to.address ? to.address->current() : to.endpoint;
  std::shared_ptr<IPhoneProbeSession> session;
  std::expected<MacToIPhoneSendState, ProbeError> result = std::unexpected(error(Kind::cancelled));
  bool connected = false;
  for (;;) {
    // Made anew for each attempt, since the connection takes the parameters by move.
    auto parameters = KelmoraTLS::iPhonePeerClientParameters(*identity, trust);
    if (!parameters) return std::unexpected(error(Kind::identity));
    session = IPhoneProbeSession::make(
        TlsConnection::makeClient({endpoint.address, endpoint.port}, std::move(*parameters)));
    // Set again in each round, so that a cancel closes the session now being tried. The handler
    // holds it weakly, so an abandoned attempt is not kept alive by the cancellation.
    cancellation.setHandler([weak = std::weak_ptr(session)] {
      if (auto s = weak.lock()) s->close();
    });
    if (to.address) {
      // A move fails the attempt only while it is not ready; the loop then tries again at the new
      // endpoint.
      to.address->watch(endpoint, [weak = std::weak_ptr(session)] {
        if (auto s = weak.lock()) s->failIfNotReady(error(Kind::moved));
      });
    }
    // All attempts share one deadline: with a limit of 10 seconds and a move after 4, the next
    // attempt gets 6. A deadline already passed gives zero, not a negative wait.
    const auto left =
        std::max(std::chrono::steady_clock::duration::zero(), readyBy - std::chrono::steady_clock::now());
    auto ready = session->waitReady(std::chrono::duration_cast<IPhoneProbeSession::Duration>(left));
    // The watch ends with the wait, before the outcome is looked at, so each round leaves none
    // behind for its endpoint.
    if (to.address) to.address->unwatch();
    if (ready) {
      connected = true;
      break;
    }
    session->close();
    // Only a move earns another attempt. A timeout, a refused connection or a cancel ends the loop
    // with its own error.
    if (ready.error().kind != Kind::moved || cancellation.isCancelled()) {
      result = std::unexpected(ready.error());
      break;
    }
    endpoint = to.address->current();
  }
  auto pinOnFirstContact = [&] {
    // A phone that already has a pin keeps it; replacing one takes the user's explicit step of
    // forgetting it first.
    if (!environment.pins || pinned) return;
    std::lock_guard guard(*presentedLock);
    if (*presented) (void)environment.pins->pin(to.installationID, **presented);
  };
  if (connected)
    result = runSession(*session, to, offer, files, onState, onProgress, cancellation, environment,
                        pinOnFirstContact);
  // Cleared before the close, since the send is over and a cancel from here on has no session to
  // end. The close also covers the error paths of `runSession`.
  cancellation.clearHandler();
  session->close();
  if (result) return result;
  // Looked at before the general error: a handshake ended over the key reports some other kind,
  // and only this flag names the cause, which the service needs to offer forgetting the key.
  if (mismatch->load()) return std::unexpected(error(Kind::phoneKeyChanged, to.displayName));
  // A session closed by the user's cancel reports `cancelled`, which becomes `taskCancelled` here
  // so the service does not show a failure. Other kinds pass unchanged, and the service checks the
  // flag for those itself.
  if (cancellation.isCancelled() && result.error().kind == Kind::cancelled)
    return std::unexpected(error(Kind::taskCancelled));
  return result;
}

}  // namespace kelmora::MacToIPhoneSendSession
