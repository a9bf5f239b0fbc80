#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Mac/Filmstrip/ShootingFilmstripItem.hpp"
#include "Platform/Observation/Published.hpp"
#include "Shared/Attributes/LiveShootingAttributeRecords.hpp"
#include "Shared/Filmstrip/FilmstripAttributeGrouping.hpp"
#include "Shared/Filmstrip/ShootingFilmstripSort.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/SaveToFolder/ShootingSessionProtocol.hpp"

namespace kelmora {

struct ShootingWorkspaceModelValues;
class LiveShootingStore;
class ShootingWorkspaceFilters;
class ShootingWorkspaceHistory;
class ShootingWorkspaceSelection;

// The manual order of a library shooting's photos and the originals an export takes in that order. A
// drag in the filmstrip moves a block of visible photos; the stored photo order and the filmstrip's
// order are written together, one undo step restores both, and a drop that would leave its attribute
// group changes nothing.
//
// Threads: main queue only. Lifetime: a member of the model; the values in its View and its Host are
// the model's and outlive it.
class ShootingWorkspaceOrder {
 public:
  // Before-state of a manual reorder: the stored photo order and the filmstrip order.
  struct FilmstripOrderUndoState {
    std::vector<std::string> photos;
    std::vector<std::string> strip;
  };
  struct ExportSourceResource {
    std::string committedName;
    std::filesystem::path sourceURL;
  };
  struct ExportSourceItem {
    std::string photoID;
    std::optional<LiveShootingPhotoAttributeMap> attributeMap;
    std::vector<ExportSourceResource> resources;  // empty: a missing original
  };
  struct ExportSources {
    UUID sessionID;
    std::vector<LiveShootingAttribute> catalog;
    std::vector<ExportSourceItem> items;
  };

  // What the order asks of the model: its store, and one undo step for a reorder of `sessionID`.
  class Host {
   public:
    virtual ~Host() = default;
    virtual LiveShootingStore& store() const = 0;
    virtual void registerOrderUndo(FilmstripOrderUndoState before, const UUID& sessionID) = 0;
  };

  // The model's values the order reads; the items in their new order it hands to the selection, which
  // owns them.
  struct View {
    const ShootingWorkspaceHistory& history;
    const ShootingWorkspaceModelValues& model;
    const ShootingWorkspaceFilters& filters;
    ShootingWorkspaceSelection& selection;
    Host& host;
  };

  explicit ShootingWorkspaceOrder(View view) : view_(view) {}

  void reorderVisibleFilmstrip(const std::vector<std::string>& moving,
                               const std::optional<std::string>& before);
  void restoreFilmstripOrder(const FilmstripOrderUndoState& state, const UUID& sessionID);
  // The stored and the filmstrip order of `sessionID` as they are now, for the opposite undo step.
  FilmstripOrderUndoState orderUndoState(const UUID& sessionID) const;
  static bool dropStaysInOneGroup(const std::vector<std::string>& moved,
                                  const std::optional<std::string>& before,
                                  const FilmstripAttributeGroupingResult& grouping,
                                  const std::vector<std::string>& visible);
  std::vector<std::string> orderedSelectedPhotoIDsForExport(const std::set<std::string>& ids) const;
  std::optional<ExportSources> originalExportSources(const std::set<std::string>& ids) const;

 private:
  View view_;
};

}  // namespace kelmora
