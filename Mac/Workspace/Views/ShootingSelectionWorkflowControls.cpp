/*
 * Builds the row for filtering and handing off the browsed photos, and keeps it in step with the
 * model. The constructor creates the widgets once; afterwards refresh alone decides which of them
 * show and how tall the scrolling middle part is. It runs when an observed model field changes and
 * when the section is expanded or collapsed, a state the row keeps itself. Filter changes travel
 * from the bar to the model and return through the observation. The export and convert buttons
 * pass the selected photo IDs to the actions supplied by the owner, and a button whose action is
 * empty stays hidden.
 */
#include "Mac/Workspace/Views/ShootingSelectionWorkflowControls.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/ShootingSelectionSwitch.hpp"
#include "Mac/Foundation/Views/ShootingSelectionWorkflowObservation.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/Workspace/Views/ShootingAttributeFilterBar.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"
#include "Shared/Workspace/ShootingLiveFilterMenuRules.hpp"

namespace kelmora {

namespace {

QString catalog(std::string_view key) {
  return QString::fromStdString(L::text(key));
}

// The section toggle's glyphs: the chevron of its state and a funnel of three shrinking lines in a
// circle.
QIcon sectionIcon(bool expanded, const QColor& color) {
  QIcon icon;
  // One pixmap for normal and one for double density: 30 by 16 and 60 by 32 pixels, both 30 by 16
  // in logical size.
  for (int scale : {1, 2}) {
    const int width = 30 * scale;
    const int height = 16 * scale;
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.6 * scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const double s = scale;
    // Three points make the chevron. Expanded, the middle one is lowest and it points down;
    // collapsed, the middle one is furthest right and it points right.
    QPolygonF chevron = expanded ? QPolygonF{{2 * s, 6 * s}, {5.5 * s, 9.5 * s}, {9 * s, 6 * s}}
                                 : QPolygonF{{4 * s, 4 * s}, {7.5 * s, 8 * s}, {4 * s, 12 * s}};
    painter.drawPolyline(chevron);
    painter.setPen(QPen(color, 1.2 * scale, Qt::SolidLine, Qt::RoundCap));
    painter.drawEllipse(QRectF(14 * s, 1 * s, 14 * s, 14 * s));
    // The three lines are 7, 4.4 and 2 long, all centred on x = 21, which is also the centre of
    // the circle (14 + 14 / 2).
    painter.drawLine(QPointF(17.5 * s, 5.5 * s), QPointF(24.5 * s, 5.5 * s));
    painter.drawLine(QPointF(18.8 * s, 8 * s), QPointF(23.2 * s, 8 * s));
    painter.drawLine(QPointF(20 * s, 10.5 * s), QPointF(22 * s, 10.5 * s));
    painter.end();
    // Set after painting because the coordinates above are already multiplied by the scale. With
    // the ratio set earlier, the painter would scale them a second time and draw beyond the
    // pixmap.
    pixmap.setDevicePixelRatio(scale);
    icon.addPixmap(pixmap);
  }
  return icon;
}

// Returns a shared pointer, so the model stays alive for as long as the caller is using it. It is
// null without a workspace.
std::shared_ptr<ImageCaptureBackgroundShootingService> modelOf(ShootingLiveViewContext& context) {
  return context.workspace() ? context.workspace()->model() : nullptr;
}

}  // namespace

ShootingSelectionWorkflowControls::ShootingSelectionWorkflowControls(ShootingLiveViewContext& context,
                                                                     ShootingSelectionWorkflowActions actions,
                                                                     QWidget* parent)
    : QWidget(parent), context_(context), actions_(std::move(actions)) {
  setAccessibleName(catalog("shooting.filter.section.title"));
  auto model = modelOf(context);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 5, 10, 5);
  row->setSpacing(8);

  toggle_ = new QToolButton(this);
  toggle_->setAutoRaise(true);
  toggle_->setIconSize(QSize(30, 16));
  toggle_->setAccessibleName(catalog("shooting.filter.section.title"));
  connect(toggle_, &QToolButton::clicked, this, [this] { setFilterSectionExpanded(!expanded_); });
  row->addWidget(toggle_);

  badge_ = new QLabel(this);
  badge_->setTextFormat(Qt::PlainText);
  badge_->setStyleSheet(
      "QLabel { background: rgba(10, 132, 255, 41); border-radius: 8px; padding: 2px 6px; font-weight: 600; "
      "}");
  QFont caption2 = badge_->font();
  // A 13 point font becomes 9.75, while 8 points would give 6 and is held at 6.5.
  caption2.setPointSizeF(std::max(6.5, caption2.pointSizeF() * 0.75));
  badge_->setFont(caption2);
  badge_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  row->addWidget(badge_);

  // The switch and the filter bar sit in a scroll area so that a wide bar does not force its width
  // on the whole row. Both scroll bars are off, and the vertical policy is fixed because refresh
  // sets the height itself.
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidgetResizable(true);
  scroll_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* content = new QWidget(scroll_);
  auto* inner = new QHBoxLayout(content);
  inner->setContentsMargins(0, 0, 0, 0);
  inner->setSpacing(6);
  switch_ = new ShootingSelectionSwitch(
      model, context.workspace() ? context.workspace()->topics() : ShootingWorkspaceTopics(), content);
  inner->addWidget(switch_);
  // The bar's callback holds the model weakly, so the widget does not prolong its life. A filter
  // change that arrives after the model is gone is dropped.
  std::weak_ptr<ImageCaptureBackgroundShootingService> weak = model;
  // The bar starts out empty. Its catalog and filter are filled in by refresh, once it is to be
  // shown.
  filterBar_ = new ShootingAttributeFilterBar(
      {}, {}, {},
      [weak](const LiveShootingAttributeBrowseFilter& filter) {
        if (auto target = weak.lock()) target->setAttributeBrowse(filter);
      },
      content);
  inner->addWidget(filterBar_);
  inner->addStretch(1);
  scroll_->setWidget(content);
  row->addWidget(scroll_, 1);
  row->addSpacing(4);
  // The viewer's mode chips: this row stands while a live group is browsed, and the viewer shows none
  // of its own then.
  if (ShootingViewerPart* viewer = context.viewer()) {
    // The chips are requested once, with this row as their parent, and the viewer may return none.
    // modeChips_ can therefore be null.
    modeChips_ = viewer->makeModeChips(this);
    if (modeChips_ != nullptr) row->addWidget(modeChips_);
  }

  divider_ = new QFrame(this);
  divider_->setFrameShape(QFrame::VLine);
  divider_->setFrameShadow(QFrame::Plain);
  divider_->setForegroundRole(QPalette::Mid);
  divider_->setFixedHeight(18);
  row->addWidget(divider_);
  // Builds one hand-off button. The pointer to member names the action, which is looked up in
  // actions_ at the press, so both buttons share one handler. The button is stored through the
  // reference because refresh needs it later.
  auto handOff =
      [this](QPushButton*& button, const char* key,
             std::function<void(const std::set<std::string>&)> ShootingSelectionWorkflowActions::*member) {
        button = new QPushButton(catalog(key), this);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        QFont small = button->font();
        small.setPointSizeF(std::max(7.0, small.pointSizeF() * 0.9));
        button->setFont(small);
        // The selection is read at the press, not when the row was last drawn.
        connect(button, &QPushButton::clicked, this, [this, member] {
          auto target = modelOf(context_);
          const auto& action = actions_.*member;
          // Both the model and the action are checked at the press. The action gets the IDs of the
          // multi-selection as they are at that moment.
          if (target && action) action(target->selection().selectedPhotoIDs.value());
        });
        return button;
      };
  row->addWidget(handOff(export_, "shooting.export.originals.action",
                         &ShootingSelectionWorkflowActions::beginOriginalExport));
  row->addWidget(handOff(convert_, "image_convert.shooting.action",
                         &ShootingSelectionWorkflowActions::beginConvertExport));

  if (model) {
    // Lists the four model fields that refresh reads. If it comes to read another, that field
    // belongs here as well, or its changes will not reach the row.
    modelChanges_ = observeShootingModelFields([this] { refresh(); }, model->attributeBrowse,
                                               model->filters().reviewFilter, model->liveAttributeCatalog,
                                               model->selection().selectedPhotoIDs);
  }
  refresh();
}

ShootingAttributeFilterBar* ShootingSelectionWorkflowControls::attributeFilterBar() const {
  // Callers get the bar only while it is on display in this row, so null covers a collapsed
  // section as well as an empty catalog. Whether the row's own window is visible plays no part.
  return filterBar_->isVisibleTo(this) ? filterBar_ : nullptr;
}

void ShootingSelectionWorkflowControls::setFilterSectionExpanded(bool expanded) {
  // Asking for the present state does nothing. A real change must call refresh itself, because the
  // expanded state is not a model field and no observation reports it.
  if (expanded == expanded_) return;
  expanded_ = expanded;
  refresh();
}

void ShootingSelectionWorkflowControls::refresh() {
  auto model = modelOf(context_);
  QColor secondary = palette().color(QPalette::WindowText);
  secondary.setAlphaF(0.6);
  toggle_->setIcon(sectionIcon(expanded_, secondary));
  toggle_->setToolTip(
      catalog(expanded_ ? "shooting.filter.section.collapse" : "shooting.filter.section.expand"));

  const std::int64_t active = model
                                  ? ShootingLiveFilterMenuRules::activeBrowseFilterCount(
                                        model->attributeBrowse.value(), model->filters().reviewFilter.value())
                                  : 0;
  // The badge stands in for the hidden filters: with two active ones it shows while the section is
  // collapsed and goes away on expanding. A count of 0 never shows.
  badge_->setVisible(!expanded_ && active >= 1);
  badge_->setText(QString::fromStdString(L::format("shooting.filter.section.activeCount", {active})));

  const auto catalogOfAttributes =
      model ? model->liveAttributeCatalog.value() : std::vector<LiveShootingAttribute>{};
  // An expanded section with no attributes has nothing to offer, so the bar stays hidden then too.
  // This also covers a missing model, which makes the use of model below valid.
  const bool showsBar = expanded_ && !catalogOfAttributes.empty();
  if (showsBar) {
    // A hidden bar is not updated. It may hold old contents, but those are replaced here before it
    // is shown again.
    filterBar_->setCatalog(catalogOfAttributes);
    filterBar_->setFilter(model->attributeBrowse.value());
  }
  filterBar_->setVisible(showsBar);
  // Measured after the bar has its catalog and filter, since its size hint may depend on them. If
  // the switch needs 24 and the bar 40, the height is 40 with the bar and 24 without it.
  scroll_->setFixedHeight(
      std::max(switch_->sizeHint().height(), showsBar ? filterBar_->sizeHint().height() : 0));

  // Looks at the multi-selection, the same set the buttons pass on, so a button that shows had
  // photos to hand over when it was drawn.
  const bool selected = model && !model->selection().selectedPhotoIDs.value().empty();
  // The divider needs at least one button to its right, so it goes when neither action was
  // supplied.
  divider_->setVisible(selected && (actions_.beginOriginalExport || actions_.beginConvertExport));
  export_->setVisible(selected && bool(actions_.beginOriginalExport));
  convert_->setVisible(selected && bool(actions_.beginConvertExport));
}

QWidget* makeShootingSelectionWorkflowControls(ShootingLiveViewContext& context, QWidget* parent,
                                               ShootingSelectionWorkflowActions actions) {
  return new ShootingSelectionWorkflowControls(context, std::move(actions), parent);
}

}  // namespace kelmora
