/*
 * Scrolls the strip to bring the selected photo into view, and glides smoothly to a given photo.
 * Showing the view or changing the selection posts a reveal to the main queue; reveal() lays out
 * the strip, tries the planned scroll of scrollToShow() and falls back to an anchor rule when no
 * scroll can be planned. The model's pending generation says whether a reveal is still owed, and
 * revealTicket_ lets a newer selection change cancel posted work. A glide runs in timed steps
 * under its own ticket, and a reveal of a selected photo stops it.
 */
#include "Mac/Filmstrip/Views/ShootingFilmstripView.hpp"

#include <QPointer>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Shared/Filmstrip/FilmstripEnsureVisiblePlanner.hpp"
#include "Shared/Filmstrip/FilmstripVisibleViewport.hpp"
#include "Shared/Workspace/ShootingOpenSelectionPolicy.hpp"

namespace kelmora {

namespace {

constexpr double kGlideSeconds = 0.2;
// Progress is measured by the clock, so this interval affects smoothness and not duration: 0.2 s
// gives about 12 steps.
constexpr auto kGlideFrame = std::chrono::milliseconds(16);

}  // namespace

// A request counts only while it belongs to the latest generation: pending 4 with the current
// generation at 5 is stale and gives false.
bool ShootingFilmstripView::revealPending(const ImageCaptureBackgroundShootingService& model) {
  const auto pending = model.selection().filmstripEnsureVisiblePendingGeneration();
  return pending && *pending == model.selection().filmstripEnsureVisibleGeneration();
}

// Also false when a newer request has replaced the one the caller remembered, so old work cannot
// answer for it.
bool ShootingFilmstripView::revealPendingFor(const ImageCaptureBackgroundShootingService& model,
                                             std::int64_t generation) {
  return revealPending(model) && model.selection().filmstripEnsureVisibleGeneration() == generation;
}

void ShootingFilmstripView::showEvent(QShowEvent* event) {
  QAbstractScrollArea::showEvent(event);
  const auto& model = *context_.workspace()->model();
  const auto pending = model.selection().filmstripEnsureVisiblePendingGeneration();
  const bool opening = ShootingOpenSelectionPolicy::requiresEnsureVisibleOnWorkspaceAppear &&
                       model.selection().filmstripSelectionOrigin() == FilmstripSelectionOrigin::shootingOpen;
  if ((!opening && !pending) || !model.selectedPhotoID.value()) return;
  const std::int64_t remembered = model.selection().filmstripEnsureVisibleGeneration();
  // QPointer becomes null when the view is destroyed, so the posted block can tell that its view
  // is gone.
  QPointer<ShootingFilmstripView> self(this);
  DispatchQueue::main().async([self, remembered] {
    if (!self) return;
    const auto& m = *self->context_.workspace()->model();
    // Empty once the request has been cleared. An empty optional is unequal to every number, so
    // the test below then returns unless the origin is still shootingOpen.
    const auto now = m.selection().filmstripEnsureVisiblePendingGeneration();
    // A newer selection that asked for nothing (a click) has taken over since.
    if (m.selection().filmstripSelectionOrigin() != FilmstripSelectionOrigin::shootingOpen &&
        now != remembered)
      return;
    self->reveal(FilmstripRevealReason::workspaceAppear);
  });
}

// Takes no ticket, so it neither cancels a posted selection reveal nor is cancelled by one. The
// selection is read when the block runs, not when it is posted.
void ShootingFilmstripView::revealOnNextTurn(FilmstripRevealReason reason) {
  QPointer<ShootingFilmstripView> self(this);
  DispatchQueue::main().async([self, reason] {
    if (self && self->context_.workspace()->model()->selectedPhotoID.value()) self->reveal(reason);
  });
}

void ShootingFilmstripView::revealAfterSelectionChange() {
  // Posted, so the layout of the new selection (an unfolded group, a new sort) is in place; a newer
  // selection change replaces this one.
  const std::uint64_t ticket = ++revealTicket_;
  QPointer<ShootingFilmstripView> self(this);
  DispatchQueue::main().async([self, ticket] {
    // With two quick changes holding tickets 7 and 8, the block for 7 finds 8 here and stops, so
    // only the last change scrolls.
    if (!self || ticket != self->revealTicket_) return;
    auto& model = *self->context_.workspace()->model();
    const auto selected = model.selectedPhotoID.value();
    if (!selected || !revealPending(model)) return;
    // Read before the reveal, so that a request made during or after it is not mistaken for this
    // one.
    const std::int64_t generation = model.selection().filmstripEnsureVisibleGeneration();
    const bool moved = self->reveal(FilmstripRevealReason::selectionChange);
    // reveal() clears the request after a planned scroll; it is still pending only if the fallback
    // chose to keep it.
    if (!revealPendingFor(model, generation)) return;
    // The reveal only jumped near the photo: correct it once the jump has been laid out.
    DispatchQueue::main().async([self, ticket, selected, generation, moved] {
      if (!self || ticket != self->revealTicket_) return;
      auto& m = *self->context_.workspace()->model();
      if (m.selectedPhotoID.value() != selected || !revealPendingFor(m, generation)) return;
      self->reveal(moved ? FilmstripRevealReason::rejoinAfterJump
                         : FilmstripRevealReason::selectionChangeLayoutRetry);
    });
  });
}

// Has three results: nullopt when there is no usable frame or viewport to plan with, false when
// the strip did not move noticeably, and true when it did. The sign of nav gives the direction of
// travel.
std::optional<bool> ShootingFilmstripView::scrollToShow(int index, long long nav) {
  const auto frame = engine_.cellFrame(index);
  const FilmstripRect viewport = contentViewport();
  if (!frame || viewport.width <= 1 || viewport.height <= 1 || frame->width <= 0.5 || frame->height <= 0.5) {
    return std::nullopt;
  }
  std::optional<FilmstripRect> neighbour;
  // The next cell in the direction of travel: from index 7, a positive nav looks at 8 and a
  // negative one at 6. With nav 0 no neighbour is planned for.
  if (nav != 0) neighbour = engine_.cellFrame(index + (nav > 0 ? 1 : -1));
  const bool vertical = engine_.vertical();
  const auto action = FilmstripEnsureVisiblePlanner::plan(
      FilmstripSelectionChrome::ensureVisibleFrame(*frame, true, devicePixelRatioF()), viewport, vertical,
      FilmstripEnsureVisiblePlanner::epsilon, nav, neighbour);
  const bool scrolls = action.kind == FilmstripEnsureVisibleAction::Kind::scroll &&
                       std::abs(action.delta) > FilmstripEnsureVisiblePlanner::epsilon;
  const double applied = scrolls ? applyContentDelta(action.delta) : 0;
  // Judged by the distance really travelled, so a scroll blocked at the end of the bar's range
  // reports false.
  return std::abs(applied) > FilmstripEnsureVisiblePlanner::epsilon;
}

// Returns the signed distance the bar moved, which may be less than asked: at 90 of a maximum of
// 100, a delta of 30 returns 10.
double ShootingFilmstripView::applyContentDelta(double delta) {
  if (std::abs(delta) <= 0.01) return 0;
  QScrollBar* bar = engine_.vertical() ? verticalScrollBar() : horizontalScrollBar();
  const int before = bar->value();
  // Whole points, rounded away from the photo's cut edge so it ends fully inside.
  const int target =
      before + static_cast<int>(delta > 0 ? std::ceil(delta - 1e-6) : std::floor(delta + 1e-6));
  // From 100, a delta of 10.2 aims at 111 and -10.2 at 89. The 1e-6 absorbs rounding noise, so
  // 10.0000001 still moves by 10 and not 11.
  bar->setValue(std::clamp(target, bar->minimum(), bar->maximum()));
  return bar->value() - before;
}

bool ShootingFilmstripView::reveal(FilmstripRevealReason reason) {
  // Must come first: the index and frames read below depend on the current layout.
  layoutEngine();
  auto& model = *context_.workspace()->model();
  const auto selected = model.selectedPhotoID.value();
  if (!selected) return false;
  // A reveal takes over from a glide still running.
  glide_.reset();
  const int index = photoIndex(*selected);
  const auto frame = engine_.cellFrame(index);
  const long long nav = model.selection().lastFilmstripNavDelta();
  const bool vertical = engine_.vertical();
  // The condition tests whether a scroll could be planned, not whether the strip moved. The
  // request is cleared in both cases, since a planned result of false needs no second attempt.
  if (const auto moved = scrollToShow(index, nav)) {
    if (*moved) model.selection().syncFilmstripViewportFromScrollOffset();
    model.selection().clearFilmstripEnsureVisiblePending();
    return *moved;
  }
  // No viewport to plan against (the strip has no size yet) or no laid-out cell: by index.
  const auto outcome =
      FilmstripRevealFallback::decide(reason, model.selection().filmstripMinimalScrollDecision(*selected),
                                      nav, model.selection().filmstripSelectionOrigin());
  if (!outcome.scrolls) {
    model.selection().clearFilmstripEnsureVisiblePending();
    return false;
  }
  if (frame) {
    const double length = viewportLength();
    // For a frame from 900 to 1000 in a viewport 400 long, the default target is 900, the end
    // anchor gives 600 and the centre anchor 750.
    double target = frame->start(vertical);
    if (outcome.anchor == FilmstripRevealFallback::Anchor::end) target = frame->end(vertical) - length;
    if (outcome.anchor == FilmstripRevealFallback::Anchor::centre) {
      target = (frame->start(vertical) + frame->end(vertical) - length) / 2;
    }
    // The target is an absolute position while applyContentDelta() takes a distance, hence the
    // subtraction; the clamping to the bar's range happens there.
    applyContentDelta(target - offset());
  }
  model.selection().syncFilmstripViewportFromScrollOffset();
  // A request left pending here is what makes revealAfterSelectionChange() post its correcting
  // second reveal.
  if (outcome.clearsPending) model.selection().clearFilmstripEnsureVisiblePending();
  return true;
}

std::optional<double> ShootingFilmstripView::glideTarget(const std::string& photoID) const {
  const auto frame = engine_.cellFrame(photoIndex(photoID));
  if (!frame) return std::nullopt;
  // The photo's far edge at the end of the viewport.
  const QScrollBar* bar = engine_.vertical() ? verticalScrollBar() : horizontalScrollBar();
  const double target = frame->end(engine_.vertical()) - viewportLength() + FilmstripLayoutEngine::spacing;
  // Near either end the wanted position can lie outside the bar's range. Clamping it lets
  // glideTo() see that no distance is left, and lets the glide finish on a reachable value.
  return std::clamp(target, static_cast<double>(bar->minimum()), static_cast<double>(bar->maximum()));
}

void ShootingFilmstripView::glideTo(const std::string& photoID) {
  const auto target = glideTarget(photoID);
  if (!target || std::abs(*target - offset()) < 1) return;
  // The new ticket makes a step still queued for an earlier glide stop at the check in
  // glideStep().
  glide_ = Glide{offset(), photoID, DispatchQueue::main().now(), ++glideTicket_};
  glideStep(glide_->ticket);
}

void ShootingFilmstripView::glideStep(std::uint64_t ticket) {
  if (!glide_ || glide_->ticket != ticket) return;
  const double elapsed = std::chrono::duration<double>(DispatchQueue::main().now() - glide_->start).count();
  const double t = std::clamp(elapsed / kGlideSeconds, 0.0, 1.0);
  // Fast at first, slow at the end: halfway through the time, t = 0.5 gives 1 - 0.125 = 0.875 of
  // the distance.
  const double eased = 1 - (1 - t) * (1 - t) * (1 - t);  // ease-out
  // Aimed afresh at every step: cells before the photo may change length while it glides.
  const auto target = glideTarget(glide_->photoID);
  if (!target) {
    glide_.reset();
    return;
  }
  QScrollBar* bar = engine_.vertical() ? verticalScrollBar() : horizontalScrollBar();
  // Copied out because the last step resets glide_ before the value is used.
  const double from = glide_->from;
  if (t >= 1) glide_.reset();
  bar->setValue(static_cast<int>(std::lround(from + (*target - from) * eased)));
  // Tested after setValue() because the last step has ended the glide, and a reaction to the
  // scrolling may have ended it too.
  if (!glide_) return;
  QPointer<ShootingFilmstripView> self(this);
  DispatchQueue::main().asyncAfter(kGlideFrame, [self, ticket] {
    if (self) self->glideStep(ticket);
  });
}

}  // namespace kelmora
