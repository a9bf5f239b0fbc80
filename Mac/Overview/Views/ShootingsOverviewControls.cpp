/*
 * Lays out the status segments, the search field and the list/grid pair in one row and forwards
 * the user's input to three callbacks. Each handler tests its callback first, so one may be left
 * empty. The status group stores the filter's integer value as button id, and both the click
 * handler and statusButton convert through that id. Setting a button's state from code is silent,
 * because the button handlers listen to clicks and not to state changes.
 */
#include "Mac/Overview/Views/ShootingsOverviewControls.hpp"

#include <QAction>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

#include "Mac/Foundation/L.hpp"

namespace kelmora {

namespace {

QString text(std::string_view key) {
  return QString::fromStdString(L::text(key));
}

// The switch has no default branch, so a compiler that warns about unhandled enumerators can point
// here when a filter is added. The last return covers values outside the enumerators.
std::string_view statusKey(OverviewStatusFilter filter) {
  switch (filter) {
    case OverviewStatusFilter::all:
      return "shooting.overview.filter.all";
    case OverviewStatusFilter::live:
      return "LIVE";
    case OverviewStatusFilter::paused:
      return "shooting.overview.status.paused";
    case OverviewStatusFilter::completed:
      return "shooting.history.completed";
  }
  return {};
}

// The button belongs to `parent`. Being checkable alone lets it toggle freely; the exclusive group
// it joins later is what keeps one segment checked.
QToolButton* segment(const QString& label, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(label);
  button->setCheckable(true);
  button->setAutoRaise(false);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return button;
}

// A layout segment: its theme symbol when the theme has one, else its name.
QToolButton* layoutSegment(const char* symbol, std::string_view key, QWidget* parent) {
  QToolButton* button = segment(text(key), parent);
  const QIcon icon = QIcon::fromTheme(symbol);
  if (!icon.isNull()) {
    button->setIcon(icon);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  }
  // Set in both cases, so assistive tools read the same name whether the symbol or the text is
  // drawn.
  button->setAccessibleName(text(key));
  return button;
}

}  // namespace

ShootingsOverviewControls::ShootingsOverviewControls(Callbacks callbacks, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks)) {
  setObjectName("overviewControls");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);

  // The picker's label is not shown, but assistive tools name the segments' group by it.
  auto* picker = new QWidget(this);
  picker->setObjectName("overviewStatusFilter");
  picker->setAccessibleName(text("shooting.overview.status_filter"));
  auto* segments = new QHBoxLayout(picker);
  segments->setContentsMargins(0, 0, 0, 0);
  segments->setSpacing(0);
  status_ = new QButtonGroup(this);
  status_->setExclusive(true);
  for (OverviewStatusFilter filter : kOverviewStatusFilters) {
    QToolButton* button = segment(text(statusKey(filter)), picker);
    button->setObjectName(QStringLiteral("status.") + QString::fromUtf8(rawValue(filter).data()));
    button->setChecked(filter == OverviewStatusFilter::all);
    // The id is given explicitly: QButtonGroup would otherwise assign negative ids of its own, and
    // casting those back would give no filter.
    status_->addButton(button, static_cast<int>(filter));
    segments->addWidget(button);
  }
  connect(status_, &QButtonGroup::idClicked, this, [this](int id) {
    // A click on the segment that is already checked arrives here too, so the callback can be
    // called with an unchanged filter.
    if (callbacks_.filter) callbacks_.filter(static_cast<OverviewStatusFilter>(id));
  });
  row->addWidget(picker);
  // The stretch takes the spare width and pushes the search field and the switch to the far end;
  // the fixed 8 pixels remain when the stretch has shrunk to nothing.
  row->addStretch(1);
  row->addSpacing(8);

  search_ = new QLineEdit(this);
  search_->setObjectName("overviewSearch");
  search_->setPlaceholderText(text("shooting.overview.search"));
  search_->setClearButtonEnabled(true);
  // The clear button is Qt's own; it is named like every other button that drops what was typed.
  if (auto* clear = search_->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction"))) {
    clear->setText(text("common.cancel"));
    clear->setToolTip(text("common.cancel"));
    // The action found above is drawn by a tool button that Qt creates inside the field, and its
    // default action tells it from others there. If Qt has no action of that name, the block is
    // skipped and Qt's own wording stays.
    for (QToolButton* button : search_->findChildren<QToolButton*>()) {
      if (button->defaultAction() == clear) button->setAccessibleName(text("common.cancel"));
    }
  }
  search_->setMinimumWidth(140);
  search_->setMaximumWidth(240);
  const QIcon find = QIcon::fromTheme("edit-find");
  if (!find.isNull()) search_->addAction(find, QLineEdit::LeadingPosition);
  // textChanged also fires for setText and for the clear button, so a change made from code
  // reaches the search callback as well.
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& value) {
    if (callbacks_.search) callbacks_.search(value.toStdString());
  });
  row->addWidget(search_);

  auto* layouts = new QHBoxLayout;
  layouts->setSpacing(0);
  listButton_ = layoutSegment("view-list", "shooting.overview.layout.list", this);
  listButton_->setObjectName("layout.list");
  gridButton_ = layoutSegment("view-grid", "shooting.overview.layout.grid", this);
  gridButton_->setObjectName("layout.grid");
  auto* layoutGroup = new QButtonGroup(this);
  layoutGroup->setExclusive(true);
  layoutGroup->addButton(listButton_);
  layoutGroup->addButton(gridButton_);
  for (QToolButton* button : {listButton_, gridButton_}) {
    button->setToolTip(text("shooting.overview.layout.grid"));
    layouts->addWidget(button);
  }
  connect(listButton_, &QToolButton::clicked, this, [this] {
    if (callbacks_.layout) callbacks_.layout(false);
  });
  connect(gridButton_, &QToolButton::clicked, this, [this] {
    if (callbacks_.layout) callbacks_.layout(true);
  });
  row->addLayout(layouts);
}

// Checking one button unchecks the other through their exclusive group. Neither is checked after
// construction, so the switch shows no choice until this has been called or the user has clicked.
void ShootingsOverviewControls::showLayout(bool grid) {
  (grid ? gridButton_ : listButton_)->setChecked(true);
}

// Null when no segment was made for `filter`, so a caller that passes a value outside
// kOverviewStatusFilters has to test the result.
QToolButton* ShootingsOverviewControls::statusButton(OverviewStatusFilter filter) const {
  return qobject_cast<QToolButton*>(status_->button(static_cast<int>(filter)));
}

}  // namespace kelmora
