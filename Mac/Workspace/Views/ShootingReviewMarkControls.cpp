/*
 * Shows the pick and reject state of the photos an action would apply to, and sends presses on to
 * the workspace's marks. The action photos are resolved from the model's selection to filmstrip
 * items, and their flags are condensed to none, mixed or all, which sets the icon, colour, title
 * and checked state of the buttons. A press does not redraw from its own result: the marks are
 * applied, and a change in an observed model field brings the row back to refresh. The advance
 * checkbox writes to the model and is in turn set from it, with its signals blocked so that the
 * two do not chase each other.
 */
#include "Mac/Workspace/Views/ShootingReviewMarkControls.hpp"

#include <QBoxLayout>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QToolButton>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/ShootingReviewMarkGlyph.hpp"
#include "Mac/Foundation/Views/ShootingSelectionWorkflowObservation.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"
#include "Shared/Workspace/ShootingReviewKeys.hpp"

namespace kelmora {

namespace {

enum class Summary { none, mixed, all };

// Two picked photos out of three give mixed, three out of three give all. Zero is tested first
// because an empty list would otherwise satisfy marked == items.size() and read as all.
template <class Flag>
Summary summary(const std::vector<ShootingFilmstripItem>& items, Flag flag) {
  std::size_t marked = 0;
  for (const auto& item : items) {
    if (flag(item)) ++marked;
  }
  if (marked == 0) return Summary::none;
  return marked == items.size() ? Summary::all : Summary::mixed;
}

constexpr int kGlyph = 18;
constexpr int kFrame = 28;

QToolButton* reviewButton(QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setAutoRaise(true);
  // A checkable button flips its own checked state when clicked, before the handler runs. The
  // handlers therefore call refresh to put back the state the marks have.
  button->setCheckable(true);
  button->setFixedSize(kFrame, kFrame);
  button->setIconSize(QSize(kGlyph, kGlyph));
  return button;
}

// The pointer is borrowed from the workspace's shared pointer and is null without a workspace.
// Callers fetch it anew for each use rather than storing it.
ImageCaptureBackgroundShootingService* modelOf(ShootingLiveViewContext& context) {
  return context.workspace() ? context.workspace()->model().get() : nullptr;
}

}  // namespace

std::set<std::string> shootingActionIDs(const ImageCaptureBackgroundShootingService& model) {
  const auto& multi = model.selection().selectedPhotoIDs.value();
  // The multi-selection wins outright: a selected photo that is not part of it is not added.
  if (!multi.empty()) return multi;
  if (const auto& selected = model.selection().selectedPhotoID.value()) return {*selected};
  return {};
}

std::vector<ShootingFilmstripItem> shootingActionItems(const ImageCaptureBackgroundShootingService& model,
                                                       const std::set<std::string>& ids) {
  std::vector<ShootingFilmstripItem> items;
  if (ids.empty()) return items;
  // One photo is the usual action: one equality test per item of a 10,000-photo strip, where an
  // ordered-set lookup compared every ID twice.
  if (ids.size() == 1) {
    const std::string& only = *ids.begin();
    for (const auto& item : model.selection().filmstripItems.value()) {
      // The loop goes on after a match, so this path returns the same items as the set lookup
      // below would.
      if (item.id == only) items.push_back(item);
    }
    return items;
  }
  for (const auto& item : model.selection().filmstripItems.value()) {
    if (ids.contains(item.id)) items.push_back(item);
  }
  return items;
}

ShootingReviewMarkControls::ShootingReviewMarkControls(ShootingLiveViewContext& context,
                                                       ShootingTypedCharacter typedCharacter, QWidget* parent)
    : QWidget(parent), context_(context), typedCharacter_(std::move(typedCharacter)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  // The row may be narrower than one line needs: it stacks then (resizeEvent).
  row->setSizeConstraint(QLayout::SetNoConstraint);
  // Takes the member pointers by reference and fills them in, so the order of the two calls below
  // is also the order on screen.
  auto pair = [&](QToolButton*& button, ShootingKeyCap*& cap) {
    auto* group = new QHBoxLayout();
    group->setSpacing(1);
    button = reviewButton(this);
    cap = new ShootingKeyCap(QString(), this);
    group->addWidget(button);
    group->addWidget(cap);
    row->addLayout(group);
  };
  pair(pick_, pickCap_);
  pair(reject_, rejectCap_);
  advance_ = new QCheckBox(QString::fromStdString(L::text("shooting.review.advance")), this);
  QFont caption = advance_->font();
  // A 13 point font becomes 11.05, while 8 points would give 6.8 and is held at 7. The floor also
  // catches a font sized in pixels, for which Qt reports -1 points.
  caption.setPointSizeF(std::max(7.0, caption.pointSizeF() * 0.85));
  advance_->setFont(caption);
  row->addWidget(advance_);
  row->addStretch(1);

  // The action photos are read at the press, not when the row was last drawn.
  connect(pick_, &QToolButton::clicked, this, [this] {
    // Undoes the button's own flip first, so the display is right even if the press ends up
    // changing no mark.
    refresh();
    if (auto* model = modelOf(context_))
      context_.workspace()->topics().marks()->applyPick(shootingActionIDs(*model));
  });
  connect(reject_, &QToolButton::clicked, this, [this] {
    refresh();
    if (auto* model = modelOf(context_))
      context_.workspace()->topics().marks()->applyReject(shootingActionIDs(*model));
  });
  connect(advance_, &QCheckBox::toggled, this, [this](bool on) {
    if (auto* model = modelOf(context_)) model->setAdvanceAfterRating(on);
  });
  if (auto* model = modelOf(context_)) {
    // These four fields are the ones refresh reads from the model. A field it comes to depend on
    // must be added here, or the row will show old values. The subscriptions are made once, for
    // the model present at construction.
    modelChanges_ = observeShootingModelFields([this] { refresh(); }, model->selection().filmstripItems,
                                               model->selection().selectedPhotoIDs,
                                               model->selection().selectedPhotoID, model->advanceAfterRating);
  }
  refresh();
}

bool ShootingReviewMarkControls::isStacked() const {
  // The layout's direction is the one record of the stacked state, so there is no separate flag to
  // keep in step.
  return static_cast<QBoxLayout*>(layout())->direction() == QBoxLayout::TopToBottom;
}

void ShootingReviewMarkControls::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The row as one line needs both button groups, the checkbox and their spacing.
  auto* row = static_cast<QBoxLayout*>(layout());
  // The constants repeat the layout's spacings: 1 between a button and its cap, 6 between the
  // groups. If the buttons ask for 28, the caps for 16 and the checkbox for 120, this gives 2 * 29
  // + 32 + 6 = 96, and one line needs 96 + 6 + 120 = 222. A width of 221 stacks, 222 does not.
  const int buttons =
      2 * (pick_->sizeHint().width() + 1) + pickCap_->sizeHint().width() + rejectCap_->sizeHint().width() + 6;
  // The need is summed from the children's own hints and not taken from the layout, whose hint
  // changes once it is stacked. The same width thus gives the same answer in both directions.
  const bool stack = event->size().width() < buttons + 6 + advance_->sizeHint().width();
  const auto direction = stack ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
  if (row->direction() == direction) return;
  row->setDirection(direction);
  row->setSpacing(stack ? 4 : 6);
  // Stacked, the checkbox keeps to the left edge. The empty alignment removes that setting again
  // for the single line.
  row->setAlignment(advance_, stack ? Qt::AlignLeft : Qt::Alignment());
}

namespace {

// An empty list leaves both flags false and gives the plain reject title. One rejected and one
// unrejected photo give the mixed title, and rejected photos alone give unreject.
QString rejectTitleOf(const std::vector<ShootingFilmstripItem>& items) {
  bool anyTrue = false;
  bool anyFalse = false;
  for (const auto& item : items) (item.reject ? anyTrue : anyFalse) = true;
  if (anyTrue && anyFalse) return QString::fromStdString(L::text("shooting.workspace.mixed"));
  return QString::fromStdString(L::text(anyTrue ? "shooting.review.unreject" : "shooting.review.reject"));
}

}  // namespace

QString ShootingReviewMarkControls::rejectHelp() const {
  auto* model = modelOf(context_);
  return rejectTitleOf(model ? shootingActionItems(*model, shootingActionIDs(*model))
                             : std::vector<ShootingFilmstripItem>{});
}

void ShootingReviewMarkControls::refresh() {
  auto* model = modelOf(context_);
  const auto items =
      model ? shootingActionItems(*model, shootingActionIDs(*model)) : std::vector<ShootingFilmstripItem>{};
  const Summary picks = summary(items, [](const ShootingFilmstripItem& item) { return item.pick; });
  const Summary rejects = summary(items, [](const ShootingFilmstripItem& item) { return item.reject; });
  const auto labels = ShootingReviewKeyLabels::current(typedCharacter_);
  QColor secondary = palette().color(QPalette::WindowText);
  secondary.setAlphaF(0.55);

  const QColor yellow(0xE6, 0xB4, 0x00);
  // Mixed picks have a glyph of their own, the half star. Mixed rejects keep the outline and
  // differ from none by the red colour alone.
  pick_->setIcon(shootingReviewMarkIcon(picks == Summary::all     ? ShootingReviewMarkGlyph::starFill
                                        : picks == Summary::mixed ? ShootingReviewMarkGlyph::starLeadingHalf
                                                                  : ShootingReviewMarkGlyph::star,
                                        picks == Summary::none ? secondary : yellow, kGlyph));
  const std::string pickTitle =
      L::text(picks == Summary::all ? "shooting.review.unpick" : "shooting.review.pick");
  pick_->setToolTip(QString::fromStdString(ShootingReviewKeys::help(pickTitle, labels.pick)));
  pick_->setAccessibleName(QString::fromStdString(pickTitle));
  // setChecked does not emit clicked, the signal the handlers listen to, so drawing the state
  // never applies a mark. Connecting them to toggled would break that.
  pick_->setChecked(picks == Summary::all);
  pick_->setEnabled(!items.empty());

  const QColor red(0xE0, 0x30, 0x28);
  reject_->setIcon(shootingReviewMarkIcon(
      rejects == Summary::all ? ShootingReviewMarkGlyph::thumbsDownFill : ShootingReviewMarkGlyph::thumbsDown,
      rejects == Summary::none ? secondary : red, kGlyph));
  // The items already read: a second walk of a 10,000-photo strip for the title cost as much again.
  const std::string rejectTitle = rejectTitleOf(items).toStdString();
  reject_->setToolTip(QString::fromStdString(ShootingReviewKeys::help(rejectTitle, labels.reject)));
  reject_->setAccessibleName(QString::fromStdString(rejectTitle));
  reject_->setChecked(rejects == Summary::all);
  reject_->setEnabled(!items.empty());

  pickCap_->setLabel(QString::fromStdString(labels.pick));
  rejectCap_->setLabel(QString::fromStdString(labels.reject));
  // The checkbox reports through toggled, which setChecked does emit. Without the blocker, showing
  // the model's value would write it back to the model.
  const QSignalBlocker blocker(advance_);
  advance_->setChecked(model && model->advanceAfterRating.value());
}

QWidget* makeShootingReviewMarkControls(ShootingLiveViewContext& context, QWidget* parent,
                                        ShootingTypedCharacter typedCharacter) {
  return new ShootingReviewMarkControls(context, std::move(typedCharacter), parent);
}

}  // namespace kelmora
