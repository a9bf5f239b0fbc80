// Inbound file transfer: media header, chunks and completion on each connection's own queue.

#include <fmt/format.h>

#include "Mac/Folders/MacFolderBrowseReason.hpp"
#include "Mac/Folders/MacFolderBrowseService.hpp"
#include "Mac/Folders/ReceiverSaveFolders.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Link/KelmoraConnectionJson.hpp"
#include "Mac/Receiver/CameraTransferHooks.hpp"
#include "Mac/Receiver/IncomingFileWriter.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"
#include "Mac/Receiver/ReceivedHistoryJournal.hpp"
#include "Mac/Receiver/ReceivedHistoryPath.hpp"
#include "Mac/Receiver/ReceivedTransferHistoryStore.hpp"
#include "Mac/Receiver/TransferAnswerQueue.hpp"
#include "Mac/Receiver/TransferStatusLine.hpp"
#include "Platform/Dispatch/WeakAsync.hpp"
#include "Platform/Log/Logger.hpp"
#include "Shared/Link/MediaTransferPayloads.hpp"
#include "Shared/Link/ProtocolCompatibility.hpp"
#include "Shared/Text/IncomingFileWriterSanitize.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

// Turns the media frames of a connection into saved files, answers to the phone, history records
// and status texts. On the connection queue a header picks the folder and a new writer, chunks
// fill it, and completion passes the file to the session's answer queue. There it is synced,
// journaled and acknowledged, and refusals take the same queue so that answers keep their order.
// SavedFile then carries the result to the main queue, which lists the record and saves the
// history later, for several files at once. The journal keeps a record until that save is done.
struct MacReceiverService::SavedFile {
  std::optional<std::string> fileName;
  std::optional<std::string> subfolder;
  std::string peerName;
  // Without it the file is still saved and counted, but it gets no history record and is not
  // reported to the camera session.
  std::optional<std::string> deviceID;
  std::optional<std::string> savedPath;
  bool usedFallback = false;
  std::uint64_t fileSize = 0;
  MediaKind kind = MediaKind::photo;
  std::optional<std::string> livePhotoPairID;
  // The destination the header named, if any; noteSavedFile compares it with the camera session's
  // destination.
  std::optional<std::string> inboundDestinationID;
  std::string assetID;
  // The history record the journal holds (a file from a device); for a resend, the earlier file's.
  std::optional<ReceivedTransferRecord> record;
};

namespace {

const Logger& transferLog() {
  static const Logger log("app.kelmora", "receiver.transfer");
  return log;
}

// The files of the session's device that this header may be a resend of.
std::vector<IncomingFileWriter::ResendCandidate> resendCandidatesFor(
    const ReceivedHistoryJournal& journal, const std::optional<std::string>& deviceID,
    const MediaHeaderPayload& header) {
  std::vector<IncomingFileWriter::ResendCandidate> candidates;
  if (!deviceID) return candidates;
  // A resend is recognised by device, the name the phone sent and the byte count, not by the name
  // the file got on disk.
  for (auto& candidate : journal.resendCandidates(*deviceID, header.filename, header.byteCount)) {
    candidates.push_back({candidate.id, std::move(candidate.path)});
  }
  return candidates;
}

// A file refused at its header has had its answer: its chunks and completion, still on their way, get
// none of their own, and none of them may reach the file of an earlier header.
void refuseRestOf(ClientSession& session) {
  // Without a writer there is nothing to stop: the chunks and the completion that follow find no
  // writer either and are dropped.
  if (session.writer) session.writer->refuse();
}

}  // namespace

// Builds the answer without sending it, so it can wait its turn in the answer queue. It holds the
// relay strongly, so it can still be sent after the session is gone, but the service only weakly.
std::move_only_function<void()> MacReceiverService::refusalOf(std::weak_ptr<MacReceiverService> weakSelf,
                                                              std::shared_ptr<KelmoraConnection> relay,
                                                              std::string assetID, std::string reason) {
  return [weakSelf = std::move(weakSelf), relay = std::move(relay),
          nack = TransferNackPayload{std::move(assetID), std::move(reason)}] {
    sendJSON(*relay, MessageType::transferNack, nack);
    // The text comes from the nack because the parameter has already been moved into it.
    weakAsync(DispatchQueue::main(), weakSelf, [reason = nack.reason](MacReceiverService& self) {
      self.setStatus(ReceiverStatusKind::transfer, reason);
    });
  };
}

// Tells only the phone. refuseFile also puts the reason in the status line on this computer.
void MacReceiverService::sendNack(const ClientSession& session, std::string assetID, std::string reason) {
  // Behind the answers of the files before it, which may still be syncing.
  session.answers->addReady(
      [relay = session.relay, nack = TransferNackPayload{std::move(assetID), std::move(reason)}] {
        sendJSON(*relay, MessageType::transferNack, nack);
      });
}

// Called for each media frame on the connection queue, so authorization is checked again for every
// chunk and not just for the header.
void MacReceiverService::handleTransferFrame(const std::shared_ptr<ClientSession>& session, MessageType type,
                                             std::span<const std::uint8_t> payload) {
  // Repeated by each frame until the camera side counts the phone as connected; after that it
  // costs only the check.
  if (session->authorized() && !camera_->sourceRelayConnected()) noteMainConnection("transfer");
  if (!session->authorized()) {
    // Only the header is answered: an unpaired phone sending a file in 100 chunks gets one
    // refusal, not 102. The header is not decoded for this, so the asset ID stays empty.
    if (type == MessageType::mediaHeader) sendNack(*session, "", L::text("mac.error.not_paired"));
    return;
  }
  switch (type) {
    case MessageType::mediaHeader:
      handleMediaHeader(session, payload);
      break;
    case MessageType::mediaChunk:
      handleMediaChunk(session, payload);
      break;
    case MessageType::mediaComplete:
      handleMediaComplete(session);
      break;
    default:
      break;
  }
}

// The order is folder, subfolder check, new writer, begin. A header refused before the new writer
// exists must also stop the old one through refuseRestOf, or the refused file's chunks would go to
// it.
void MacReceiverService::handleMediaHeader(const std::shared_ptr<ClientSession>& session,
                                           std::span<const std::uint8_t> payload) {
  const auto decoded = decodeLinkPayload<MediaHeaderPayload>(payload);
  // An unreadable header does not end the work here. It goes on with the device's usual folder,
  // and the writer gets the raw payload below and reports the failure itself.
  const std::optional<MediaHeaderPayload> header =
      decoded ? std::optional<MediaHeaderPayload>(*decoded) : std::nullopt;
  const std::string assetID = header ? header->assetID : std::string();
  const auto deviceID = session->deviceID();
  const auto negotiated = session->negotiatedProtocol();
  // A destination of nothing but spaces counts as none, so such a file goes to the device's usual
  // folder.
  const std::string trimmedDestination =
      header && header->destinationID ? trimmingWhitespaceAndNewlines(*header->destinationID) : std::string();

  std::filesystem::path folder;
  HeldWriteURL held;
  SessionFolderChoice choice;
  // A destination is followed only if the negotiated protocol supports folder browsing; otherwise
  // the ID is ignored for the choice of folder and the file is not refused for it.
  const bool destinationRoute =
      ProtocolCompatibility::supportsFolderBrowse(negotiated) && header && !trimmedDestination.empty();
  if (destinationRoute) {
    auto acquired = acquireHeaderDestination(*session, assetID, trimmedDestination);
    if (!acquired) return;
    held = std::move(*acquired);
    // Copied out now, because held is moved into the writer below and stays with it while the file
    // is written.
    folder = held.url();
    choice.effectivePath = folder.string();
  } else {
    // Asked anew for each header, so a changed folder or a disk that came back counts from the
    // next file on.
    const DeviceDirectories directories = folders_->directoriesForDevice(deviceID);
    folder = directories.resolved.url;
    choice.usedFallback = directories.resolved.usedFallback;
    choice.effectivePath = folder.string();
    choice.fallbackMessage = directories.resolved.message;
    choice.createdPerDeviceFallback = directories.createdPerDeviceFallback;
  }
  session->setFolderChoice(choice);

  const auto event = IncomingFileWriterSanitize::eventSubfolder(header ? header->subfolder : std::nullopt);
  // Two tests: the cleaned name must be acceptable, and the joined path must lie directly in the
  // folder. For a folder Photos, Photos/Wedding passes and a result like Photos/A/B does not.
  if (event.kind == IncomingFileWriterSanitize::EventSubfolder::Kind::rejected ||
      (event.kind == IncomingFileWriterSanitize::EventSubfolder::Kind::folderName &&
       !IncomingFileWriterSanitize::isDirectChild(folder / event.name, folder))) {
    sendNack(*session, assetID, L::text("mac.error.invalid_subfolder"));
    refuseRestOf(*session);
    return;
  }
  if (!choice.usedFallback && header && header->destinationID) {
    MacFolderBrowseService::logBrowse(fmt::format(
        "transfer destID subfolder={}",
        event.kind == IncomingFileWriterSanitize::EventSubfolder::Kind::folderName ? event.name : "none"));
  }
  session->setInboundDestinationID(header ? header->destinationID : std::nullopt);

  IncomingFileWriter::NamingMemory memory;
  // Each accepted header gets a new writer. The old one is cleaned up first, then hands over its
  // naming memory, so what it knew about names is not lost between files.
  if (session->writer) {
    session->writer->cleanup(false);
    memory = session->writer->takeNamingMemory();
  }
  session->writer =
      std::make_unique<IncomingFileWriter>(folder, std::move(memory), applicationLocalize(), std::move(held));
  // Set together with the writer and nowhere else in these steps. The session's own choice was
  // already changed above, which also happens for a header that is then refused.
  session->writerFolderChoice = choice;

  // A destination chosen by the phone is not the default save folder, so the folder shown on this
  // computer stays as it is.
  if (!destinationRoute) publishHeaderFolder(deviceID, choice);

  // Only a decoded header can be matched with earlier files, so the raw payload goes in without
  // resend candidates.
  const auto begun =
      header ? session->writer->begin(*header, resendCandidatesFor(*historyJournal_, deviceID, *header))
             : session->writer->begin(payload);
  // The writer refuses the rest of such a file by itself.
  if (std::holds_alternative<IncomingFileWriter::HeaderUnreadable>(begun)) {
    sendNack(*session, "", L::text("mac.error.no_receive_file"));
    return;
  }
  if (std::holds_alternative<IncomingFileWriter::SubfolderRefused>(begun)) {
    sendNack(*session, assetID, L::text("mac.error.invalid_subfolder"));
    return;
  }
  // Both refusals have returned by now. std::get throws for any alternative but Started, so a new
  // outcome of begin needs its own branch above.
  const std::string savedName = std::get<IncomingFileWriter::Started>(begun).fileName;
  // Forced, so the file shows up at its header and not only when the progress interval has passed.
  publishInboundProgress(session, true);
  const std::optional<std::string> eventName =
      event.kind == IncomingFileWriterSanitize::EventSubfolder::Kind::folderName ? std::optional(event.name)
                                                                                 : std::nullopt;
  announceReceiving(*session, savedName, eventName, choice);
}

// An empty result means the phone has its refusal and the old writer is stopped; the caller only
// has to return. The text must parse as a UUID before the folder itself is asked for.
std::optional<HeldWriteURL> MacReceiverService::acquireHeaderDestination(
    ClientSession& session, const std::string& assetID, const std::string& trimmedDestination) {
  const auto destination = UUID::parse(trimmedDestination);
  if (!destination) {
    sendNack(session, assetID, L::text(localizedTransferNackKey(MacFolderFailure::destinationInvalid)));
    refuseRestOf(session);
    return std::nullopt;
  }
  auto acquired = acquireDestination(*destination, session);
  if (!acquired) {
    // Only the first eight characters of the destination ID go to the log.
    MacFolderBrowseService::logBrowse(
        fmt::format("write dest={} reason={}", trimmedDestination.substr(0, 8), acquired.error()));
    sendNack(session, assetID, L::text(localizedTransferNackKey(acquired.error())));
    refuseRestOf(session);
    return std::nullopt;
  }
  return std::move(*acquired);
}

void MacReceiverService::publishHeaderFolder(const std::optional<std::string>& deviceID,
                                             const SessionFolderChoice& choice) {
  // Posting from inside the callback ties each number to its task, so the tasks can tell which of
  // them is the latest. With headers 1, 2 and 3 waiting, all three publish their folder but only
  // task 3 rebuilds the rows.
  headerFolderOrder_.queue([&](std::uint64_t number) {
    weakAsync(DispatchQueue::main(), weak_from_this(), [deviceID, choice, number](MacReceiverService& self) {
      self.effectiveSaveDirectory.set(choice.effectivePath.value_or(""));
      self.usingFallbackSaveDirectory.set(choice.usedFallback);
      self.saveDirectoryStatusMessage.set(choice.fallbackMessage.value_or(""));
      if (!deviceID || choice.createdPerDeviceFallback) {
        // The debt outlives the task. If header 1 changes a folder and header 2 changes nothing,
        // task 1 leaves the rebuild to task 2, which still does it because the flag is up.
        self.headerRowsOwed_ = true;
      } else if (auto [known, added] = self.headerFolders_.try_emplace(*deviceID, choice);
                 added || !(known->second == choice)) {
        // try_emplace leaves an existing entry untouched, so a changed choice has to be assigned
        // here.
        known->second = choice;
        self.headerRowsOwed_ = true;
      }
      // A later header's task waits behind this one and rebuilds the rows itself: one rebuild answers both.
      if (self.headerFolderOrder_.isLatest(number) && self.headerRowsOwed_) {
        self.headerRowsOwed_ = false;
        self.rebuildPairedDeviceFolders();
      }
    });
  });
}

// Everything the main queue needs is copied now, since the session is only borrowed for this call.
// The name shown is the one the writer chose, which need not be the one in the header.
void MacReceiverService::announceReceiving(const ClientSession& session, const std::string& savedName,
                                           const std::optional<std::string>& eventName,
                                           const SessionFolderChoice& choice) {
  const std::string peer = session.peerName().value_or("iPhone");
  weakAsync(DispatchQueue::main(), weak_from_this(),
            [savedName, peer, eventName, choice](MacReceiverService& self) {
              self.lastSavedName.set(savedName);
              auto line = TransferStatusLine::receiving(applicationLocalize(), peer, eventName, savedName,
                                                        choice.usedFallback);
              self.setStatus(ReceiverStatusKind::transfer, std::move(line.text));
            });
}

void MacReceiverService::handleMediaChunk(const std::shared_ptr<ClientSession>& session,
                                          std::span<const std::uint8_t> payload) {
  if (session->writer) {
    // A failed chunk is answered right away, and its progress is removed instead of being
    // published again.
    if (auto error = session->writer->appendChunk(payload)) {
      sendNack(*session, std::move(error->assetID), std::move(error->reason));
      clearInboundProgress(session->deviceID());
      return;
    }
  }
  publishInboundProgress(session, false);
}

// The connection queue does only the short part: finish the writer, note what belongs to this file
// and hand it on. Syncing here would hold up the next file's frames.
void MacReceiverService::handleMediaComplete(const std::shared_ptr<ClientSession>& session) {
  if (!session->writer) return;
  auto completed = session->writer->complete();
  // Nothing to report means no answer: a file refused earlier has had its refusal already.
  if (!completed) return;
  // The progress ends when the last bytes are in, before the file is synced and acknowledged.
  clearInboundProgress(session->deviceID());
  if (auto* failure = std::get_if<IncomingFileWriter::Failure>(&*completed)) {
    refuseFile(session, failure->assetID, failure->reason);
    return;
  }
  // What the answer and the main queue need, as the file's header found it: the next header changes it.
  const SessionFolderChoice choice = session->writerFolderChoice;
  SavedFile saved;
  saved.peerName = session->peerName().value_or("iPhone");
  saved.deviceID = session->deviceID();
  saved.usedFallback = choice.usedFallback;
  saved.inboundDestinationID = session->inboundDestinationID();
  // The file syncs on the session's answer queue while this queue reads the next file.
  session->answers->add([weakSelf = weak_from_this(), relay = session->relay, journal = historyJournal_,
                         order = savedFileOrder_, choice, saved = std::move(saved),
                         arrived = std::move(std::get<IncomingFileWriter::Arrived>(
                             *completed))]() mutable -> TransferAnswerQueue::Delivery {
    // The journal step inside sync needs the header's name, size and kind, so they are taken
    // beforehand.
    const MediaHeaderPayload header = arrived.header();
    // The record is on disk before the file takes its name, so a file the phone hears of is in the
    // history after any kill.
    auto result = arrived.sync(
        [&](const IncomingFileWriter::Arrived::Placement& placed) -> std::expected<void, FileSystemError> {
          if (!saved.deviceID) return {};  // no history without a device
          ReceivedTransferRecord record;
          record.deviceID = *saved.deviceID;
          // The name the file really gets, which may differ from the one the phone sent. The
          // journal entry also keeps the phone's name, as resend candidates are looked up by it.
          record.filename = placed.path.filename().string();
          record.finalPath = ReceivedHistoryPath::persistedFile(placed.path);
          record.receivedAt = Date::now();
          record.usedFallback = saved.usedFallback;
          record.fileSize = header.byteCount;
          record.kind = header.kind;
          record.livePhotoPairID = header.livePhotoPairID;
          if (auto appended = journal->append({record, header.filename, placed.device, placed.inode});
              !appended) {
            transferLog().error("RECV history journal write failed",
                                {logPublic("error", toString(appended.error()))});
            // The error goes back into sync, so a file whose record could not be written is not
            // passed off as journaled.
            return appended;
          }
          // Set only after the append has worked: noteSavedFile takes a record here as one the
          // journal holds and has to be told about later.
          saved.record = std::move(record);
          return {};
        });
    if (auto* failure = std::get_if<IncomingFileWriter::Failure>(&result)) {
      return refusalOf(weakSelf, relay, std::move(failure->assetID), std::move(failure->reason));
    }
    auto& success = std::get<IncomingFileWriter::Success>(result);
    if (success.resendOf) {
      transferLog().notice("RECV resend of a file saved already",
                           {logPrivate("file", success.fileName.value_or(""))});
      // With the earlier record the history does not list the same file twice. If the journal no
      // longer has that entry, nothing is replaced here, and noteSavedFile makes a record if there
      // is none.
      if (auto earlier = journal->entry(*success.resendOf)) saved.record = earlier->record;
    }
    TransferAckPayload ack;
    ack.assetID = success.assetID;
    ack.savedPath = success.savedPath;
    // Taken from the choice made at the header, so the answer names the folder this file went to
    // even if a later header has changed the session's choice.
    ack.usedFallbackSaveDirectory = choice.usedFallback;
    ack.effectiveSaveDirectoryPath = choice.effectivePath;
    if (choice.usedFallback) ack.fallbackMessage = choice.fallbackMessage;
    saved.fileName = success.fileName;
    saved.subfolder = success.subfolder;
    saved.savedPath = success.savedPath;
    saved.fileSize = success.fileSize;
    saved.kind = success.kind;
    saved.livePhotoPairID = success.livePhotoPairID;
    saved.assetID = success.assetID;
    return [weakSelf, relay, order, ack = std::move(ack), saved = std::move(saved)]() mutable {
      // The phone is answered first; counting, history and status follow on the main queue and do
      // not delay the answer.
      sendJSON(*relay, MessageType::transferAck, ack);
      order->queue([&](std::uint64_t number) {
        weakAsync(DispatchQueue::main(), weakSelf,
                  [saved = std::move(saved), order, number](MacReceiverService& self) {
                    self.noteSavedFile(saved);
                    // A later file's task waits behind this one: it saves the history once for both.
                    if (order->isLatest(number)) self.settleNotedFilesSoon();
                  });
      });
    };
  });
}

void MacReceiverService::refuseFile(const std::shared_ptr<ClientSession>& session, std::string assetID,
                                    std::string reason) {
  session->answers->addReady(
      refusalOf(weak_from_this(), session->relay, std::move(assetID), std::move(reason)));
}

// Runs on the main queue for every acknowledged file, resends included, so receivedCount counts
// answers and not different files. First come the count, the status and the history, then the
// report to the camera session.
void MacReceiverService::noteSavedFile(const SavedFile& saved) {
  receivedCount.set(receivedCount.value() + 1);
  if (saved.fileName) {
    lastSavedName.set(saved.fileName);
    const auto event = IncomingFileWriterSanitize::eventSubfolder(saved.subfolder);
    const auto eventName = event.kind == IncomingFileWriterSanitize::EventSubfolder::Kind::folderName
                               ? std::optional(event.name)
                               : std::nullopt;
    auto line = TransferStatusLine::saved(applicationLocalize(), saved.peerName, eventName, *saved.fileName);
    setStatus(ReceiverStatusKind::transfer, std::move(line.text));
  }
  if (!saved.deviceID || !saved.savedPath || !saved.fileName) return;
  // The journal's record as it stands: a record made first would draw a random id only to drop it.
  std::optional<ReceivedTransferRecord> made;
  if (!saved.record) {
    ReceivedTransferRecord& record = made.emplace();
    record.deviceID = *saved.deviceID;
    record.filename = *saved.fileName;
    // An empty path is kept as it is and not converted.
    record.finalPath =
        saved.savedPath->empty() ? *saved.savedPath : ReceivedHistoryPath::persistedFile(*saved.savedPath);
    record.receivedAt = Date::now();
    record.usedFallback = saved.usedFallback;
    record.fileSize = saved.fileSize;
    record.kind = saved.kind;
    record.livePhotoPairID = saved.livePhotoPairID;
  }
  ReceivedTransferRecord record = made ? std::move(*made) : *saved.record;
  // A resend answered with the earlier file finds that file's record there already (put back from the
  // journal at start, or added when the answer was lost).
  const auto& listed = transferHistoryByDevice.value();
  const auto device = listed.find(record.deviceID);
  // Compared by record ID. For a resend already listed, nothing is inserted and no save is asked
  // for, but its ID is still noted for settling below.
  const bool held = device != listed.end() && std::any_of(device->second.begin(), device->second.end(),
                                                          [&](const auto& r) { return r.id == record.id; });
  // Kept apart because the record is moved into the history below, while its ID is needed after
  // that.
  const UUID id = record.id;
  if (!held) {
    // In place: a copy of every device's hundred records for each file was much of the note's work.
    transferHistoryByDevice.updateInPlace([&](ReceivedTransferHistory& history) {
      ReceivedTransferHistoryStore::insert(std::move(record), history);
    });
    historyUnsaved_ = true;
  }
  // Settled once the defaults hold it: a record held already may be one whose save is still to come.
  if (saved.record) unsettledRecordIDs_.push_back(id);

  // Only photos and Live Photos count for the camera session; for other kinds the work ends here.
  if (saved.kind != MediaKind::photo && saved.kind != MediaKind::livePhoto) return;
  const auto session = camera_->session();
  if (!session) return;
  // Ending and completed are included, so photos that land after the phone has ended its session
  // still count for it.
  if (session->state != ShootingSessionState::active && session->state != ShootingSessionState::ending &&
      session->state != ShootingSessionState::completed) {
    return;
  }
  if (session->sourceDeviceID != *saved.deviceID) return;
  const std::string inbound = trimmingWhitespaceAndNewlines(saved.inboundDestinationID.value_or(""));
  const std::string current = trimmingWhitespaceAndNewlines(session->destinationID);
  // The destinations must agree only if both are known. A file for A is skipped when the session
  // writes to B, but counted when either side names none.
  if (!inbound.empty() && !current.empty() && inbound != current) return;
  camera_->recordDirectCommit(*saved.fileName, static_cast<std::int64_t>(saved.fileSize), *saved.savedPath,
                              saved.assetID);
}

void MacReceiverService::settleNotedFilesSoon() {
  // Never at once, even with no file coming in at this moment: one phone's files come one after the
  // other, with no file in between for a moment, and a save for each of them rewrote the whole history
  // on the main queue. The journal holds the noted records until the save.
  if (settleDeferred_) return;
  // The first file starts the delay and later ones do not extend it: five files within one delay
  // lead to a single save, and a steady stream is still saved at regular times.
  settleDeferred_ = true;
  DispatchQueue::main().asyncAfter(historySaveDelay, [weak = weak_from_this()] {
    auto self = weak.lock();
    // A lowered flag means the history was settled in the meantime, and there is nothing left to
    // do.
    if (self && self->settleDeferred_) self->settleNotedFiles();
  });
}

// The save comes before the journal is told. The other way round, a kill between the two steps
// could lose a record that neither of them holds any more.
void MacReceiverService::settleNotedFiles() {
  settleDeferred_ = false;
  if (historyUnsaved_) {
    historyStore_->save(transferHistoryByDevice.value());
    historyUnsaved_ = false;
  }
  if (unsettledRecordIDs_.empty()) return;
  for (const UUID& id : unsettledRecordIDs_) historyJournal_->noteRecorded(id);
  unsettledRecordIDs_.clear();
  // Comes last, when the journal knows which of its records the saved history now holds.
  compactHistoryJournalIfDue();
}

// Must run on the connection queue, as it reads the writer. Without force the writer decides by
// the interval whether there is anything to show, so not each chunk reaches the main queue.
void MacReceiverService::publishInboundProgress(const std::shared_ptr<ClientSession>& session, bool force) {
  const auto deviceID = session->deviceID();
  if (!deviceID || !session->writer) return;
  auto snapshot = session->writer->progressSnapshot(force, progressInterval);
  if (!snapshot) return;
  weakAsync(DispatchQueue::main(), weak_from_this(),
            [deviceID = *deviceID, snapshot = std::move(*snapshot)](MacReceiverService& self) {
              // One entry per device: if a phone sends over two connections, the latest snapshot
              // replaces the other's.
              self.inboundProgressByDevice.update([&](auto& map) { map[deviceID] = snapshot; });
            });
}

// Goes through the main queue like the updates, so it runs after a progress update posted before
// it and that update cannot bring the entry back.
void MacReceiverService::clearInboundProgress(const std::optional<std::string>& deviceID) {
  if (!deviceID || deviceID->empty()) return;
  weakAsync(DispatchQueue::main(), weak_from_this(), [deviceID = *deviceID](MacReceiverService& self) {
    if (!self.inboundProgressByDevice.value().contains(deviceID)) return;
    self.inboundProgressByDevice.update([&](auto& map) { map.erase(deviceID); });
  });
}

namespace {

// The file manager is a child process: never on the main queue.
ReceivedFileRevealer revealerFor(std::weak_ptr<MacReceiverService> weak) {
  // Made anew for each request. Its work runs on the reveal queue, so an alert has to hop to the
  // main queue before it is published.
  return ReceivedFileRevealer([weak](const ReceivedHistoryAlert& alert) {
    weakAsync(DispatchQueue::main(), weak,
              [alert](MacReceiverService& self) { self.historyAlert.set(alert); });
  });
}

// One serial queue for all requests: they run one after the other, in the order of the clicks, and
// a slow one delays only the next ones.
const DispatchQueue& revealQueue() {
  static const DispatchQueue queue = DispatchQueue::serial("app.kelmora.receiver.reveal");
  return queue;
}

}  // namespace

// The record is copied into the task, so the history may change before the task gets its turn.
void MacReceiverService::revealReceivedFile(const ReceivedTransferRecord& record) {
  revealQueue().async([weak = weak_from_this(), record] { revealerFor(weak).revealReceivedFile(record); });
}

void MacReceiverService::openReceivedFile(const ReceivedTransferRecord& record) {
  revealQueue().async([weak = weak_from_this(), record] { revealerFor(weak).openReceivedFile(record); });
}

void MacReceiverService::openHistoryDestination(const std::string& folderPath) {
  revealQueue().async(
      [weak = weak_from_this(), folderPath] { revealerFor(weak).openHistoryDestination(folderPath); });
}

// Gathers the records of all devices, sorts them newest first and then cuts. With three records of
// one phone, four of another and a limit of 5, the two oldest of the seven drop out; a shorter
// list comes back whole.
std::vector<ReceivedTransferRecord> MacReceiverService::allRecentTransfers(std::size_t limit) const {
  std::vector<ReceivedTransferRecord> all;
  for (const auto& [deviceID, records] : transferHistoryByDevice.value()) {
    all.insert(all.end(), records.begin(), records.end());
  }
  // Stable, so records with the same time keep the order they had in their device's list.
  std::stable_sort(all.begin(), all.end(),
                   [](const auto& a, const auto& b) { return a.receivedAt.secondsSince(b.receivedAt) > 0; });
  if (all.size() > limit) all.resize(limit);
  return all;
}

}  // namespace kelmora
