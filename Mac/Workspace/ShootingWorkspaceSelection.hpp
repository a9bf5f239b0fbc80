#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Mac/Filmstrip/ShootingFilmstripItem.hpp"
#include "Mac/Workspace/ShootingWorkspaceFilters.hpp"
#include "Platform/Observation/ObservableObject.hpp"
#include "Platform/Observation/Published.hpp"
#include "Platform/Observation/PublishedBy.hpp"
#include "Shared/Filmstrip/FilmstripMinimalScrollPolicy.hpp"
#include "Shared/Filmstrip/FilmstripSelectionOrigin.hpp"
#include "Shared/Filmstrip/ShootingFilmstripSelection.hpp"

namespace kelmora {

class Logger;
class ShootingWorkspaceIntake;
class ShootingWorkspaceParts;
struct ShootingWorkspaceComponents;

// The selected photos of the workspace and where the filmstrip stands: the primary photo the viewer
// shows (`selectedPhotoID`), the selected set and its anchor, the viewport over the visible strip, the
// origin of the last selection and the reveal it asked of the filmstrip. Every change of the primary
// photo goes through beginViewerSelection, which sets `selectedPhotoID` before the viewer starts.
//
// Owner: the selection holds and alone writes the published values below (the strip it selects in, the
// primary photo, the selected set and followLatest) and the anchor it keeps itself; the other topics,
// the model and the workspace's parts read them here by name and ask through the calls below.
//
// Threads: main queue only. Lifetime: a member of the model; what its View names is the model's and
// outlives it, and the model's parts are read through the pointer each time (they may be replaced).
class ShootingWorkspaceSelection {
 public:
  // What the selection reads. `observed` is the model, told of every change of the values below;
  // `parts` and `components` are the model's, as the owner sets them.
  struct View {
    ObservableObject& observed;
    const ShootingWorkspaceIntake& intake;
    const ShootingWorkspaceFilters& filters;
    const std::shared_ptr<ShootingWorkspaceParts>& parts;
    const ShootingWorkspaceComponents& components;
    const Logger& log;
    const Logger& icbgLog;
  };

  explicit ShootingWorkspaceSelection(View view) : view_(view) {}

 private:
  // Before the published values, which are made over it.
  View view_;

 public:
  // ---- Published state (main queue; written here alone) ----
  // The strip's files and its items in the stored order.
  PublishedBy<ShootingWorkspaceSelection, std::vector<std::filesystem::path>> filmstrip{view_.observed};
  PublishedBy<ShootingWorkspaceSelection, std::vector<ShootingFilmstripItem>> filmstripItems{view_.observed};
  // The primary photo, the one the viewer shows.
  PublishedBy<ShootingWorkspaceSelection, std::optional<std::string>> selectedPhotoID{view_.observed};
  PublishedBy<ShootingWorkspaceSelection, std::set<std::string>> selectedPhotoIDs{view_.observed};
  // Whether the selection follows newly received photos.
  PublishedBy<ShootingWorkspaceSelection, bool> followLatest{view_.observed, true};

  void selectOnlyPhoto(const std::string& id, FilmstripSelectionOrigin origin,
                       std::optional<bool> ensureVisible = std::nullopt);
  void togglePhotoSelection(const std::string& id, FilmstripSelectionOrigin origin);
  void selectPhotoRange(const std::string& id, bool adding, FilmstripSelectionOrigin origin);
  void prepareContextSelection(const std::string& id);
  void extendVisibleSelection(std::int64_t step);
  void selectAllVisiblePhotos();
  void clearPhotoSelection();
  void focusPrimary(const std::string& id);
  void applyFilmstripSelection(const ShootingFilmstripSelection& selection);
  void applyRemovalSelection(const std::vector<std::string>& previousVisible,
                             const std::set<std::string>& removed);
  // Keeps the selected photos still visible after the visible strip changed from `previousVisible`; a
  // hidden primary photo gives way to its successor there.
  void reconcileSelection(const std::vector<std::string>& previousVisible);
  // Makes the photo the only selection and the viewer's photo.
  void inspectFilmstrip(const std::string& id, const std::string& path, FilmstripSelectionOrigin origin);
  std::vector<ShootingFilmstripItem> selectionTargets(const std::set<std::string>& ids) const;
  // The same over a visible order already taken from the current filmstripItems.
  std::vector<ShootingFilmstripItem> selectionTargets(
      const std::set<std::string>& ids, const ShootingWorkspaceFilters::VisibleOrder& visible) const;
  void noteFilmstripViewportAroundSelection(std::int64_t visibleCount);
  void noteFilmstripViewport(std::int64_t firstIndex, std::int64_t visibleCount, bool fromScrollProbe);
  void syncFilmstripViewportFromScrollOffset();
  FilmstripMinimalScrollPolicy::Decision filmstripMinimalScrollDecision(const std::string& photoID) const;
  void selectRelative(std::int64_t step);
  // The on-screen IDs of `orderedIDs` go first in the white-balance thumbnail queue.
  void reprioritizeWhiteBalanceQueue(const std::vector<std::string>& orderedIDs);
  void resumeFollowLatest();
  // Sets selectedPhotoID and hands the photo to the viewer component.
  void beginViewerSelection(const std::string& id, const std::string& path);
  // Every selection a user or an opening makes starts here: it records the origin and asks the
  // filmstrip for a reveal when `ensureVisible`, withdrawing any reveal still pending.
  void selectionPrologue(FilmstripSelectionOrigin origin, bool ensureVisible);
  // A mark without advance hid the primary photo from the strip, which stood in `previousVisible`:
  // the next keyboard step moves on from that place.
  void noteHiddenMarkPlace(const std::string& id, const std::vector<std::string>& previousVisible);

  // ---- What the others ask of the owner ----
  // An arrival, an opening or a group move takes the selection: `id` becomes the only selected photo,
  // the anchor and the viewer's photo.
  void adoptPhoto(const std::string& id, const std::string& path);
  // The same for a listed photo, whose path the strip holds; nothing else when it is not listed.
  void adoptVisiblePhoto(const std::string& id);
  // Only `ids` stay selected; the primary photo and the anchor stay as they are.
  void keepSelected(std::set<std::string> ids);
  // The viewer shows `id` on its own step: it becomes the primary photo, the set and anchor stay.
  void notePrimaryShown(const std::string& id);
  // A shooting closes or opens: no photo is primary, none is selected, the anchor is forgotten; each
  // alone, as the opening needs. The viewer is not told.
  void dropPrimary();
  void dropSelected();
  void dropAnchor();
  void setFollowLatest(bool follow);
  // The strip's files and items: a new list (an opening, a reorder, an arrival), or the items' own
  // fields revised in place of a copy (`change(std::vector<ShootingFilmstripItem>&)`).
  void showFiles(std::vector<std::filesystem::path> files) { filmstrip = std::move(files); }
  void showItems(std::vector<ShootingFilmstripItem> items) { filmstripItems = std::move(items); }
  template <class F>
  void reviseFiles(F&& change) {
    filmstrip.update(std::forward<F>(change));
  }
  template <class F>
  void reviseItems(F&& change) {
    filmstripItems.update(std::forward<F>(change));
  }
  template <class F>
  void reviseItemsInPlace(F&& change) {
    filmstripItems.updateInPlace(std::forward<F>(change));
  }
  // Nothing is listed or selected any more: files, items, primary, selection and anchor, in that order.
  void emptyStrip();

  const std::optional<std::string>& selectionAnchorID() const { return selectionAnchorID_; }
  // Viewport over the visible filmstrip.
  std::int64_t viewportFirst() const { return viewportFirst_; }
  std::int64_t viewportCount() const { return viewportCount_; }
  bool filmstripScrollViewportTrusted() const { return filmstripScrollViewportTrusted_; }
  std::int64_t lastFilmstripNavDelta() const { return lastFilmstripNavDelta_; }
  FilmstripSelectionOrigin filmstripSelectionOrigin() const { return filmstripSelectionOrigin_; }
  std::int64_t filmstripEnsureVisibleGeneration() const { return filmstripEnsureVisibleGeneration_; }
  std::optional<std::int64_t> filmstripEnsureVisiblePendingGeneration() const {
    return filmstripEnsureVisiblePendingGeneration_;
  }
  // The filmstrip answered the reveal asked for by the current generation (it scrolled, or had nothing to
  // do); a reveal of an older generation is left to its own answer.
  void clearFilmstripEnsureVisiblePending() {
    if (filmstripEnsureVisiblePendingGeneration_ == filmstripEnsureVisibleGeneration_) {
      filmstripEnsureVisiblePendingGeneration_.reset();
    }
  }
  // A click in the filmstrip that changes no selection (it fills a compare pane): it still counts as the
  // user's click, and it withdraws any reveal still pending.
  void noteFilmstripClickWithoutSelection() {
    selectionPrologue(FilmstripSelectionOrigin::thumbnailClick, false);
  }

 private:
  // The window's writes by name (ShootingWorkspaceKeyPaths): the value's own assignment.
  friend class ShootingWorkspaceKeyPathWrite;
  template <class T>
  static void assignByName(PublishedBy<ShootingWorkspaceSelection, T>& value, T given) {
    value = std::move(given);
  }

  ShootingFilmstripSelection currentSelection() const;
  // The photo a keyboard step reaches from the place a mark hid the primary photo at; none when the
  // step starts from the primary's own place. Forgets the place either way.
  std::optional<ShootingFilmstripItem> stepFromHiddenMarkPlace(
      const ShootingWorkspaceFilters::VisibleOrder& layout, std::int64_t step);

  std::optional<std::string> selectionAnchorID_;
  std::int64_t viewportFirst_ = 0;
  std::int64_t viewportCount_ = 8;
  bool filmstripScrollViewportTrusted_ = false;
  std::int64_t lastFilmstripNavDelta_ = 0;
  // Where the primary photo stood when a mark without advance hid it from the strip: it stays selected
  // and shown, and the next keyboard step moves on from that place, so no photo next to it is skipped.
  struct HiddenMarkPlace {
    std::string id;
    std::vector<std::string> previousVisible;
  };
  std::optional<HiddenMarkPlace> hiddenMarkPlace_;
  FilmstripSelectionOrigin filmstripSelectionOrigin_ = FilmstripSelectionOrigin::programmatic;
  std::int64_t filmstripEnsureVisibleGeneration_ = 0;
  std::optional<std::int64_t> filmstripEnsureVisiblePendingGeneration_;
};

}  // namespace kelmora
