#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Mac/Receiver/ReceivedTransferRecord.hpp"

namespace kelmora {

class Defaults;

// Device identifier -> that device's received files, newest first.
using ReceivedTransferHistory = std::map<std::string, std::vector<ReceivedTransferRecord>>;

// The received history in user defaults: one data value under `key` holding the UTF-8 JSON object
// device identifier -> array of records, at most `maxRecordsPerDevice` each. A record that does not decode
// is skipped (the others load); a stored value that cannot be read at all is kept aside under
// "<key>.unreadable" (or "<key>.unreadable-2", ...) before the next save replaces it. Main queue.
class ReceivedTransferHistoryStore {
 public:
  static constexpr std::string_view standardKey = "receivedTransferHistory.v1";
  static constexpr std::size_t maxRecordsPerDevice = 100;

  explicit ReceivedTransferHistoryStore(std::shared_ptr<Defaults> defaults,
                                        std::string key = std::string(standardKey));

  const std::string& key() const { return key_; }

  // The stored history; empty when nothing is stored.
  ReceivedTransferHistory load();
  // Encodes and stores the whole history; an encoding failure leaves the stored value as it was.
  void save(const ReceivedTransferHistory& history);
  // Removes the stored value (clearing all pairings).
  void clear();

  // `history` with `record` at the front of its device's list, cut to maxRecordsPerDevice. Pure.
  static ReceivedTransferHistory inserting(ReceivedTransferRecord record, ReceivedTransferHistory history);
  // The same change made in `history` itself.
  static void insert(ReceivedTransferRecord record, ReceivedTransferHistory& history);
  // `history` with each of `records` whose id its device's list does not hold yet, every list it
  // changed ordered newest first by `receivedAt` (records of one time keep their order) and cut to
  // maxRecordsPerDevice: records found again after a kill take the place their time gives them. Pure.
  static ReceivedTransferHistory merging(const std::vector<ReceivedTransferRecord>& records,
                                         ReceivedTransferHistory history);

 private:
  std::shared_ptr<Defaults> defaults_;
  std::string key_;
  std::optional<std::vector<std::uint8_t>> unreadableValue_;  // kept aside before the next save

  // The text encodeJson gives `history`, made of the texts of records the last save wrote where a record
  // is the same: a save after a file differs from the last by one record, and encoding every record
  // again was most of the work of each file's note.
  std::optional<std::string> encode(const ReceivedTransferHistory& history);
  // Found by a hash of the id and kept in place across saves, marked with the save that last wrote it:
  // a save looks each record up once and moves nothing (an ordered map compared ids a dozen times per
  // record, and rebuilt itself, at every file of eight phones' hundreds of records).
  struct EncodedRecord {
    ReceivedTransferRecord record;
    std::string text;
    std::uint64_t save = 0;
  };
  std::unordered_map<UUID, EncodedRecord> written_;  // the records of the last save, by id
  std::uint64_t saves_ = 0;
  std::size_t lastLength_ = 0;
};

}  // namespace kelmora
