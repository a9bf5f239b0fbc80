#include "Mac/CameraTransfer/ShootingTransferLedger.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <unordered_set>

#include "Mac/Library/KelmoraLibraryLocation.hpp"
#include "Mac/Versions/ShootingPhotoFlags.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Log/Logger.hpp"
#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {
namespace {

const Logger& ledgerLog() {
  static const Logger log("app.kelmora.mac", "TransferLedger");
  return log;
}

bool sameKey(const ShootingTransferRecord& row, const std::string& identity, const std::string& macID,
             const std::string& destinationID) {
  return row.sourcePhotoIdentity == identity && row.destinationMacID == macID &&
         row.destinationID == destinationID;
}

// A row's key as one string; each part leads with its length, so no two keys join into the same text.
std::string keyOf(const ShootingTransferRecord& row) {
  std::string key;
  for (const std::string* part : {&row.sourcePhotoIdentity, &row.destinationMacID, &row.destinationID}) {
    key += std::to_string(part->size());
    key += ':';
    key += *part;
  }
  return key;
}

// What a journal line names as the file it follows: a new write of the file is a new inode, and the
// time and size tell two files apart even when an inode number is used again.
std::string identityOf(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return "none";
  return std::to_string(info.st_ino) + ":" + std::to_string(info.st_mtim.tv_sec) + "." +
         std::to_string(info.st_mtim.tv_nsec) + ":" + std::to_string(info.st_size);
}

}  // namespace

ShootingTransferLedger::ShootingTransferLedger(Options options) : options_(std::move(options)) {
  // A folder that cannot be made fails the ledger's first write, which keeps the row in memory and marks the
  // write failed.
  (void)FileSystem::createDirectories(options_.file.parent_path());
  load();
  std::lock_guard guard(lock_);
  fileIdentity_ = identityOf(options_.file);
  replayClaimsUnlocked();
}

std::filesystem::path ShootingTransferLedger::claimsFile() const {
  std::filesystem::path file = options_.file;
  file += claimsSuffix;
  return file;
}

void ShootingTransferLedger::replayClaimsUnlocked() {
  auto text = FileSystem::readTextFile(claimsFile());
  if (!text) return;
  journalCreated_ = true;
  std::size_t replayed = 0;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.empty()) continue;
    // A line cut short by a crash, or one that follows an older file, is not a claim of this file.
    auto parsed = parseJsonText(std::string(line));
    if (!parsed || !parsed->is_object() || !parsed->contains("file") || !parsed->contains("row") ||
        (*parsed)["file"] != fileIdentity_)
      continue;
    auto row = decodeJsonValue<ShootingTransferRecord>((*parsed)["row"]);
    if (!row || row->status != ShootingPhotoTransferState::transferring) continue;
    auto held = std::find_if(records_.begin(), records_.end(), [&](const auto& r) {
      return sameKey(r, row->sourcePhotoIdentity, row->destinationMacID, row->destinationID);
    });
    if (held != records_.end() && held->status == ShootingPhotoTransferState::received) continue;
    storeUnlocked(std::move(*row));
    ++replayed;
  }
  if (replayed > 0)
    ledgerLog().info("LEDGER claims replayed", {logPublic("count", static_cast<std::int64_t>(replayed))});
}

bool ShootingTransferLedger::journalClaimUnlocked(const ShootingTransferRecord& row) {
  auto rowText = encodeJson(row);
  if (!rowText) return false;
  // Each line starts on a line of its own, so a line a crash cut short never swallows the next one.
  std::string line = "\n{\"file\":";
  line += nlohmann::json(fileIdentity_).dump();
  line += ",\"row\":";
  line += *rowText;
  line += "}\n";
  const std::filesystem::path journal = claimsFile();
  const int fd = ::open(journal.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  FileHandle file(fd, journal);
  if (!file.write(std::string_view(line)) || !file.sync() || !file.close()) return false;
  if (!journalCreated_) {
    if (!FileSystem::syncDirectory(journal.parent_path())) return false;
    journalCreated_ = true;
  }
  return true;
}

ShootingTransferLedger& ShootingTransferLedger::shared() {
  // Never destroyed: camera and network work may still record receipts while the process exits.
  static auto* ledger = new ShootingTransferLedger(
      Options{KelmoraLibraryLocation::applicationSupportDirectory() / fileName, {}, kMaxTransientRows});
  return *ledger;
}

void ShootingTransferLedger::load() {
  auto text = FileSystem::readTextFile(options_.file);
  if (!text) {
    if (text.error() != FileSystemError::notFound) {
      keepFileAside_ = true;
      ledgerLog().error("LEDGER unreadable; kept aside before the next write",
                        {logPublic("error", toString(text.error()))});
    }
    return;
  }
  auto parsed = parseJsonText(*text);
  if (!parsed || !parsed->is_array()) {
    keepFileAside_ = true;
    ledgerLog().error("LEDGER does not decode; kept aside before the next write");
    return;
  }
  std::size_t skipped = 0;
  std::lock_guard guard(lock_);
  std::unordered_set<std::string> keys;
  for (const auto& entry : *parsed) {
    auto row = decodeJsonValue<ShootingTransferRecord>(entry);
    // A row from a newer version (an unknown status, say) costs that row, never the receipts beside it.
    if (!row || !keys.insert(keyOf(*row)).second) {
      ++skipped;
      continue;
    }
    records_.push_back(std::move(*row));
    encoded_.emplace_back();
  }
  if (skipped > 0) {
    keepFileAside_ = true;
    ledgerLog().error("LEDGER rows skipped; kept aside before the next write",
                      {logPublic("count", static_cast<std::int64_t>(skipped))});
  }
  // A file written with a larger cap (or by hand) holds the cap from the start, not from the next claim.
  trimTransientClaimsUnlocked();
}

Subscription ShootingTransferLedger::onReceiptPersisted(
    std::function<void(const ShootingTransferRecord&)> observer) {
  return receipts_->subscribe(std::move(observer));
}

std::vector<ShootingTransferRecord> ShootingTransferLedger::records(const UUID& sessionID) const {
  std::lock_guard guard(lock_);
  std::vector<ShootingTransferRecord> out;
  for (const auto& row : records_) {
    if (row.sessionID == sessionID) out.push_back(row);
  }
  return out;
}

std::vector<ShootingTransferRecord> ShootingTransferLedger::allRecords() const {
  std::lock_guard guard(lock_);
  return records_;
}

std::optional<std::string> ShootingTransferLedger::sourceIdentity(std::string_view path) const {
  std::lock_guard guard(lock_);
  for (const auto& row : records_) {
    if (row.status == ShootingPhotoTransferState::received && row.destinationPath == path) {
      return row.sourcePhotoIdentity;
    }
  }
  return std::nullopt;
}

bool ShootingTransferLedger::isUserDeletedUnlocked(const std::string& identity) const {
  if (options_.isUserDeleted) return options_.isUserDeleted(identity);
  return ShootingPhotoFlags::shared().isUserDeleted(identity);
}

bool ShootingTransferLedger::alreadyReceived(const std::string& identity, const std::string& destinationMacID,
                                             const std::string& destinationID) const {
  std::lock_guard guard(lock_);
  if (isUserDeletedUnlocked(identity)) return true;
  return std::any_of(records_.begin(), records_.end(), [&](const auto& row) {
    return row.status == ShootingPhotoTransferState::received &&
           sameKey(row, identity, destinationMacID, destinationID);
  });
}

ShootingTransferLedger::ClaimResult ShootingTransferLedger::claim(const Claim& claim) {
  std::unique_lock guard(lock_);
  ClaimResult result = ClaimResult::granted();
  if (isUserDeletedUnlocked(claim.identity)) {
    result = ClaimResult::alreadyReceived();
  } else {
    auto it = std::find_if(records_.begin(), records_.end(), [&](const auto& row) {
      return sameKey(row, claim.identity, claim.destinationMacID, claim.destinationID);
    });
    if (it != records_.end()) {
      if (it->status == ShootingPhotoTransferState::received) {
        result = ClaimResult::alreadyReceived();
      } else if (it->status == ShootingPhotoTransferState::transferring && it->transport != claim.transport) {
        result =
            ClaimResult::denied(std::string(enumName(shootingTransportNames, it->transport).value_or("")));
      }
    }
  }
  if (result.kind == ClaimResult::Kind::granted) {
    ShootingTransferRecord row;
    row.sessionID = claim.sessionID;
    row.sourcePhotoIdentity = claim.identity;
    row.sourceFilename = claim.sourceFilename;
    row.sourceCreationDate = claim.sourceCreationDate;
    row.sourceFileSize = claim.sourceFileSize;
    row.destinationMacID = claim.destinationMacID;
    row.destinationID = claim.destinationID;
    row.status = ShootingPhotoTransferState::transferring;
    row.transport = claim.transport;
    storeUnlocked(row);
    // A write of the whole file takes the claim in: one a claim must not wait behind, and one that is
    // owed (a file to keep aside first, or rows whose last write failed).
    while (writing_) writeFinished_.wait(guard);
    if (keepFileAside_ || lastWriteFailed_ || !journalClaimUnlocked(row)) persistUnlocked(guard);
  } else if (keepFileAside_) {
    persistUnlocked(guard);
  }
  return result;
}

void ShootingTransferLedger::markReceived(const ShootingTransferRecord& record) {
  ShootingTransferRecord received = record;
  received.status = ShootingPhotoTransferState::received;
  {
    std::unique_lock guard(lock_);
    storeUnlocked(received);
    persistUnlocked(guard);
  }
  DispatchQueue::main().async(
      [receipts = receipts_, received = std::move(received)] { receipts->send(received); });
}

void ShootingTransferLedger::failClaim(const std::string& identity, const std::string& destinationMacID,
                                       const std::string& destinationID, const std::string& reason) {
  std::unique_lock guard(lock_);
  auto it = std::find_if(records_.begin(), records_.end(), [&](const auto& row) {
    return row.status == ShootingPhotoTransferState::transferring &&
           sameKey(row, identity, destinationMacID, destinationID);
  });
  if (it != records_.end()) {
    it->status = ShootingPhotoTransferState::failed;
    it->error = reason;
    encoded_[static_cast<std::size_t>(it - records_.begin())].clear();
  }
  persistUnlocked(guard);
}

void ShootingTransferLedger::storeUnlocked(ShootingTransferRecord record) {
  auto it = std::find_if(records_.begin(), records_.end(), [&](const auto& row) {
    return sameKey(row, record.sourcePhotoIdentity, record.destinationMacID, record.destinationID);
  });
  if (it != records_.end()) {
    *it = std::move(record);
    encoded_[static_cast<std::size_t>(it - records_.begin())].clear();
  } else {
    records_.push_back(std::move(record));
    encoded_.emplace_back();
  }
  trimTransientClaimsUnlocked();
}

void ShootingTransferLedger::trimTransientClaimsUnlocked() {
  const auto transient =
      static_cast<std::size_t>(std::count_if(records_.begin(), records_.end(), [](const auto& row) {
        return row.status != ShootingPhotoTransferState::received;
      }));
  if (transient <= options_.maxTransientRows) return;
  std::size_t toDrop = transient - options_.maxTransientRows;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < records_.size(); ++i) {
    if (toDrop > 0 && records_[i].status != ShootingPhotoTransferState::received) {
      --toDrop;
      continue;
    }
    if (kept != i) {
      records_[kept] = std::move(records_[i]);
      encoded_[kept] = std::move(encoded_[i]);
    }
    ++kept;
  }
  records_.resize(kept);
  encoded_.resize(kept);
}

std::optional<std::string> ShootingTransferLedger::encodedFileUnlocked() {
  std::size_t size = 2;
  for (std::size_t i = 0; i < records_.size(); ++i) {
    if (encoded_[i].empty()) {
      auto text = encodeJson(records_[i]);
      if (!text) return std::nullopt;
      encoded_[i] = std::move(*text);
    }
    size += encoded_[i].size() + 1;
  }
  std::string file;
  file.reserve(size);
  file += '[';
  for (std::size_t i = 0; i < encoded_.size(); ++i) {
    if (i > 0) file += ',';
    file += encoded_[i];
  }
  file += ']';
  return file;
}

void ShootingTransferLedger::persistUnlocked(std::unique_lock<std::mutex>& guard) {
  const std::uint64_t mine = ++changes_;
  while (persisted_ < mine) {
    if (writing_) {
      // The write in flight took a snapshot without this change; the next one takes it.
      writeFinished_.wait(guard);
      continue;
    }
    writing_ = true;
    const std::uint64_t covered = changes_;
    const bool keepAside = keepFileAside_;
    auto text = encodedFileUnlocked();
    guard.unlock();
    bool keptAside = false;
    if (keepAside) {
      auto kept = FileSystem::keepAside(options_.file);
      keptAside = kept || kept.error() == FileSystemError::notFound;
      if (!keptAside) {
        // Writing now would destroy the receipts we could not read.
        ledgerLog().error("LEDGER not written: unreadable file could not be kept aside",
                          {logPublic("error", toString(kept.error()))});
      }
    }
    if (!text) {
      ledgerLog().error("LEDGER not encoded");
    }
    bool written = false;
    std::string identity;
    if (text && (!keepAside || keptAside)) {
      if (auto done = FileSystem::writeAtomically(options_.file, *text); !done) {
        ledgerLog().error("LEDGER write failed", {logPublic("error", toString(done.error()))});
      } else {
        written = true;
        identity = identityOf(options_.file);
        // The file holds every claim of the journal now. Emptying it needs no sync: lines a crash
        // leaves behind follow the file before this write and are never replayed.
        if (journalCreated_) {
          const int fd = ::open(claimsFile().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
          if (fd >= 0) ::close(fd);
        }
      }
    }
    guard.lock();
    lastWriteFailed_ = !written;
    if (written) fileIdentity_ = std::move(identity);
    if (keptAside) keepFileAside_ = false;
    // A failed write still ends these changes' wait: the rows stay in memory and the next change
    // writes them all again.
    persisted_ = covered;
    writing_ = false;
    writeFinished_.notify_all();
  }
}

std::vector<ShootingTransferRecord> ShootingTransferLedger::reviewOrdered(
    const std::vector<ShootingTransferRecord>& rows) {
  std::vector<ShootingTransferRecord> out;
  for (const auto& row : rows) {
    if (row.status == ShootingPhotoTransferState::received && !row.destinationPath.empty())
      out.push_back(row);
  }
  auto effective = [](const ShootingTransferRecord& row) {
    return row.transferredAt.value_or(row.sourceCreationDate.value_or(Date::distantPast()));
  };
  std::stable_sort(out.begin(), out.end(),
                   [&](const auto& a, const auto& b) { return effective(a) < effective(b); });
  return out;
}

}  // namespace kelmora
