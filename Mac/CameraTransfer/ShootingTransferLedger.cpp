#include "Mac/CameraTransfer/ShootingTransferLedger.hpp"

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

}  // namespace

ShootingTransferLedger::ShootingTransferLedger(Options options) : options_(std::move(options)) {
  (void)FileSystem::createDirectories(options_.file.parent_path());
  load();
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
    storeUnlocked(std::move(row));
  }
  persistUnlocked(guard);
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
    } else if (!keepAside || keptAside) {
      if (auto written = FileSystem::writeAtomically(options_.file, *text); !written)
        ledgerLog().error("LEDGER write failed", {logPublic("error", toString(written.error()))});
    }
    guard.lock();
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
