#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Mac/Store/ShootingIntake.hpp"
#include "Shared/Transfer/ShootingImportCancellation.hpp"

namespace kelmora {

// The one copy pipeline of file imports and photo transfers between shootings. Each item (the files of
// one photo: a Live Photo's still and video) is copied by the kernel, a chunk at a time and cancellable
// between chunks, into hidden ".importing-" files beside the target's originals; the copies gather in a
// batch, their data synced side by side, and the batch is committed in one go through the store's intake
// (commitOriginals: one folder sync and one write of shooting.json per batch). A batch closes at 1,024
// files, 512 MB or once its window has passed (set from the cost of the last commit); a cancel commits
// the copies already finished. What to copy, what to skip and what a photo's record says is the run's.
// Runs on the calling thread (never the main queue, where every copy fails) and blocks it.
class ShootingCopyBatch {
 public:
  enum class Phase { copying, cancelling };
  // One file of an item. An empty url: the source file is missing, and the item fails with "copy".
  struct Source {
    std::filesystem::path url;
    std::string name;  // shown in progress while it is copied
    // The copy must keep its size while it is read (and match `bytes` when known), else it fails "empty".
    bool keepsSize = false;
    std::optional<std::int64_t> bytes;
  };
  struct Item {
    std::string name;               // shown in progress
    std::vector<std::string> keys;  // a batch holds a key once: an item whose key it holds commits it first
    std::vector<Source> sources;    // in commit order (a still before its video)
  };
  using Answer = std::expected<ShootingIntake::CommitOutcome, StoreError>;

  // What the caller of a run decides and hears, item by item, on the run's thread. Items are named by
  // their index in the span handed to `copy`.
  class Run {
   public:
    virtual ~Run() = default;
    virtual void progress(Phase phase, const std::string& name, std::int64_t completed,
                          std::int64_t bytes) = 0;
    // True when the target holds the item already; the run then records it as skipped and it is not copied.
    virtual bool skips(std::size_t item) = 0;
    // The item failed before its commit ("copy" or "empty"); nothing of it stays.
    virtual void failed(std::size_t item, const char* reason) = 0;
    // The item's files are copied and it joins the batch.
    virtual void copied(std::size_t item) = 0;
    // The commit requests of a copied item, one per staged file, in the order of its sources.
    virtual std::vector<ShootingIntake::CommitRequest> requests(
        std::size_t item, std::span<const std::filesystem::path> staged) = 0;
    // The intake's answer for the item (a pair's is its video's once its still waited for it, else its
    // still's); its staged files are already removed. True when the photo was committed. `bytes`: what
    // was copied for it.
    virtual bool committed(std::size_t item, std::int64_t bytes, const Answer& answer) = 0;
    // Every item of one batch was answered.
    virtual void batchCommitted() = 0;
  };
  struct Outcome {
    bool cancelled = false;
    std::int64_t committedBytes = 0;  // the bytes of the items committed
  };

  // `originals`: the target's Originals folder (created when missing; leftovers of an earlier run are
  // removed; the run marker is made). `lastWrite`: what the target's last record write took, if known (the
  // first window).
  ShootingCopyBatch(ShootingIntake& intake, std::filesystem::path originals,
                    std::optional<std::chrono::steady_clock::duration> lastWrite,
                    const ShootingImportCancellation& cancellation, Run& run);
  ShootingCopyBatch(const ShootingCopyBatch&) = delete;
  ShootingCopyBatch& operator=(const ShootingCopyBatch&) = delete;
  ~ShootingCopyBatch();

  // Copies and commits the items in order, reporting progress from (copying, "", 0, 0) on; returns once
  // the last batch is committed. Call once.
  Outcome copy(std::span<const Item> items);

  // A staging copy's name (a hidden ".importing-" name): what a run stopped partway leaves, never an
  // original.
  static bool isStagingName(std::string_view name);
  // A hidden file in Originals while a run copies there (made before its first copy, removed once the run
  // is over): one that outlived its process says a listing of Originals may find that run's leftovers.
  static constexpr std::string_view kRunMarker = ".kelmora-importing";

 private:
  struct Copied;
  class Window;
  enum class CopyError { cancelled, empty, copy };
  // Copies the item's sources into staging files; the error of the first that failed.
  std::optional<CopyError> stage(std::size_t index, const Item& item, Copied& copied);
  // Syncs the copies of the batch not synced yet, side by side.
  void syncOpenCopies();
  // Syncs the batch's data, commits it in one go and reports each item; empties the batch.
  void commit();

  ShootingIntake& intake_;
  std::filesystem::path originals_;
  const ShootingImportCancellation& cancellation_;
  Run& run_;
  std::span<const Item> items_;
  std::unique_ptr<Window> window_;
  std::vector<Copied> batch_;
  std::vector<char> durable_;  // one flag per entry of the batch whose copies are synced: durable or not
  std::set<std::string> keys_;
  // Bytes copied in this run, committed or waiting in the batch, and the items reached: what progress
  // shows (it never goes back when a batch is committed).
  std::int64_t copiedBytes_ = 0;
  std::int64_t committedBytes_ = 0;
  std::int64_t reached_ = 0;
};

}  // namespace kelmora
