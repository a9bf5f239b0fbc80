#include "Mac/Workspace/ShootingWorkspaceReferences.hpp"

#include <string>
#include <utility>
#include <vector>

#include "Mac/Foundation/L.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingSelectionRepair.hpp"
#include "Mac/Store/StandardizationReferenceLibrary.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceHistory.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Log/Logger.hpp"
#include "Shared/Identity/AppBrand.hpp"

namespace kelmora {

namespace {

const Logger& referenceLog() {
  static const Logger* logger = new Logger(std::string(AppBrand::reverseDomainIdentifier), "References");
  return *logger;
}

std::optional<StandardizationReference> listed(const StandardizationReferenceLibrary& library,
                                               const UUID& id) {
  for (auto& reference : library.list())
    if (reference.id == id) return std::move(reference);
  return std::nullopt;
}

}  // namespace

struct ShootingWorkspaceReferences::Outcome {
  bool written = false;
  std::vector<StandardizationReference> catalog;
  std::optional<UUID> shown;
  std::optional<LiveShootingSession> selection;
};

std::shared_ptr<ShootingWorkspaceReferences> ShootingWorkspaceReferences::make(
    LiveShootingStore& store, std::weak_ptr<ImageCaptureBackgroundShootingService> model,
    ShootingWorkspaceTopics topics) {
  return std::shared_ptr<ShootingWorkspaceReferences>(
      new ShootingWorkspaceReferences(store, std::move(model), std::move(topics)));
}

ShootingWorkspaceReferences::ShootingWorkspaceReferences(
    LiveShootingStore& store, std::weak_ptr<ImageCaptureBackgroundShootingService> model,
    ShootingWorkspaceTopics topics)
    : store_(store),
      model_(std::move(model)),
      topics_(std::move(topics)),
      queue_(DispatchQueue::serial("app.kelmora.mac.workspace.references")) {}

ShootingWorkspaceReferences::~ShootingWorkspaceReferences() {
  // Requests still queued hold the store by reference: they end before it may go.
  if (!queue_.isCurrent()) queue_.sync([] {});
}

std::optional<UUID> ShootingWorkspaceReferences::shownSession() const {
  const auto model = model_.lock();
  return model ? model->history().reviewingLiveSessionID.value() : std::nullopt;
}

std::vector<StandardizationReference> ShootingWorkspaceReferences::referenceCatalog() const {
  const auto model = model_.lock();
  return model ? model->history().referenceCatalog.value() : std::vector<StandardizationReference>{};
}

Date ShootingWorkspaceReferences::now() const {
  return Date::now().wholeSeconds();
}

UndoManager* ShootingWorkspaceReferences::undoManager() const {
  const auto model = model_.lock();
  return model ? model->undoManager().get() : nullptr;
}

std::string ShootingWorkspaceReferences::undoName() const {
  return L::text("undo.reference");
}

void ShootingWorkspaceReferences::save(const StandardizationReference& reference, Done done) {
  queue_.async([weak = weak_from_this(), &store = store_, trashed = trashed_, shown = shownSession(),
                reference, done = std::move(done)]() mutable {
    const StandardizationReferenceLibrary library(store.root());
    const UUID id = reference.id;
    // What the disk holds now, after every earlier request: what a failed record write puts back.
    const auto before = listed(library, id);
    // A reference this owner trashed comes back from the Trash whole, rather than as a second copy.
    bool tookBack = false;
    if (const auto inTrash = trashed->find(id); !before && inTrash != trashed->end()) {
      tookBack = library.takeBackFromTrash(id, inTrash->second);
      trashed->erase(inTrash);
    }
    bool written = tookBack && listed(library, id) == reference;
    if (!written) written = library.save(reference);  // a new reference's failed save leaves no folder
    if (!written) referenceLog().error("REFERENCE save failed", {logPublic("id", id.string())});
    const bool referenceWritten = written;
    if (written && reference.sourceSessionID &&
        !store.selectionRepair().selectReference(*reference.sourceSessionID, id)) {
      written = false;
      referenceLog().error("REFERENCE shooting record failed", {logPublic("id", id.string())});
    }
    if (!written && (referenceWritten || tookBack)) {
      bool restored = false;
      if (before) {
        restored = library.save(*before);
      } else if (tookBack) {
        const auto again = library.moveToTrash(id);
        if (again) (*trashed)[id] = *again;
        restored = again.has_value();
      } else {
        restored = FileSystem::removeTree(library.folder(id)).has_value();
      }
      referenceLog().error("REFERENCE put back",
                           {logPublic("id", id.string()), logPublic("restored", restored)});
    }
    finish(weak, store, written, shown, reference.sourceSessionID, std::move(done));
  });
}

void ShootingWorkspaceReferences::remove(UUID id, std::optional<UUID> sourceSessionID, Done done) {
  queue_.async([weak = weak_from_this(), &store = store_, trashed = trashed_, shown = shownSession(), id,
                sourceSessionID, done = std::move(done)]() mutable {
    const auto inTrash = StandardizationReferenceLibrary(store.root()).moveToTrash(id);
    if (inTrash) (*trashed)[id] = *inTrash;
    if (!inTrash) referenceLog().error("REFERENCE trash failed", {logPublic("id", id.string())});
    finish(weak, store, inTrash.has_value(), shown, sourceSessionID, std::move(done));
  });
}

void ShootingWorkspaceReferences::remove(const StandardizationReference& reference, Done done) {
  remove(reference.id, reference.sourceSessionID, std::move(done));
}

void ShootingWorkspaceReferences::finish(const std::weak_ptr<ShootingWorkspaceReferences>& weak,
                                         LiveShootingStore& store, bool written, std::optional<UUID> shown,
                                         std::optional<UUID> touched, Done done) {
  // A shooting no longer selects what is gone: repaired here, so its record is written off the main
  // queue through the store's writer (which marks it unsaved when that fails, to be written again).
  Outcome outcome{.written = written, .shown = shown};
  // The touched shooting is not the one shown, so its repaired record is not needed here; a write of it
  // that fails is kept and marked unsaved by the store's writer, which the window tells and retries.
  if (touched && touched != shown) (void)store.selectionRepair().repairReferenceSelection(*touched);
  if (shown) outcome.selection = store.selectionRepair().repairReferenceSelection(*shown);
  outcome.catalog = StandardizationReferenceLibrary(store.root()).list();
  DispatchQueue::main().async([weak, outcome = std::move(outcome), done = std::move(done)]() mutable {
    if (const auto self = weak.lock()) self->ended(std::move(outcome), done);
  });
}

void ShootingWorkspaceReferences::ended(Outcome outcome, const Done& done) {
  if (const auto history = topics_.history()) {
    history->showReferenceSelection(std::move(outcome.catalog), outcome.shown, outcome.selection);
  }
  if (done) done(outcome.written);
}

}  // namespace kelmora
