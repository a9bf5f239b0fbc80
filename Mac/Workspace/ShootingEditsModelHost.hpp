#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Mac/Filmstrip/ShootingFilmstripItem.hpp"
#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

class LiveShootingStore;
class UndoManager;

// What the workspace's edits component asks of the workspace model: its filmstrip, selection, store and
// undo manager, and the changes it makes to filmstrip items, each named after the model's field or
// member it stands for. Main queue.
class ShootingEditsModelHost {
 public:
  virtual ~ShootingEditsModelHost() = default;

  // Facts
  virtual const std::vector<ShootingFilmstripItem>& filmstripItems() = 0;
  virtual std::optional<std::string> selectedPhotoID() = 0;
  virtual std::optional<UUID> reviewingLiveSessionID() = 0;
  virtual LiveShootingStore* store() = 0;  // the store locks itself; it outlives the component
  virtual UndoManager* undoManager() = 0;
  // The visibleFilmstripLayout IDs inside FilmstripViewportWindow (viewportFirst, viewportCount).
  virtual std::vector<std::string> visibleWindowIDs() = 0;
  virtual std::vector<std::string> sortedFilmstripIDs() = 0;
  virtual bool photoFileExists(const std::string& photoID, const std::string& path) = 0;
  // Actions
  virtual void updateFilmstripItem(const std::string& photoID,
                                   const std::function<void(ShootingFilmstripItem&)>& change) = 0;
  virtual void noteContentModified(const std::set<std::string>& photoIDs, Date at) = 0;
};

}  // namespace kelmora
