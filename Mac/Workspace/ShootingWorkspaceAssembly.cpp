/*
 * Builds the workspace model and its components, ties them together and unties them on
 * destruction. The constructor turns the caller's flags and ledger into access adapters, makes the
 * model, fills the shared state the builders work from, and subscribes last. From then on the
 * handlers carry the data: session and review changes move the generation, crops travel both ways
 * between model and edits, and external file changes go to the edits. Handlers hold the state
 * strongly but lock the edits component at each call, so a late event finds nothing to act on.
 */
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"

#include <map>
#include <set>
#include <string>
#include <utility>

#include "Mac/Adobe/ShootingExternalEditMonitor.hpp"
#include "Mac/CameraTransfer/ShootingTransferLedger.hpp"
#include "Mac/CatalogEditor/LiveShootingStoreAttributeCatalog.hpp"
#include "Mac/Filmstrip/ShootingWorkspaceThumbnails.hpp"
#include "Mac/Versions/ShootingPhotoFlags.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssemblyState.hpp"
#include "Mac/Workspace/ShootingWorkspaceEdits.hpp"
#include "Mac/Workspace/ShootingWorkspaceReferences.hpp"
#include "Mac/Workspace/ShootingWorkspaceRemoval.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Observation/PublishedWrite.hpp"

namespace kelmora {

using Model = ImageCaptureBackgroundShootingService;
using State = ShootingWorkspaceAssemblyState;

namespace {

std::set<std::string> keySet(const std::vector<std::string>& keys) {
  return {keys.begin(), keys.end()};
}

// The store takes a photo's keys as a set; it applies the change to the first stored record among them
// and writes it under every key.
class PhotoFlagsAccess final : public ShootingReviewFlagsAccess {
 public:
  explicit PhotoFlagsAccess(ShootingPhotoFlags& flags) : flags_(flags) {}
  ShootingReviewRecord record(const std::string& key) const override { return flags_.record(key); }
  void setPick(const std::vector<std::string>& keys, bool v) const override {
    flags_.setPick(keySet(keys), v);
  }
  void setReject(const std::vector<std::string>& keys, bool v) const override {
    flags_.setReject(keySet(keys), v);
  }
  void setRating(const std::vector<std::string>& keys, std::int64_t v) const override {
    flags_.setRating(keySet(keys), v);
  }
  void setColor(const std::vector<std::string>& keys, std::optional<ShootingColorTag> v) const override {
    flags_.setColor(keySet(keys), v);
  }
  bool isUserDeleted(const std::string& key) const override { return flags_.isUserDeleted(key); }

 private:
  ShootingPhotoFlags& flags_;
};

// The ledger's receipt handler is kept as a subscription of the assembly's state, which goes with it.
class TransferLedgerAccess final : public ShootingTransferLedgerAccess {
 public:
  TransferLedgerAccess(ShootingTransferLedger& ledger, std::weak_ptr<State> state)
      : ledger_(ledger), state_(std::move(state)) {}
  std::vector<ShootingTransferRecord> records(const UUID& sessionID) const override {
    return ledger_.records(sessionID);
  }
  std::optional<std::string> sourceIdentity(const std::string& path) const override {
    return ledger_.sourceIdentity(path);
  }
  void setOnReceiptPersisted(ReceiptHandler handler) const override {
    // The state keeps the returned subscription in place of the one it held before. Once the state
    // is gone, the handler is dropped without being registered.
    if (auto state = state_.lock()) state->receipt = ledger_.onReceiptPersisted(std::move(handler));
  }

 private:
  ShootingTransferLedger& ledger_;
  std::weak_ptr<State> state_;
};

}  // namespace

ShootingWorkspaceAssembly::ShootingWorkspaceAssembly(Options options) : state_(std::make_shared<State>()) {
  // Has to come before the model is made: it puts the adapters into the environment, which is
  // moved into the model two steps later.
  connectStores(options);
  // Taken before the environment is moved away, because the removal component needs the defaults
  // further down.
  auto defaults = options.environment.defaults ? options.environment.defaults : Defaults::standard();
  auto made = Model::makeWithTopics(std::move(options.environment));
  model_ = std::move(made.model);
  topics_ = std::move(made.topics);
  // The builders below receive this state, so the model and its topics go in before the first of
  // them runs.
  state_->model = model_;
  state_->topics = topics_;
  state_->noteGeneration();
  thumbnails_ = makeAssemblyThumbnails(state_);
  viewer_ = makeAssemblyViewer(state_, std::move(options.memoryPressure));
  edits_ = makeAssemblyEdits(state_);
  makeExternalEdits();
  removal_ = makeAssemblyRemoval(state_, state_->store(), std::move(defaults));
  references_ = ShootingWorkspaceReferences::make(state_->store(), model_, topics_);
  attributeCatalog_ = std::make_unique<LiveShootingStoreAttributeCatalog>(state_->store());
  // Runs once the components exist, as does mirrorModel, which dereferences edits_ and viewer_ to
  // subscribe to them.
  connectAssemblyParts(state_);
  mirrorModel();
}

ShootingWorkspaceAssembly::~ShootingWorkspaceAssembly() {
  // The members are still alive while this body runs, so the handlers end before the components
  // they watch are destroyed.
  subscriptions_.clear();
  if (externalEdits_) {
    // The handler holds the state strongly, and a caller of externalEdits() may keep the monitor
    // longer than the assembly. Clearing it releases the state and keeps later changes from
    // reaching the edits.
    externalEdits_->onChange = nullptr;
    externalEdits_->stop();
  }
  // The ledger outlives the assembly and handlers elsewhere may still hold the state, so the
  // receipt subscription is ended here instead of waiting for the state to go.
  state_->receipt = Subscription();
}

void ShootingWorkspaceAssembly::connectStores(Options& options) {
  state_->givenStore = options.environment.store;
  state_->flags = options.flags;
  state_->ledger = options.ledger;
  state_->sessionIndex = options.environment.sessionIndex;
  state_->acquireDestination = std::move(options.acquireDestination);
  // Without flags, the environment keeps whatever reviewFlags the caller put there; the ledger
  // below is treated alike.
  if (ShootingPhotoFlags* flags = options.flags) {
    options.environment.reviewFlags = std::make_shared<PhotoFlagsAccess>(*flags);
  }
  if (ShootingTransferLedger* ledger = options.ledger) {
    options.environment.ledger =
        std::make_shared<TransferLedgerAccess>(*ledger, std::weak_ptr<State>(state_));
  }
}

void ShootingWorkspaceAssembly::makeExternalEdits() {
  const std::shared_ptr<State> s = state_;
  externalEdits_ = ShootingExternalEditMonitor::make();
  externalEdits_->onChange = [s](const ShootingExternalChange& change, Date eventAt) {
    if (auto e = s->edits.lock()) e->applyExternalEdit({change.photoID, change.path, eventAt});
  };
  s->externalEdits = externalEdits_;
}

void ShootingWorkspaceAssembly::mirrorModel() {
  const std::shared_ptr<State> s = state_;
  // Which shooting is shown moves the workspace generation; the viewer's loads read the copy.
  subscriptions_.push_back(
      model_->history().reviewingLiveSessionID.subscribe([s](const std::optional<UUID>& reviewing) {
        s->noteGeneration();
        // The exchange stores the new value and yields the old one, so edits are dismissed on the
        // step from a reviewed shooting to none. Going straight from one shooting to another does
        // not dismiss them here.
        const bool had = std::exchange(s->hadReview, reviewing.has_value());
        if (had && !reviewing) {
          if (auto e = s->edits.lock()) e->dismissShootingEdits();
        }
      }));
  subscriptions_.push_back(model_->session.subscribe([s](const std::optional<ShootingSessionWire>& session) {
    s->noteGeneration();
    // Background queues read this copy, hence the lock; it covers just the assignment, with the
    // generation already moved.
    std::lock_guard lock(s->shownSessionLock);
    s->shownSession = session;
  }));
  // The model reads a shooting's crops when it opens it; the edits component keeps them from then on,
  // and its changes are shown back on the model.
  subscriptions_.push_back(
      model_->history().photoCrops.subscribe([s](const std::map<std::string, PhotoCropGeometry>& crops) {
        auto e = s->edits.lock();
        auto m = s->model.lock();
        // The equality test ends the round trip: a crop changed in the edits component is shown on
        // the model, which brings the same map back here, and it is not adopted a second time.
        if (!e || !m || e->photoCrops.value() == crops) return;
        // The depth edits are read from the model at this moment and go along with the crops; a
        // change to them alone does not trigger this handler.
        e->adoptShootingEdits(crops, m->history().depthEdits());
      }));
  // The first call is skipped because the value held at this point is not an edit that the model
  // has to be shown.
  subscriptions_.push_back(edits_->photoCrops.subscribe(
      [s](const std::map<std::string, PhotoCropGeometry>& crops) {
        if (const auto history = s->topics.history()) history->adoptEditedCrops(crops);
      },
      {.skipFirst = true}));
  // The white-balance drain works from a copy of the selection and the large preview.
  subscriptions_.push_back(model_->selection().selectedPhotoID.subscribe(
      [s](const std::optional<std::string>&) {
        if (auto e = s->edits.lock()) e->noteViewerStateChanged();
      },
      {.skipFirst = true}));
  // Like the selection handler, this one passes no value on; it merely tells the edits component
  // that something it copies has changed.
  subscriptions_.push_back(viewer_->largePreview.subscribe(
      [s](const std::optional<ShootingDisplayImage>&) {
        if (auto e = s->edits.lock()) e->noteViewerStateChanged();
      },
      {.skipFirst = true}));
}

ShootingAttributeCatalogAccess& ShootingWorkspaceAssembly::attributeCatalog() const {
  // The header only forward-declares the concrete catalog, so the conversion to its interface has
  // to be compiled here, where the type is complete.
  return *attributeCatalog_;
}

std::expected<ShootingHeldDestination, std::string> ShootingWorkspaceAssembly::prepareDestination() const {
  return state_->prepareDestination();
}

void ShootingWorkspaceAssembly::setApplicationChooser(ApplicationChooser chooser) {
  // Kept in the shared state, so parts built by the constructor can reach a chooser set later. A
  // further call replaces it, and an empty function takes it away.
  state_->applicationChooser = std::move(chooser);
}

}  // namespace kelmora
