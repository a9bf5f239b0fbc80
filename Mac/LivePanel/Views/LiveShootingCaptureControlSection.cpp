/*
 * Builds and updates the row that shows and changes what the next photos are tagged with: a
 * heading, a wrapping area of attribute pickers, and an edit button. The constructor creates the
 * fixed parts, and setStatus creates pickers when the attribute list differs, refills them and
 * realigns the row. A choice in a picker goes through select to the action callback; this class
 * writes the picker's field again only in setStatus. Alignment works through top margins alone and
 * is repeated whenever the fields area is resized or asks for a new layout.
 */
#include "Mac/LivePanel/Views/LiveShootingCaptureControlSection.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/PlainToolTip.hpp"
#include "Mac/Foundation/Views/ShootingAttributeDropdownField.hpp"
#include "Mac/Foundation/Views/SymbolIcon.hpp"
#include "Mac/LivePanel/Views/ShootingCaptureFieldsFlow.hpp"
#include "Shared/LiveShooting/LiveShootingAttributeCombinationDisplay.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

namespace {

constexpr int kFirstRowGuideLimit = 36;
// Option ID of the entry that clears an attribute. It cannot be mistaken for a value's ID, since
// those are UUID strings; select tests for it before parsing.
constexpr std::string_view kNoneOptionID = "none";

QString qText(std::string_view key) {
  return QString::fromStdString(L::text(key));
}

// A box whose only item can be pushed down by a top margin, so it lines up with a guide of the row.
QWidget* rail(QWidget* item, QWidget* parent) {
  // The stretch below the item takes the spare height, so the item stays at the top and only the
  // layout's top margin, set in alignToFirstRow, moves it.
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(item);
  column->addStretch(1);
  return box;
}

// Lists the clearing entry first, then the values by sortOrder. The clearing entry is marked only
// when nothing is assigned, so an assigned ID that matches none of the values leaves every entry
// unmarked. Pointers are sorted instead of values, which leaves the attribute's own order alone
// and copies no records; they are valid only while the attribute is.
std::vector<ShootingAttributeDropdownOption> pickerOptions(const LiveShootingAttribute& attribute,
                                                           const std::optional<UUID>& assigned,
                                                           const std::string& notSelected) {
  std::vector<ShootingAttributeDropdownOption> options;
  options.push_back({std::string(kNoneOptionID), notSelected, !assigned.has_value()});
  std::vector<const LiveShootingAttributeValue*> values;
  for (const auto& value : attribute.values) values.push_back(&value);
  std::stable_sort(values.begin(), values.end(),
                   [](const auto* a, const auto* b) { return a->sortOrder < b->sortOrder; });
  for (const auto* value : values) {
    options.push_back({value->valueID.string(), value->displayName, assigned && *assigned == value->valueID});
  }
  return options;
}

// Falls back to the not-selected text in three cases: nothing assigned, an ID the attribute does
// not know, and a name that is blank after trimming. Trimming serves the test only; the name is
// returned as stored.
std::string valueLabel(const LiveShootingAttribute& attribute, const std::optional<UUID>& assigned,
                       const std::string& notSelected) {
  if (!assigned) return notSelected;
  const LiveShootingAttributeValue* value = attribute.value(*assigned);
  if (value == nullptr || trimmingWhitespaceAndNewlines(value->displayName).empty()) return notSelected;
  return value->displayName;
}

}  // namespace

// Creates everything except the pickers, which need a status. whiteBalanceField may be null;
// otherwise it is moved under the fields area, whose destruction then deletes it too.
LiveShootingCaptureControlSection::LiveShootingCaptureControlSection(Actions actions,
                                                                     QWidget* whiteBalanceField,
                                                                     QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
  setObjectName("captureControlSection");
  setAccessibleName(qText("shooting.capture.control.title"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 4, 8, 4);
  row->setSpacing(8);

  headingBox_ = new QWidget(this);
  auto* headingRow = new QHBoxLayout(headingBox_);
  headingRow->setContentsMargins(0, 0, 0, 0);
  headingRow->setSpacing(4);
  headingIcon_ = new QLabel(headingBox_);
  headingIcon_->setObjectName("captureHeadingIcon");
  heading_ = new QLabel(headingBox_);
  heading_->setObjectName("captureHeading");
  heading_->setTextFormat(Qt::PlainText);
  heading_->setText(qText("shooting.capture.next_photos"));
  heading_->setToolTip(qText("shooting.capture.attributes.heading"));
  QFont caption = heading_->font();
  caption.setPointSizeF(caption.pointSizeF() * 0.9);
  caption.setWeight(QFont::DemiBold);
  heading_->setFont(caption);
  headingRow->addWidget(headingIcon_, 0, Qt::AlignVCenter);
  headingRow->addWidget(heading_, 0, Qt::AlignVCenter);
  headingRail_ = rail(headingBox_, this);
  row->addWidget(headingRail_, 0);

  fields_ = new QWidget(this);
  fields_->setObjectName("captureAttributeFields");
  fields_->setAccessibleName(qText("shooting.live.activeCapture"));
  flow_ = new ShootingCaptureFieldsFlow(6, fields_);
  // The height of the wrapping fields depends on their width; this flag makes the row ask for the
  // height at the width it gives them.
  QSizePolicy stretch(QSizePolicy::Expanding, QSizePolicy::Preferred);
  stretch.setHeightForWidth(true);
  fields_->setSizePolicy(stretch);
  notSelected_ = new QLabel(fields_);
  notSelected_->setObjectName("captureNotSelected");
  notSelected_->setTextFormat(Qt::PlainText);
  notSelected_->setFont(caption);
  QPalette secondary = notSelected_->palette();
  QColor text = secondary.color(QPalette::WindowText);
  text.setAlphaF(0.6);
  secondary.setColor(QPalette::WindowText, text);
  notSelected_->setPalette(secondary);
  flow_->addWidget(notSelected_);
  if (whiteBalanceField != nullptr) {
    whiteBalance_ = whiteBalanceField;
    whiteBalance_->setParent(fields_);
    flow_->addWidget(whiteBalance_);
  }
  // The fields can wrap differently after a resize without a new status, so their events are
  // watched to realign the row.
  fields_->installEventFilter(this);
  row->addWidget(fields_, 1);

  edit_ = new QPushButton(qText("shooting.attributes.edit"), this);
  edit_->setObjectName("captureEditAttributesButton");
  edit_->setToolTip(edit_->text());
  edit_->setAccessibleName(edit_->text());
  QFont small = edit_->font();
  small.setPointSizeF(small.pointSizeF() * 0.9);
  edit_->setFont(small);
  // The callback is tested at the click, so an empty one leaves the button without effect.
  connect(edit_, &QPushButton::clicked, this, [this] {
    if (actions_.editAttributes) actions_.editAttributes();
  });
  editRail_ = rail(edit_, this);
  row->addWidget(editRail_, 0);
}

LiveShootingCaptureControlSection::~LiveShootingCaptureControlSection() = default;

void LiveShootingCaptureControlSection::setStatus(const LiveShootingMacStatus& status) {
  const std::string notSelected = L::text("shooting.attributes.notSelected");
  const LiveShootingAssignmentMap assignments = LiveShootingAttributeCombinationDisplay::displayedAssignments(
      status.activeCaptureAttributes, status.deviceActiveAttributes);
  // Must run before the loop: afterwards there is one picker per attribute in the same order, so
  // one index serves both lists.
  rebuildPickers(status);
  for (std::size_t i = 0; i < pickers_.size(); ++i) {
    const LiveShootingAttribute& attribute = status.attributes[i];
    // An attribute without an entry in the map is shown as not selected.
    const auto it = assignments.find(attributeKey(attribute.attributeID));
    const std::optional<UUID> assigned = it == assignments.end() ? std::nullopt : std::optional(it->second);
    pickers_[i]->setField(QString::fromStdString(attribute.displayName),
                          QString::fromStdString(valueLabel(attribute, assigned, notSelected)),
                          assigned.has_value(), pickerOptions(attribute, assigned, notSelected));
  }
  QPalette headingPalette = heading_->palette();
  headingPalette.setColor(QPalette::WindowText, liveColor());
  heading_->setPalette(headingPalette);
  // The symbol is as high as the heading's capitals, in the same colour.
  const int symbolSize = QFontMetrics(heading_->font()).capHeight() + 4;
  // The device pixel ratio gives the symbol enough pixels to stay sharp on a high-density screen.
  headingIcon_->setPixmap(tintedSymbolIcon("camera.fill", liveColor())
                              .pixmap(QSize(symbolSize, symbolSize), devicePixelRatioF()));
  notSelected_->setText(QString::fromStdString(notSelected));
  // Stands in for the pickers when there is no attribute; with attributes, each picker shows this
  // text itself where needed.
  notSelected_->setVisible(status.attributes.empty());
  // There is no summary when the catalog is empty and the active group is unset or not among the
  // groups; the tooltip then uses the unassigned text.
  const auto title = status.activeCaptureCombinationSummary(notSelected);
  fields_->setToolTip(
      plainToolTip(QString::fromStdString(title.value_or(L::text("shooting.live.unassigned")))));
  // Drops the flow's cached layout data first, because the alignment measures its height with the
  // new picker texts.
  flow_->invalidate();
  alignToFirstRow();
}

// Compares the attribute IDs including their order. An added, removed or moved attribute replaces
// all pickers, while a new name, value or assignment keeps the widgets and is written by
// setStatus.
void LiveShootingCaptureControlSection::rebuildPickers(const LiveShootingMacStatus& status) {
  std::vector<UUID> attributes;
  for (const auto& attribute : status.attributes) attributes.push_back(attribute.attributeID);
  if (attributes == pickerAttributes_) return;
  // A choice may arrive from inside a picker's own list: the old ones go once it has returned.
  for (auto* picker : pickers_) {
    flow_->removeWidget(picker);
    // Until its deferred deletion the picker is still a child of the fields area, so it is hidden
    // to keep it from showing outside the layout.
    picker->hide();
    picker->deleteLater();
  }
  pickers_.clear();
  pickerAttributes_ = attributes;
  for (std::size_t i = 0; i < attributes.size(); ++i) {
    // The callback captures the ID by value, since the local list is gone by the time a choice
    // arrives.
    const UUID attributeID = attributes[i];
    auto* picker = new ShootingAttributeDropdownField(
        {}, {}, false, {}, [this, attributeID](const std::string& id) { select(attributeID, id); }, fields_);
    // Before the not-selected text and the white-balance field.
    flow_->insertWidget(static_cast<int>(i), picker);
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    picker->show();
    pickers_.push_back(picker);
  }
}

// Translates an option ID into the action: the clearing entry passes no value, a UUID passes that
// value, and text that does not parse is ignored.
void LiveShootingCaptureControlSection::select(const UUID& attributeID, const std::string& id) {
  if (!actions_.setActiveCaptureAttribute) return;
  if (id == kNoneOptionID) {
    actions_.setActiveCaptureAttribute(attributeID, std::nullopt);
    return;
  }
  if (const auto valueID = UUID::parse(id)) actions_.setActiveCaptureAttribute(attributeID, *valueID);
}

bool LiveShootingCaptureControlSection::eventFilter(QObject* watched, QEvent* event) {
  if (watched == fields_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
    alignToFirstRow();
  }
  // The event is only observed; the base class result lets it go on to the fields area.
  return QWidget::eventFilter(watched, event);
}

// Lines up the centres of heading, first field row and edit button. The largest half height
// becomes the common guide, and each part gets the difference as its top margin. With fields 80
// high, a heading of 16 and a button of 24, the guides are 18, 8 and 12, so the margins are 0, 10
// and 6.
void LiveShootingCaptureControlSection::alignToFirstRow() {
  // The fields' guide is half their height, at most half of the first row's 36 points, so rows that
  // wrap below leave the heading and the button where the first row is.
  const int margin = flow_->contentsMargins().top();
  // The top margin left by an earlier run is taken off, otherwise it would count as field height
  // and distort the next result. Before the fields have a width, the size hint replaces the height
  // for that width.
  const int fieldsHeight =
      (fields_->width() > 0 ? flow_->heightForWidth(fields_->width()) : flow_->sizeHint().height()) - margin;
  const int fieldsGuide = std::min(fieldsHeight, kFirstRowGuideLimit) / 2;
  const int headingGuide = headingBox_->sizeHint().height() / 2;
  const int editGuide = edit_->sizeHint().height() / 2;
  const int guide = std::max({fieldsGuide, headingGuide, editGuide});
  auto push = [](QWidget* box, int top) {
    const QMargins now = box->layout()->contentsMargins();
    if (now.top() != top) box->layout()->setContentsMargins(0, top, 0, 0);
  };
  push(headingRail_, guide - headingGuide);
  push(editRail_, guide - editGuide);
  const QMargins now = flow_->contentsMargins();
  // A changed margin makes the fields area request a layout, which comes back here through
  // eventFilter. That run finds the same numbers and changes nothing, so the cycle ends.
  if (now.top() != guide - fieldsGuide) flow_->setContentsMargins(0, guide - fieldsGuide, 0, 0);
}

// Without a colour callback the palette's highlight colour is used.
QColor LiveShootingCaptureControlSection::liveColor() const {
  return actions_.liveColor ? actions_.liveColor(palette()) : palette().color(QPalette::Highlight);
}

void LiveShootingCaptureControlSection::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor live = liveColor();
  QColor fill = live;
  fill.setAlphaF(0.06);
  QColor border = live;
  border.setAlphaF(0.3);
  QPainterPath shape;
  // A pen one unit wide is centred on its path, so the inset of 0.5 keeps the whole border inside
  // the widget instead of cutting off its outer half.
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
  painter.fillPath(shape, fill);
  painter.setPen(QPen(border, 1));
  painter.drawPath(shape);
}

}  // namespace kelmora
