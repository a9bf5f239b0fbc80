#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Mac/Receiver/ShootingSessionIndex.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingDeletionTombstone.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Undo/UndoManager.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora::test {

using Model = ImageCaptureBackgroundShootingService;

// The review-flag store's rules in memory: the first existing record among a photo's keys is changed
// and written under every key; pick and reject exclude each other; ratings are clamped.
struct FakeReviewFlags {
  std::map<std::string, ShootingReviewRecord> records;
  int writes = 0;

  template <class Change>
  void change(const std::vector<std::string>& keys, Change apply) {
    std::vector<std::string> kept;
    for (const auto& key : keys) {
      if (!key.empty()) kept.push_back(key);
    }
    if (kept.empty()) return;
    ShootingReviewRecord record;
    for (const auto& key : kept) {
      if (auto it = records.find(key); it != records.end()) {
        record = it->second;
        break;
      }
    }
    apply(record);
    record.rating = std::clamp<std::int64_t>(record.rating, 0, 5);
    for (const auto& key : kept) {
      auto bookmark = records.contains(key) ? records[key].movedBookmark : std::nullopt;
      records[key] = record;
      if (!record.movedBookmark) records[key].movedBookmark = bookmark;
    }
    ++writes;
  }

  // The records as the model reads and changes them.
  class Access : public ShootingReviewFlagsAccess {
   public:
    explicit Access(FakeReviewFlags& flags) : f(flags) {}
    ShootingReviewRecord record(const std::string& key) const override {
      auto it = f.records.find(key);
      return it == f.records.end() ? ShootingReviewRecord::blank() : it->second;
    }
    void setPick(const std::vector<std::string>& keys, bool v) const override {
      f.change(keys, [v](ShootingReviewRecord& r) {
        r.pick = v;
        if (v) r.reject = false;
      });
    }
    void setReject(const std::vector<std::string>& keys, bool v) const override {
      f.change(keys, [v](ShootingReviewRecord& r) {
        r.reject = v;
        if (v) r.pick = false;
      });
    }
    void setRating(const std::vector<std::string>& keys, std::int64_t v) const override {
      f.change(keys, [v](ShootingReviewRecord& r) { r.rating = v; });
    }
    void setColor(const std::vector<std::string>& keys, std::optional<ShootingColorTag> v) const override {
      f.change(keys, [v](ShootingReviewRecord& r) { r.colorTag = v; });
    }
    bool isUserDeleted(const std::string& key) const override {
      auto it = f.records.find(key);
      return it != f.records.end() && it->second.userDeleted;
    }

   private:
    FakeReviewFlags& f;
  };
  std::shared_ptr<const ShootingReviewFlagsAccess> access() { return std::make_shared<Access>(*this); }
};

// The transfer ledger's reads in memory, with the receipt handler the model installs.
struct FakeLedger {
  std::vector<ShootingTransferRecord> rows;
  ShootingTransferLedgerAccess::ReceiptHandler onReceipt;

  // The rows as the model reads them; the handler it installs is kept in `onReceipt`.
  class Access : public ShootingTransferLedgerAccess {
   public:
    explicit Access(FakeLedger& ledger) : l(ledger) {}
    std::vector<ShootingTransferRecord> records(const UUID& id) const override {
      std::vector<ShootingTransferRecord> out;
      for (const auto& row : l.rows) {
        if (row.sessionID == id) out.push_back(row);
      }
      return out;
    }
    std::optional<std::string> sourceIdentity(const std::string& path) const override {
      for (const auto& row : l.rows) {
        if (row.status == ShootingPhotoTransferState::received && row.destinationPath == path) {
          return row.sourcePhotoIdentity;
        }
      }
      return std::nullopt;
    }
    void setOnReceiptPersisted(ReceiptHandler h) const override { l.onReceipt = std::move(h); }

   private:
    FakeLedger& l;
  };
  std::shared_ptr<const ShootingTransferLedgerAccess> access() { return std::make_shared<Access>(*this); }
};

struct WorkspaceHarness;

// The model's parts as a WorkspaceHarness records them: the photos the viewer is asked to show, the
// selections it is asked to clear, the thumbnails requested. A test that counts more derives from it.
struct HarnessParts : Model::Parts {
  void pumpFitPrefetch() override {}
  void refreshDestinationLabel() override {}
  void releaseViewerResources(const std::string& /*reason*/) override {}
  void showViewerThumbnailOnly() override;
  void reprioritizeWhiteBalanceQueue(const std::vector<std::string>& /*onScreen*/,
                                     const std::vector<std::string>& /*ordered*/) override {}
  void resetThumbnails() override {}
  void resetViewerForShootingOpen() override {}
  void scheduleColdFilmstripThumbWarmup(int /*limit*/) override {}
  void scheduleCroppedFilmstripThumb(const std::string& /*photoID*/) override {}
  void scheduleFilmstripPixelMetaHydration(
      const std::vector<std::pair<std::string, std::filesystem::path>>& /*files*/) override {}
  void scheduleThumbReconcile(double /*delaySeconds*/) override {}
  std::optional<ShootingWhiteBalance> shootingPreviewBalanceFor(const std::string& /*id*/) override {
    return std::nullopt;
  }
  void stopExternalEdits() override {}
  std::optional<std::int64_t> thumbGeneration() override { return std::nullopt; }
  WorkspaceHarness& h;
  explicit HarnessParts(WorkspaceHarness& harness) : h(harness) {}
  void beginViewerSelection(const std::string& id, const std::string& path) override;
  void clearViewerSelection() override;
  void requestThumbnail(const std::string& id, const std::filesystem::path& original, bool urgent,
                        std::int64_t generation) override;
};

// A model over a library in a temporary XDG tree, with in-memory review flags and ledger and a real
// store, session index and tombstones. What the model asks of its components is recorded.
struct WorkspaceHarness {
  XdgSandbox sandbox;
  std::filesystem::path library = sandbox.dataHome() / "Library.kelmoralibrary";
  std::unique_ptr<ShootingDeletionTombstone> tombstone;
  std::unique_ptr<LiveShootingStore> store;
  std::shared_ptr<ShootingSessionIndex> index;
  std::shared_ptr<Defaults> defaults;
  FakeReviewFlags flags;
  FakeLedger ledger;
  std::shared_ptr<UndoManager> undo = std::make_shared<UndoManager>();
  std::shared_ptr<Model> model;
  // The model's topics' writes, as the workspace assembly holds them.
  ShootingWorkspaceTopics topics;
  std::vector<std::string> viewerShown;
  struct ThumbRequest {
    std::string id;
    bool urgent = false;
  };
  std::vector<ThumbRequest> thumbRequests;
  int viewerCleared = 0;
  int viewerThumbnailOnly = 0;

  explicit WorkspaceHarness(const std::vector<LiveShootingSession>& shootings = {}) {
    std::filesystem::create_directories(library);
    for (const auto& shooting : shootings) placeShooting(library, shooting);
    tombstone = std::make_unique<ShootingDeletionTombstone>(sandbox.dataHome() / "Kelmora");
    LiveShootingStore::Locations locations{library, std::nullopt};
    locations.tombstone = tombstone.get();
    store = std::make_unique<LiveShootingStore>(locations);
    index = ShootingSessionIndex::make({sandbox.dataHome() / "Kelmora", {}, {}});
    defaults = std::make_shared<Defaults>("app.kelmora", sandbox.configHome() / "defaults.json",
                                          Defaults::Options{std::nullopt});
    makeModel();
  }

  void makeModel() {
    Model::Environment env;
    env.store = store.get();
    env.defaults = defaults;
    env.reviewFlags = flags.access();
    env.ledger = ledger.access();
    env.sessionIndex = index.get();
    env.tombstone = tombstone.get();
    auto made = Model::makeWithTopics(std::move(env));
    model = std::move(made.model);
    topics = std::move(made.topics);
    model->setUndoManager(undo);
    model->setParts(std::make_shared<HarnessParts>(*this));
  }

  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const auto& item : model->selection().filmstripItems.value()) out.push_back(item.id);
    return out;
  }
  const ShootingFilmstripItem& item(const std::string& id) const {
    for (const auto& entry : model->selection().filmstripItems.value()) {
      if (entry.id == id) return entry;
    }
    throw std::runtime_error("no item " + id);
  }
};

inline void HarnessParts::beginViewerSelection(const std::string& id, const std::string&) {
  h.viewerShown.push_back(id);
}
inline void HarnessParts::showViewerThumbnailOnly() {
  ++h.viewerThumbnailOnly;
}

inline void HarnessParts::clearViewerSelection() {
  ++h.viewerCleared;
}
inline void HarnessParts::requestThumbnail(const std::string& id, const std::filesystem::path&, bool urgent,
                                           std::int64_t) {
  h.thumbRequests.push_back({id, urgent});
}

// A shooting whose photos p1...pN were received at increasing times, stored in that order.
inline LiveShootingSession shootingWithPhotos(int count, const std::string& name = "Wedding") {
  auto shooting = makeShooting(name, 1'000);
  for (int i = 1; i <= count; ++i) {
    LiveShootingPhoto photo;
    // Appended, not concatenated with "+": g++ 12 warns falsely (-Wrestrict) on the inlined form.
    const std::string number = std::to_string(i);
    photo.photoID.append("p").append(number);
    photo.sessionID = shooting.sessionID;
    photo.filename.append("IMG_").append(number).append(".jpg");
    photo.committedName = photo.filename;
    photo.receivedAt = Date::fromSecondsSince1970(2'000 + i);
    shooting.photos.push_back(photo);
  }
  return shooting;
}

// The original locator of a live history that names every photo's committed file under `folder`.
inline Model::OriginalLocator locatorIn(const std::filesystem::path& folder) {
  return [folder](const LiveShootingPhoto& photo) -> std::optional<std::filesystem::path> {
    return folder / photo.committedName;
  };
}

}  // namespace kelmora::test
