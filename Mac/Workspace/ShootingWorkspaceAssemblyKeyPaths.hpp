#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "Mac/CameraTransfer/ImageCaptureAvailability.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/Workspace/ShootingWorkspaceEdits.hpp"
#include "Mac/Workspace/ShootingWorkspaceKeyPathWrite.hpp"
#include "Mac/Workspace/ShootingWorkspaceRemoval.hpp"

namespace kelmora {

// One published value of the workspace, wherever it lives (the model, one of its topics or one of its
// components), reached by name: the window binds its controls through these, and code that picks a value
// at run time reads and writes through them. A write is the property's own assignment: the value goes
// through its Published (and through the model's setter where it has one, e.g. advanceAfterRating writes
// its user default, or through the viewer's part that owns a viewer value); the key path adds no check of
// its own. Observers of the model hear objectWillChange before the property's subscribers get the value;
// for a component's value the key path sends the model's objectWillChange first, so one subscription to
// the model covers every key path. Main queue.
template <class T>
struct ShootingWorkspaceKeyPath {
  std::string_view name;
  const Published<T>& (*published)(const ShootingWorkspaceAssembly&);
  void (*assign)(ShootingWorkspaceAssembly&, T);

  const T& read(const ShootingWorkspaceAssembly& workspace) const { return published(workspace).value(); }
  void write(ShootingWorkspaceAssembly& workspace, T value) const { assign(workspace, std::move(value)); }
  [[nodiscard]] Subscription subscribe(const ShootingWorkspaceAssembly& workspace,
                                       std::function<void(const T&)> callback,
                                       SubscribeOptions options = {}) const {
    return published(workspace).subscribe(std::move(callback), options);
  }
};

// The parts the key paths below are made of.
namespace ShootingWorkspaceKeyPathParts {

// The value as a Published, wherever it is held, and the type it holds.
template <class T>
const Published<T>& publishedOf(const Published<T>& value) {
  return value;
}
template <class Owner, class T>
const Published<T>& publishedOf(const PublishedBy<Owner, T>& value) {
  return value.published();
}
template <class Held>
using ValueOf = std::remove_cvref_t<decltype(std::declval<const Held&>().value())>;

// Each owner of the table below: the part that holds its values, and whether it is a component, whose
// write tells the model's observers first.
namespace Owners {
using W = ShootingWorkspaceAssembly;
struct model {
  static auto& holder(const W& w) { return *w.model(); }
  static constexpr bool component = false;
};
struct selection {
  static auto& holder(const W& w) { return *w.topics().selection(); }
  static constexpr bool component = false;
};
struct filters {
  static auto& holder(const W& w) { return *w.topics().filters(); }
  static constexpr bool component = false;
};
struct history {
  static auto& holder(const W& w) { return *w.topics().history(); }
  static constexpr bool component = false;
};
struct intake {
  static auto& holder(const W& w) { return *w.topics().intake(); }
  static constexpr bool component = false;
};
template <auto Component>
struct OfAComponent {
  static auto& holder(const W& w) { return *(w.*Component)(); }
  static constexpr bool component = true;
};
using edits = OfAComponent<&W::edits>;
using viewer = OfAComponent<&W::viewer>;
using removal = OfAComponent<&W::removal>;
}  // namespace Owners

}  // namespace ShootingWorkspaceKeyPathParts

// The workspace's values by name, each a ShootingWorkspaceKeyPath. Their writes are the key paths' own:
// the owners open their values' assignment to ShootingWorkspaceKeyPathWrite alone, and it lets only these
// key paths in, so no other code writes a value by name.
struct ShootingWorkspaceKeyPaths {
 private:
  using W = ShootingWorkspaceKeyPathParts::Owners::W;
  // A write by name is the value's own assignment: a value the model or a topic holds is assigned by its
  // owner (ShootingWorkspaceKeyPathWrite), a component's where the component hands it out writable (the
  // edits, the removal), and the viewer takes the write of each of its values itself.
  template <class Holder, class Owner, class T>
  static void assignByName(Holder&, PublishedBy<Owner, T>& value, std::type_identity_t<T> given) {
    ShootingWorkspaceKeyPathWrite::assign(value, std::move(given));
  }
  template <class Holder, class T>
  static void assignByName(Holder&, Published<T>& value, std::type_identity_t<T> given) {
    value = std::move(given);
  }
  template <class Holder, class T>
  requires requires(Holder& holder, const Published<T>& value, T given) {
    holder.assign(value, std::move(given));
  }
  static void assignByName(Holder& holder, const Published<T>& value, std::type_identity_t<T> given) {
    holder.assign(value, std::move(given));
  }

 public:
// Each name with its owner; the type is the value's own, so a row cannot outlive its value or disagree
// with its type.
#define KELMORA_WORKSPACE_KEY_PATHS(X)       \
  X(availability, model)                     \
  X(transferringCount, model)                \
  X(errorCount, model)                       \
  X(reviewFilter, filters)                   \
  X(selectionFilter, filters)                \
  X(liveSelections, filters)                 \
  X(liveSelectionCursors, filters)           \
  X(liveSelectionComparisons, filters)       \
  X(filmstripItems, selection)               \
  X(liveGroupBrowse, model)                  \
  X(filmstripSort, filters)                  \
  X(liveGroupBrowseEnabled, model)           \
  X(attributeBrowse, model)                  \
  X(liveAttributeCatalog, model)             \
  X(reviewingLiveSessionID, history)         \
  X(whiteBalanceRevision, edits)             \
  X(whiteBalanceProgress, edits)             \
  X(whiteBalanceProgressShown, edits)        \
  X(whiteBalanceProgressNotice, edits)       \
  X(rawPreviewNotice, viewer)                \
  X(suggestedFileNeutralTemperature, edits)  \
  X(shootingPreviewActive, edits)            \
  X(shootingPreviewBalance, edits)           \
  X(shootingPreviewCommitShowsBusy, edits)   \
  X(liveReviewTitle, history)                \
  X(selectedPhotoID, selection)              \
  X(selectedPhotoIDs, selection)             \
  X(latestReceivedPhotoID, intake)           \
  X(followLatest, selection)                 \
  X(destinationLabel, model)                 \
  X(largePreview, viewer)                    \
  X(inspectionPreview, viewer)               \
  X(viewerPreviewTier, viewer)               \
  X(loadingOriginalResolution, viewer)       \
  X(depthAvailability, edits)                \
  X(depthEdit, edits)                        \
  X(depthPreview, edits)                     \
  X(depthPreviewID, edits)                   \
  X(depthAperture, edits)                    \
  X(depthInteractionStatus, edits)           \
  X(photoCrops, history)                     \
  X(workspaceSuppressed, model)              \
  X(session, model)                          \
  X(lastExternalEditMessage, removal)        \
  X(sourceRelayConnected, model)             \
  X(developDisplayRevision, edits)           \
  X(depthBlurStrengthScale, edits)           \
  X(lightroomVersionPickCandidates, removal) \
  X(diagnosticFileCount, model)

#define KELMORA_WORKSPACE_KEY_PATH(name_, owner_)                                                        \
  static constexpr ShootingWorkspaceKeyPath<ShootingWorkspaceKeyPathParts::ValueOf<std::remove_cvref_t<  \
      decltype(ShootingWorkspaceKeyPathParts::Owners::owner_::holder(std::declval<const W&>()).name_)>>> \
      name_{#name_,                                                                                      \
            [](const W& w) -> const auto& {return ShootingWorkspaceKeyPathParts::publishedOf(            \
                               ShootingWorkspaceKeyPathParts::Owners::owner_::holder(w).name_);          \
  }                                                                                                      \
  , [](W& w, auto value) {                                                                               \
    using Owner = ShootingWorkspaceKeyPathParts::Owners::owner_;                                         \
    if constexpr (Owner::component) w.model()->objectWillChange().send();                                \
    auto& holder = Owner::holder(w);                                                                     \
    assignByName(holder, holder.name_, std::move(value));                                                \
  }                                                                                                      \
  }                                                                                                      \
  ;
  KELMORA_WORKSPACE_KEY_PATHS(KELMORA_WORKSPACE_KEY_PATH)
#undef KELMORA_WORKSPACE_KEY_PATH

  // The model keeps this one behind its setter, which also writes the user default.
  static constexpr ShootingWorkspaceKeyPath<bool> advanceAfterRating{
      "advanceAfterRating",
      [](const ShootingWorkspaceAssembly& w) -> const Published<bool>& {
        return w.model()->advanceAfterRating.published();
      },
      [](ShootingWorkspaceAssembly& w, bool value) { w.model()->setAdvanceAfterRating(value); }};

// Every name reachable, in the order above.
#define KELMORA_WORKSPACE_KEY_NAME(name_, owner_) std::string_view(#name_),
  static constexpr std::string_view names[] = {KELMORA_WORKSPACE_KEY_PATHS(KELMORA_WORKSPACE_KEY_NAME)
                                                   std::string_view("advanceAfterRating")};
#undef KELMORA_WORKSPACE_KEY_NAME
#undef KELMORA_WORKSPACE_KEY_PATHS
};

}  // namespace kelmora
