#include "Mac/Workspace/ShootingWorkspaceReferences.hpp"

#include <string>
#include <utility>
#include <vector>

#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingSelectionRepair.hpp"
#include "Mac/Store/StandardizationReferenceLibrary.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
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

std::shared_ptr<ShootingWorkspaceReferences> ShootingWorkspaceReferences::make(
    LiveShootingStore& store, std::weak_ptr<ImageCaptureBackgroundShootingService> model) {
  return std::shared_ptr<ShootingWorkspaceReferences>(
      new ShootingWorkspaceReferences(store, std::move(model)));
}

ShootingWorkspaceReferences::ShootingWorkspaceReferences(
    LiveShootingStore& store, std::weak_ptr<ImageCaptureBackgroundShootingService> model)
    : store_(store),
      model_(std::move(model)),
      queue_(DispatchQueue::serial("app.kelmora.mac.workspace.references")) {}

ShootingWorkspaceReferences::~ShootingWorkspaceReferences() {
  // Requests still queued hold the store by reference: they end before it may go.
  if (!queue_.isCurrent()) queue_.sync([] {});
}

void ShootingWorkspaceReferences::save(StandardizationReference reference, Done done) {
  queue_.async([weak = weak_from_this(), &store = store_, reference = std::move(reference),
                done = std::move(done)]() mutable {
    const StandardizationReferenceLibrary library(store.root());
    // What the disk holds now, after every earlier request: what a failed record write puts back.
    const auto before = listed(library, reference.id);
    bool written = library.save(reference);
    if (!written) referenceLog().error("REFERENCE save failed", {logPublic("id", reference.id.string())});
    if (written && reference.sourceSessionID &&
        !store.selectionRepair().selectReference(*reference.sourceSessionID, reference.id)) {
      written = false;
      const bool restored =
          before ? library.save(*before) : FileSystem::removeTree(library.folder(reference.id)).has_value();
      referenceLog().error("REFERENCE shooting record failed",
                           {logPublic("id", reference.id.string()), logPublic("restored", restored)});
    }
    DispatchQueue::main().async([weak, written, done = std::move(done)] {
      if (const auto self = weak.lock()) self->ended(written, done);
    });
  });
}

void ShootingWorkspaceReferences::remove(UUID id, std::optional<UUID> sourceSessionID, Done done) {
  queue_.async(
      [weak = weak_from_this(), &store = store_, id, sourceSessionID, done = std::move(done)]() mutable {
        const bool removed = StandardizationReferenceLibrary(store.root()).moveToTrash(id);
        if (!removed) referenceLog().error("REFERENCE trash failed", {logPublic("id", id.string())});
        // A shooting no longer selects what is gone; a record that cannot be written now is repaired again
        // when the shooting is listed next.
        if (removed && sourceSessionID) store.selectionRepair().repairReferenceSelection(*sourceSessionID);
        DispatchQueue::main().async([weak, removed, done = std::move(done)] {
          if (const auto self = weak.lock()) self->ended(removed, done);
        });
      });
}

void ShootingWorkspaceReferences::ended(bool written, const Done& done) {
  if (const auto model = model_.lock()) model->history().reloadReferenceSelection(std::nullopt);
  if (done) done(written);
}

}  // namespace kelmora
