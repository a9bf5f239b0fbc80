#pragma once

#include <string_view>

#include "Shared/Filmstrip/FilmstripMinimalScrollPolicy.hpp"
#include "Shared/Filmstrip/FilmstripSelectionOrigin.hpp"

namespace kelmora {

// Why the filmstrip reveals the selected photo: the strip came on screen, its place or size changed, the
// sort changed, a new photo arrived while following the latest, or the selection changed (then its
// follow-up: after a jump near the photo, or once the layout caught up).
enum class FilmstripRevealReason {
  workspaceAppear,
  placementToken,
  filmstripSort,
  followLatest,
  selectionChange,
  selectionChangeLayoutRetry,
  rejoinAfterJump,
};

// "workspaceAppear", "placementToken", ... (for the log).
std::string_view rawValue(FilmstripRevealReason reason);

// The reveal by index, for when the photo's frame cannot be planned against the viewport (no usable
// viewport, or the cell is not laid out). Pure.
namespace FilmstripRevealFallback {

enum class Anchor { start, centre, end };

struct Outcome {
  bool scrolls = false;
  // Where the photo lands in the viewport when the strip scrolls.
  Anchor anchor = Anchor::centre;
  // Whether the model's pending reveal ends here; the selection change and its rejoin keep it so that
  // their follow-up still runs.
  bool clearsPending = true;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// A keyboard step anchors at the edge it moves toward; otherwise the index decision picks the edge (the
// centre when the photo is already in the index window). The strip scrolls for any decision other than
// none, always when it appears or its place changed, and always after a keyboard step.
Outcome decide(FilmstripRevealReason reason, FilmstripMinimalScrollPolicy::Decision decision,
               long long navigationDelta, FilmstripSelectionOrigin origin);

}  // namespace FilmstripRevealFallback

}  // namespace kelmora
