// Every file is first copied into a hidden ".importing-" file beside the originals and only then
// committed, so a run stopped partway leaves nothing that looks like an original; the intake gives each
// copy its committed name. Copies are synced side by side and committed by batch: one folder sync and
// one write of shooting.json per batch, not per file.
#include "Mac/Store/ShootingCopyBatch.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <string_view>
#include <thread>

#include "Mac/Store/ShootingIntakeJournal.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Shared/Transfer/ShootingImportCancellation.hpp"

namespace kelmora {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kStagingPrefix = ".importing-";
constexpr std::size_t kCopyChunk = 1 << 20;
// A batch closes at whichever comes first: this many photos, this many bytes, or this long since its first
// copy, so the filmstrip shows photos as they come and a cancel loses no finished copy. In a large
// shooting one write of its record costs more: the window then grows to this many times the last batch's
// commit, so that write stays a small part of the cost per file, up to the longest window. A run's first
// window starts from the shooting's last write in this run of the program, when there was one.
// A copy stays open until its data is synced; at kOpenCopies photos (a Live Photo is two files, so at most
// 256 descriptors, well within the soft limit of 1,024 most desktops give a program) the open copies are
// synced and closed and the batch goes on gathering, so the descriptors do not cut short the window.
constexpr std::size_t kBatchFiles = 1024;
constexpr std::size_t kOpenCopies = 128;
constexpr std::int64_t kBatchBytes = std::int64_t{512} << 20;
constexpr std::chrono::steady_clock::duration kBatchWindow = std::chrono::milliseconds(250);
constexpr std::chrono::steady_clock::duration kLongestBatchWindow = std::chrono::milliseconds(1000);
constexpr int kWindowPerCommit = 8;
// Threads that sync a batch's copies together.
constexpr std::size_t kSyncThreads = 8;

std::optional<std::int64_t> stagedSize(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<std::int64_t>(info.st_size);
}

// A fresh hidden name beside the originals for one copy.
fs::path stagingFile(const fs::path& originals) {
  return originals / (std::string(kStagingPrefix) + UUID::random().string());
}

// Leftovers of a run that did not finish; they are never originals.
void removeStagingLeftovers(const fs::path& originals) {
  std::error_code ec;
  std::vector<fs::path> leftovers;
  for (fs::directory_iterator it(originals, ec), end; !ec && it != end; it.increment(ec)) {
    if (ShootingCopyBatch::isStagingName(it->path().filename().string())) leftovers.push_back(it->path());
  }
  // Staging names are never listed as originals; one that stays is removed by the next batch into this
  // folder.
  for (const auto& path : leftovers) (void)FileSystem::remove(path);
}

}  // namespace

// When the open batch is committed: at kBatchFiles files, kBatchBytes bytes or once its window has passed
// since its first file; each commit sets the next window from its own cost. Before that, at kOpenCopies
// copies still open, their data is synced.
class ShootingCopyBatch::Window {
 public:
  enum class Step { gather, syncOpenCopies, commit };
  explicit Window(std::optional<std::chrono::steady_clock::duration> lastWrite) {
    if (lastWrite) committedIn(*lastWrite);
  }
  // Counts a file added to a batch that held `before` files, `open` of them not yet synced.
  Step add(std::size_t before, std::size_t open, std::int64_t bytes) {
    const auto now = std::chrono::steady_clock::now();
    if (before == 0) start_ = now;
    bytes_ += bytes;
    if (before + 1 >= kBatchFiles || bytes_ >= kBatchBytes || now - start_ >= window_) return Step::commit;
    return open + 1 >= kOpenCopies ? Step::syncOpenCopies : Step::gather;
  }
  void emptied() { bytes_ = 0; }
  void committedIn(std::chrono::steady_clock::duration took) {
    window_ = std::clamp(took * kWindowPerCommit, kBatchWindow, kLongestBatchWindow);
  }

 private:
  std::int64_t bytes_ = 0;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration window_ = kBatchWindow;
};

// One item copied and waiting for its batch: its staged files, still open for their data sync.
struct ShootingCopyBatch::Copied {
  std::size_t index = 0;
  std::vector<FileHandle> copies;  // open until their data is synced
  std::vector<fs::path> staged;
  std::int64_t bytes = 0;

  void removeStaged() const {
    // Staging names are never listed as originals; one that stays is removed by the next batch into this
    // folder.
    for (const auto& path : staged) (void)FileSystem::remove(path);
  }
};

bool ShootingCopyBatch::isStagingName(std::string_view name) {
  return name.starts_with(kStagingPrefix);
}

ShootingCopyBatch::ShootingCopyBatch(ShootingIntake& intake, fs::path originals,
                                     std::optional<std::chrono::steady_clock::duration> lastWrite,
                                     const ShootingImportCancellation& cancellation, Run& run)
    : intake_(intake),
      originals_(std::move(originals)),
      cancellation_(cancellation),
      run_(run),
      window_(std::make_unique<Window>(lastWrite)) {
  // A folder that cannot be made fails the batch's first copy, which reports it.
  (void)FileSystem::createDirectories(originals_);
  removeStagingLeftovers(originals_);
  // Made without a rename or sync: it only has to outlive a process that is killed, and a marker lost to
  // a power cut leaves the copies for the next import into the shooting, which removes them too.
  (void)FileSystem::createExclusive(originals_ / kRunMarker, 0600);
}

ShootingCopyBatch::~ShootingCopyBatch() {
  // Every copy is committed or removed by now.
  (void)FileSystem::remove(originals_ / kRunMarker);
}

ShootingCopyBatch::Outcome ShootingCopyBatch::copy(std::span<const Item> items) {
  Outcome outcome;
  items_ = items;
  run_.progress(Phase::copying, "", 0, 0);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto completed = static_cast<std::int64_t>(i) + 1;
    if (cancellation_.isCancelled()) {
      commit();
      run_.progress(Phase::cancelling, "", completed - 1, committedBytes_);
      outcome.cancelled = true;
      break;
    }
    const Item& item = items[i];
    reached_ = completed;
    // A key the batch holds is only known to be taken once the batch is committed (it may fail).
    if (std::ranges::any_of(item.keys, [&](const std::string& key) { return keys_.contains(key); })) commit();
    if (run_.skips(i)) {
      run_.progress(Phase::copying, item.name, completed, copiedBytes_);
      continue;
    }
    run_.progress(Phase::copying, item.name, completed, copiedBytes_);
    if (std::ranges::any_of(item.sources, [](const Source& source) { return source.url.empty(); })) {
      run_.failed(i, "copy");
      continue;
    }

    Copied copied;
    copied.index = i;
    if (auto failure = stage(i, item, copied)) {
      copied.copies.clear();
      copied.removeStaged();
      if (*failure == CopyError::cancelled) {
        commit();
        outcome.cancelled = true;
        break;
      }
      run_.failed(i, *failure == CopyError::empty ? "empty" : "copy");
      run_.progress(Phase::copying, item.name, completed, copiedBytes_);
      continue;
    }
    run_.copied(i);
    keys_.insert(item.keys.begin(), item.keys.end());
    copiedBytes_ += copied.bytes;
    const auto step = window_->add(batch_.size(), batch_.size() - durable_.size(), copied.bytes);
    batch_.push_back(std::move(copied));
    if (step == Window::Step::commit) {
      commit();
    } else if (step == Window::Step::syncOpenCopies) {
      syncOpenCopies();
    }
  }
  commit();
  outcome.committedBytes = committedBytes_;
  return outcome;
}

std::optional<ShootingCopyBatch::CopyError> ShootingCopyBatch::stage(std::size_t index, const Item& item,
                                                                     Copied& copied) {
  const auto completed = static_cast<std::int64_t>(index) + 1;
  for (const auto& source : item.sources) {
    copied.staged.push_back(stagingFile(originals_));
    // Nothing is synced here: the batch syncs the handles later, side by side.
    if (DispatchQueue::main().isCurrent()) return CopyError::copy;
    auto destination = FileSystem::createExclusive(copied.staged.back());
    if (!destination) return CopyError::copy;
    if (cancellation_.isCancelled()) return CopyError::cancelled;
    const int fd = ::open(source.url.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return CopyError::copy;
    FileHandle from(fd, source.url);
    auto done = FileSystem::copyContents(from, *destination, kCopyChunk, [&](std::uint64_t chunk) {
      copied.bytes += static_cast<std::int64_t>(chunk);
      run_.progress(cancellation_.isCancelled() ? Phase::cancelling : Phase::copying, source.name, completed,
                    copiedBytes_ + copied.bytes);
      return !cancellation_.isCancelled();
    });
    if (!done) return CopyError::copy;
    if (done->stopped) return CopyError::cancelled;
    if (done->bytes == 0) return CopyError::empty;
    // The page cache starts writing now, so the batch's syncs find most of the data already on its way.
    destination->startWriteback();
    const auto bytes = static_cast<std::int64_t>(done->bytes);
    copied.copies.push_back(std::move(*destination));
    // A file that changed size while it was read is not the photo its source holds.
    if (source.keepsSize &&
        (stagedSize(copied.staged.back()) != bytes || (source.bytes && *source.bytes != bytes)))
      return CopyError::empty;
  }
  return std::nullopt;
}

// The copies are synced side by side: the file system then takes many of them into one journal commit,
// where one sync after another waits for a commit each.
void ShootingCopyBatch::syncOpenCopies() {
  const std::size_t first = durable_.size();
  durable_.resize(batch_.size(), 1);
  std::atomic<std::size_t> next{first};
  std::vector<std::thread> syncers;
  const std::size_t count = std::min(kSyncThreads, batch_.size() - first);
  for (std::size_t t = 0; t < count; ++t) {
    syncers.emplace_back([&] {
      for (std::size_t i = next++; i < batch_.size(); i = next++) {
        for (auto& copy : batch_[i].copies) durable_[i] = copy.sync() && copy.close() && durable_[i];
      }
    });
  }
  for (auto& syncer : syncers) syncer.join();
  for (std::size_t i = first; i < batch_.size(); ++i) batch_[i].copies.clear();
}

void ShootingCopyBatch::commit() {
  if (batch_.empty()) return;
  // Every copy is on disk before anything names it; one that cannot be synced fails alone.
  syncOpenCopies();
  std::vector<Copied> synced;
  synced.reserve(batch_.size());
  for (std::size_t i = 0; i < batch_.size(); ++i) {
    if (!durable_[i]) {
      batch_[i].removeStaged();
      run_.failed(batch_[i].index, "copy");
      continue;
    }
    synced.push_back(std::move(batch_[i]));
  }
  batch_.clear();
  durable_.clear();
  keys_.clear();
  window_->emptied();

  std::vector<ShootingIntake::CommitRequest> requests;
  std::vector<std::size_t> firstRequest;
  for (const auto& copied : synced) {
    firstRequest.push_back(requests.size());
    auto own = run_.requests(copied.index, copied.staged);
    std::ranges::move(own, std::back_inserter(requests));
  }
  const auto committing = std::chrono::steady_clock::now();
  // Written before the first install: a stop between the installs and the record's write leaves the
  // files to the next start, which records them from it (ShootingIntake::adoptInterruptedBatch).
  const bool journaled = !requests.empty() && ShootingIntakeJournal::write(originals_, requests);
  const auto answers = intake_.commitOriginals(requests);
  if (journaled) ShootingIntakeJournal::remove(originals_);
  window_->committedIn(std::chrono::steady_clock::now() - committing);
  for (std::size_t g = 0; g < synced.size(); ++g) {
    const Copied& copied = synced[g];
    const bool pair = copied.staged.size() == 2;
    const Answer& still = answers[firstRequest[g]];
    const bool stillWaits = pair && still && still->kind == ShootingIntake::CommitOutcome::Kind::staged;
    // The intake never deletes its source; after a refusal the staged copies are still here.
    copied.removeStaged();
    if (!run_.committed(copied.index, copied.bytes, stillWaits ? answers[firstRequest[g] + 1] : still))
      continue;
    committedBytes_ += copied.bytes;
    run_.progress(Phase::copying, items_[copied.index].name, reached_, committedBytes_);
  }
  copiedBytes_ = committedBytes_;
  run_.batchCommitted();
}

}  // namespace kelmora
