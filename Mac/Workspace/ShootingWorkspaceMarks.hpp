#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Mac/Filmstrip/ShootingFilmstripItem.hpp"
#include "Platform/Observation/Published.hpp"
#include "Shared/Foundation/Date.hpp"
#include "Shared/Versions/ShootingColorTag.hpp"

namespace kelmora {

struct ShootingWorkspaceModelValues;
class ShootingWorkspaceFilters;
class ShootingWorkspaceSelection;
class ShootingReviewFlagsAccess;

// The pick and reject marks the photographer sets from the keyboard: the marks go to the review-flag
// store under every alias key of the photo, the filmstrip items mirror them, each mark is one undo
// step, and the selection moves on afterwards by the advance-after-rating rule.
//
// Threads: main queue only. Lifetime: a member of the model; the values in its View and its Host are
// the model's and outlive it.
class ShootingWorkspaceMarks {
 public:
  // Before-state of one photo's review marks (undo of pick and reject).
  struct ReviewUndoState {
    std::string id;
    std::string path;
    bool pick = false;
    bool reject = false;
    std::int64_t rating = 0;
    std::optional<ShootingColorTag> color;
    friend bool operator==(const ReviewUndoState&, const ReviewUndoState&) = default;
  };

  // What the marks ask of the model's review records and its undo registration.
  class Host {
   public:
    virtual ~Host() = default;
    // The keys under which the photo's marks may be stored, in fixed priority.
    virtual std::vector<std::string> reviewAliases(const std::string& id, const std::string& path) const = 0;
    // The items of `ids` read their marks again; also stamps contentModifiedAt when given.
    virtual void refreshReviews(const std::set<std::string>& ids, std::optional<Date> contentModifiedAt) = 0;
    // One undo step under the localized `nameKey` that restores `before` and captures the states of
    // `ids` as its opposite step.
    virtual void registerReviewUndo(const std::string& nameKey, std::vector<ReviewUndoState> before,
                                    const std::set<std::string>& ids) = 0;
  };

  // The model's values the marks read. The items (their modification date) and the selection a
  // navigation after a mark settles are the selection's, which the marks ask.
  struct View {
    const ShootingWorkspaceModelValues& model;
    const ShootingReviewFlagsAccess& reviewFlags;
    const ShootingWorkspaceFilters& filters;
    ShootingWorkspaceSelection& selection;
    Host& host;
  };

  explicit ShootingWorkspaceMarks(View view) : view_(view) {}

  void applyPick(const std::set<std::string>& ids);
  void applyReject(const std::set<std::string>& ids);
  void noteContentModified(const std::set<std::string>& ids, Date at);
  std::vector<ReviewUndoState> reviewUndoStates(const std::set<std::string>& ids) const;
  void restoreReviewUndoStates(const std::vector<ReviewUndoState>& states);
  // The photo to select after acting on `acted`: first still-visible unacted photo after the range,
  // else before it, else the last acted photo still visible.
  static std::optional<std::string> selectionAfterRange(const std::vector<std::string>& previousVisible,
                                                        const std::set<std::string>& acted,
                                                        const std::set<std::string>& stillVisible);

 private:
  void applyMark(const std::set<std::string>& ids, bool reject);
  void finishReviewNavigation(const std::vector<std::string>& previousVisible,
                              const std::set<std::string>& acted, bool advance);

  View view_;
};

}  // namespace kelmora
