#pragma once
// The conversion batch behind the image-conversion section: the listed files and shooting photos, their
// status, and the state of the current or last run. Every member is used on the main queue; a run
// converts its jobs one at a time, in list order, on the controller's run queue, and waits on the main
// queue for each job to be prepared and recorded. Added files are listed and probed off the main queue.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Mac/Conversion/ImageConvertFinderReveal.hpp"
#include "Mac/Conversion/ImageConvertJobSource.hpp"
#include "Mac/Conversion/ImageConvertListThumbnails.hpp"
#include "Mac/Conversion/ImageConvertProbeLanes.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Observation/ObservableObject.hpp"
#include "Platform/Observation/Published.hpp"
#include "Shared/Conversion/ImageConvertFooterResult.hpp"
#include "Shared/Conversion/ImageConvertProgress.hpp"
#include "Shared/Conversion/ImageConvertSourceInfo.hpp"
#include "Shared/Foundation/CancelFlag.hpp"
#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// The cancellation flag of one run; read by the engine on the run's thread, set from the main thread.
using ImageConvertCancelBox = CancelFlag;

// Forwards the engine's phase reports (job generation, phase, attempt, most attempts) to a handler. The
// lock is held only while the handler is copied or replaced, never while it runs.
class ImageConvertPhaseSink {
 public:
  using Handler = std::function<void(std::uint64_t, ImageConvertExportPhase, std::optional<std::int64_t>,
                                     std::optional<std::int64_t>)>;
  void setHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
  }
  void emit(std::uint64_t generation, ImageConvertExportPhase phase, std::optional<std::int64_t> attempt,
            std::optional<std::int64_t> maximum) const {
    Handler copy;
    {
      std::lock_guard lock(mutex_);
      copy = handler_;
    }
    if (copy) copy(generation, phase, attempt, maximum);
  }

 private:
  mutable std::mutex mutex_;
  Handler handler_;
};

struct ImageConvertShootingListEntry {
  std::string photoID;
  std::optional<UUID> sessionID;
  std::string shootingTitle;
  std::filesystem::path url;
  ImageConvertSourceInfo info;
  ImageBitmapRef thumbnail;
};

class ImageConvertBatchController : public ObservableObject,
                                    public std::enable_shared_from_this<ImageConvertBatchController> {
 public:
  struct ListedOrigin {
    bool fromShooting = false;  // false: a local file
    std::optional<UUID> sessionID;
    std::string photoID;
    std::string shootingTitle;
    bool operator==(const ListedOrigin&) const = default;
  };

  struct ListedItem {
    std::string id;  // "file:<standardized path>" or "shooting:<SESSION UUID|none>:<photo ID>"
    std::filesystem::path url;
    ListedOrigin origin;
    ImageConvertSourceInfo info;
    ImageConvertItemStatus status = ImageConvertItemStatus::pending;
    std::optional<ImageConvertExportPhase> phase;
    std::optional<std::string> statusDetail;
    bool operator==(const ListedItem&) const = default;
  };

  // Made shared so that the run and the delayed thumbnail tries can hold it weakly. Added files are
  // probed on `probeLanes`, one per processor the process may use when not given.
  static std::shared_ptr<ImageConvertBatchController> create(
      std::shared_ptr<ImageConvertProbeLanes> probeLanes = nullptr);

  Published<std::vector<ListedItem>> items{*this};
  Published<ImageConvertProgress> progress{*this};
  Published<ImageBitmapRef> currentThumbnail{*this};
  Published<bool> isRunning{*this, false};
  Published<ImageConvertExportUIPhase> uiPhase{*this, ImageConvertExportUIPhase::settings};
  Published<std::optional<ImageConvertExportFinishKind>> finishKind{*this};
  Published<bool> offerClearCompletedRun{*this, false};
  Published<std::optional<std::string>> lastSummary{*this};
  Published<std::vector<std::filesystem::path>> completedOutputURLs{*this};
  Published<std::optional<std::filesystem::path>> destinationFolderURL{*this};
  Published<std::optional<ImageConvertFooterResult>> runResult{*this};
  Published<std::optional<std::string>> finderRevealMessage{*this};
  Published<std::optional<std::string>> importNotice{*this};
  // True from an addURLs call until its files are listed (and importNotice set).
  Published<bool> isAddingFiles{*this, false};
  // Rises whenever a list thumbnail arrives; rows repaint and ask listThumbnail again.
  Published<std::uint64_t> thumbnailRevision{*this, 0};

  // Thumbnails of shooting photos by photo ID; set by the shooting hand-off.
  std::function<ImageBitmapRef(const std::string&)> thumbnailProvider;
  std::shared_ptr<ImageConvertFinderRevealing> finderReveal = std::make_shared<ImageConvertFinderReveal>();

  bool containsShootingItems() const;
  // While a run is active, the file names of the listed items it has not converted yet (waiting, or being
  // converted now), in list order: what a quit leaves unconverted, as the list is not kept for the next
  // start. Empty outside a run.
  std::vector<std::string> unconvertedNames() const;

  // The list thumbnail of a listed item from the bounded cache. On a miss it is made again and
  // nothing is returned now: a shooting photo's from the workspace's small image (synchronously, no
  // file is read), else from the file off the main queue, after which thumbnailRevision rises. Never
  // reads a file on the calling thread.
  ImageBitmapRef listThumbnail(const std::string& itemID);
  // Holds a thumbnail made elsewhere (a shooting photo's) for a listed item.
  void storeListThumbnail(const std::string& itemID, ImageBitmapRef image);
  const ImageConvertListThumbnails& listThumbnails() const { return thumbnails_; }

  // Adds local files and the image files inside folders (recursively, hidden entries skipped, folder
  // entries themselves not counted); RAW and unsupported files are counted in importNotice. Returns at
  // once: the files are listed and probed on background threads and arrive in `items` through the main
  // queue (isAddingFiles says when), their list thumbnails after them.
  void addURLs(const std::vector<std::filesystem::path>& urls);
  // Adds shooting photos; returns the IDs actually added, in input order.
  std::vector<std::string> addShootingEntries(const std::vector<ImageConvertShootingListEntry>& entries);
  // Does nothing while a run is active.
  void remove(const std::set<std::string>& ids);
  void clearCompletedRunEntries();
  // Empties the list and resets the run state; during a run the interface phase stays `running`.
  void clearAll();

  // Starts a run over all listed local files, or sets importNotice when it cannot start.
  void startStandalone(const ImageConvertSettings& settings,
                       const std::optional<std::filesystem::path>& chosenFolder);
  std::optional<std::string> validateDestinationForConvert(
      const std::optional<std::filesystem::path>& chosenFolder) const;
  void resetItemStatusesForNewRun();
  // Starts converting `jobs` one after another off the main queue. Callers check isRunning first.
  void runBatch(std::vector<ImageConvertJobSource> jobs);
  std::optional<std::size_t> indexForJob(const ImageConvertJobSource& job) const;
  // Sets the run's cancel box and cancels its task; the run then ends as cancelled by itself.
  void cancelRun();

  // Shows the last run's outputs (or their folder) in the file manager, or sets finderRevealMessage.
  void revealCompletedOutputsInFinder();

  // The cancel box of the latest run.
  std::shared_ptr<ImageConvertCancelBox> cancelBox() const { return cancelBox_; }

 private:
  ImageConvertBatchController() = default;

  struct RunTask {
    std::atomic<bool> cancelled{false};
  };
  struct Tally {
    std::int64_t succeeded = 0;
    std::int64_t failed = 0;
    std::int64_t completed = 0;  // position of the last job recorded that was not cancelled
    std::vector<std::filesystem::path> outputs;
    std::optional<std::string> lastFailedName;
  };

  // The files an addURLs call found, before and after their headers are probed, in the order given;
  // made off the main queue.
  struct Candidates {
    std::vector<std::pair<std::string, std::filesystem::path>> files;  // (item ID, standardized path)
    std::int64_t rejectedRaw = 0;
    std::int64_t rejectedOther = 0;
  };
  struct FoundFile {
    std::string id;
    std::filesystem::path url;
    ImageConvertSourceInfo info;
  };
  struct FoundFiles {
    std::vector<FoundFile> files;
    std::int64_t rejectedRaw = 0;
    std::int64_t rejectedOther = 0;
  };
  static Candidates listCandidates(const std::vector<std::filesystem::path>& urls);
  static FoundFiles probedFiles(const Candidates& candidates,
                                std::vector<std::optional<ImageConvertSourceInfo>> infos);
  void listFoundFiles(const FoundFiles& found, bool asked, std::uint64_t generation);
  void scheduleFileThumbnails(std::vector<std::pair<std::string, std::filesystem::path>> files);
  void makeThumbnailFromFile(const std::string& itemID, const std::filesystem::path& url);

  std::uint64_t prepareJob(const ImageConvertJobSource& job, std::size_t index);
  void recordResult(const ImageConvertJobSource& job, const ImageConvertEngine::Result& result,
                    const Tally& tally);
  void finishRun(bool cancelled, std::size_t total, const Tally& tally);
  void applyThumbnail(const ImageConvertJobSource& job, std::uint64_t generation);
  void scheduleThumbnailRetry(const std::string& photoID, std::uint64_t generation);
  void scheduleListThumbnailRetries(const std::string& itemID, const std::string& photoID);
  void applyPhase(std::uint64_t runID, std::uint64_t generation, ImageConvertExportPhase phase,
                  std::optional<std::int64_t> attempt, std::optional<std::int64_t> maximum);

  std::shared_ptr<ImageConvertCancelBox> cancelBox_ = std::make_shared<ImageConvertCancelBox>();
  std::shared_ptr<RunTask> runningTask_;
  std::shared_ptr<ImageConvertPhaseSink> phaseSink_ = std::make_shared<ImageConvertPhaseSink>();
  std::set<std::string> completedRunItemIDs_;
  std::uint64_t imageGeneration_ = 0;
  // Counts runs; reports carry it so a late report of an earlier run never matches a job of this one.
  std::uint64_t runID_ = 0;
  std::uint64_t addGeneration_ = 0;  // counts addURLs calls; the latest one sets importNotice
  ImageConvertListThumbnails thumbnails_;
  std::shared_ptr<ImageConvertProbeLanes> probeLanes_;
  // Runs the jobs of every run of this controller, one item per run.
  DispatchQueue runQueue_ = DispatchQueue::serial("app.kelmora.conversion.run");
  std::set<std::string> thumbnailsInFlight_;  // item IDs whose file is being read for a thumbnail
  int pendingAdds_ = 0;
};

}  // namespace kelmora
