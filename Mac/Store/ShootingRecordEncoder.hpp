#pragma once

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "Mac/Store/ShootingStorageEngine.hpp"
#include "Shared/Session/LiveShootingSession.hpp"

namespace kelmora {

// The container encoding of one shooting (the same bytes as ShootingStorageEngine::encode), made
// from the text it wrote last time: each photo and each entry of a per-photo map keeps its encoded
// text beside the value it came from, and only values that differ from theirs are encoded again, so a
// review mark in a shooting of 10,000 photos encodes one review, not 10,000 photos.
//
// Two steps, so the store's lock covers only the cheap one: `snapshot` (under the lock) compares the
// live record with the kept values and copies what changed and the small top-level fields; `encode`
// (outside the lock) encodes those copies and joins the kept texts into the file's text. A value that
// differs only in the sign of a zero compares equal and keeps its earlier text (both read back equal).
//
// Not thread-safe: one writer at a time uses an encoder (the store's writer); a snapshot is encoded by
// the encoder that made it, before the next snapshot is taken.
class ShootingRecordEncoder {
 public:
  class Snapshot;
  struct SnapshotDeleter {
    void operator()(Snapshot* snapshot) const;
  };
  using SnapshotPtr = std::unique_ptr<Snapshot, SnapshotDeleter>;

  ShootingRecordEncoder();
  ~ShootingRecordEncoder();
  ShootingRecordEncoder(const ShootingRecordEncoder&) = delete;
  ShootingRecordEncoder& operator=(const ShootingRecordEncoder&) = delete;

  // Under the caller's lock. `session` is only read (its large parts are moved aside and back while
  // the rest is copied, hence non-const). Throws only std::bad_alloc.
  //
  // `committedSince`, when given, names the photos appended to the end of the list since the last
  // snapshot, in their order, with nothing else changed but their own per-photo entries and the head:
  // then only those are compared and every other photo and entry keeps its text without a look, so a
  // commit into a shooting of 50,000 photos compares a handful. The caller vouches for the "nothing
  // else" (a change mark); what can be checked cheaply is, and anything that does not fit (the last
  // encode failed or none was made, the list's length or tail differs, a photo ID came twice in the
  // last write) compares everything. Under the lock a fitting snapshot costs the committed photos
  // only: the kept texts are put in order by `encode`.
  SnapshotPtr snapshot(LiveShootingSession& session,
                       const std::vector<std::string>* committedSince = nullptr) const;
  // A copy of `session` without its photos and per-photo maps, made without copying them: they step
  // aside while the rest is copied and come back even if the copy throws. `session` ends as it began.
  static LiveShootingSession headOf(LiveShootingSession& session);
  // The file's text; encodingFailed for a value JSON cannot carry (a non-finite number, text that is
  // not UTF-8), and then the kept texts stay as they were. Outside the lock. The text is made in
  // `buffer` (emptied first) when it has room, so a caller can hand in the memory of an earlier text.
  std::expected<std::string, ShootingWriteError> encode(SnapshotPtr snapshot, std::string buffer = {});

  // How many photos and map entries the last successful encode had to encode (the rest were kept).
  std::size_t lastEncodedCount() const { return lastEncodedCount_; }
  // Whether the last snapshot compared only the committed photos.
  bool lastSnapshotWasPartial() const { return lastSnapshotPartial_; }
  // The size of the last text it made (0 before the first).
  std::size_t lastTextSize() const { return lastTextSize_; }

  struct Caches;

 private:
  std::unique_ptr<Caches> caches_;
  std::size_t lastEncodedCount_ = 0;
  std::size_t lastTextSize_ = 0;
  mutable bool lastSnapshotPartial_ = false;
};

}  // namespace kelmora
