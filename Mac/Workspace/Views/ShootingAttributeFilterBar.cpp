/*
 * Builds the filter row and keeps its dropdown fields in step with the catalog and the filter. A
 * pick in a field runs choose, which works out a whole new filter through chosen and hands it to
 * the owner's callback; the bar's own filter changes only when the owner calls setFilter. The
 * setters end in rebuild, which reuses the fields while the attribute IDs stay the same and
 * refreshes their titles and options. The static functions hold the title, option and choice rules
 * and touch no widget.
 */
#include "Mac/Workspace/Views/ShootingAttributeFilterBar.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/ShootingAttributeDropdownField.hpp"

namespace kelmora {

namespace {

// Option IDs shared by filterOptions, which offers them, and chosen, which tests for them before
// it tries a UUID. Neither text is a UUID, so no value's ID can collide with them.
constexpr std::string_view kAllID = "all";
constexpr std::string_view kUnassignedID = "unassigned";

// Scrolls its row of fields sideways without indicators; it asks for the row's whole width and can be
// narrowed to nothing.
class SidewaysScroll : public QScrollArea {
 public:
  explicit SidewaysScroll(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row widens with the viewport but is not squeezed below its minimum width; past that
    // point it overflows and scrolls.
    setWidgetResizable(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override { return widget() ? widget()->sizeHint() : QSize(0, 0); }
  // Zero width lets a layout shrink the area as far as it must, while the height stays that of the
  // fields.
  QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

 protected:
  void wheelEvent(QWheelEvent* event) override {
    // A vertical wheel moves the row sideways, as there is nothing to scroll up and down.
    const QPoint delta = event->angleDelta();
    QScrollBar* bar = horizontalScrollBar();
    // A sideways delta wins over a vertical one. With the bar at 200, a vertical delta of -120
    // moves it to 320, and the bar clamps the result to its range.
    bar->setValue(bar->value() - (delta.x() != 0 ? delta.x() : delta.y()));
    event->accept();
  }
};

// The pointers lead into `attribute.values`, so the result must not outlive the attribute or a
// change to its values. Values of equal sortOrder keep their catalog order.
std::vector<const LiveShootingAttributeValue*> byPosition(const LiveShootingAttribute& attribute) {
  std::vector<const LiveShootingAttributeValue*> values;
  for (const auto& value : attribute.values) values.push_back(&value);
  std::stable_sort(values.begin(), values.end(),
                   [](const auto* a, const auto* b) { return a->sortOrder < b->sortOrder; });
  return values;
}

}  // namespace

std::string ShootingAttributeFilterBar::filterValueTitle(
    const LiveShootingAttribute& attribute, const LiveShootingAttributeBrowseFilter::Choices& choices) {
  if (choices.empty()) return L::text("shooting.attributes.filter.all");
  // The set orders `unassigned` first, then values by their UUID text.
  std::vector<std::string> names;
  for (const auto& choice : choices) {
    if (choice.isUnassigned()) {
      names.push_back(L::text("shooting.attributes.filter.unassigned"));
    } else if (const auto* value = attribute.value(*choice.valueID)) {
      // A choice whose value the attribute no longer has adds no name, so the count below covers
      // only names found: two live values and one removed give "2".
      names.push_back(value->displayName);
    }
  }
  return names.size() == 1 ? names.front() : std::to_string(names.size());
}

std::vector<ShootingAttributeDropdownOption> ShootingAttributeFilterBar::filterOptions(
    const LiveShootingAttribute& attribute, const LiveShootingAttributeBrowseFilter::Choices& choices) {
  std::vector<ShootingAttributeDropdownOption> options;
  options.push_back({std::string(kAllID), L::text("shooting.attributes.filter.all"), choices.empty()});
  options.push_back({std::string(kUnassignedID), L::text("shooting.attributes.filter.unassigned"),
                     choices == LiveShootingAttributeBrowseFilter::Choices{
                                    LiveShootingAttributeFilterChoice::unassigned()}});
  for (const auto* value : byPosition(attribute)) {
    options.push_back({value->valueID.string(), value->displayName,
                       choices.contains(LiveShootingAttributeFilterChoice::value(value->valueID))});
  }
  return options;
}

// Works on a copy, so the other attributes' entries carry over. "all" and "unassigned" replace the
// attribute's entry, while a value goes through the filter's toggle. A UUID is not checked against
// the catalog here.
std::optional<LiveShootingAttributeBrowseFilter> ShootingAttributeFilterBar::chosen(
    const LiveShootingAttributeBrowseFilter& filter, const UUID& attributeID, std::string_view id) {
  LiveShootingAttributeBrowseFilter next = filter;
  if (id == kAllID) {
    next.set(attributeID, LiveShootingAttributeBrowseFilter::Choices{});
  } else if (id == kUnassignedID) {
    next.set(attributeID,
             LiveShootingAttributeBrowseFilter::Choices{LiveShootingAttributeFilterChoice::unassigned()});
  } else if (const auto valueID = UUID::parse(id)) {
    next.toggle(attributeID, LiveShootingAttributeFilterChoice::value(*valueID));
  } else {
    return std::nullopt;
  }
  return next;
}

ShootingAttributeFilterBar::ShootingAttributeFilterBar(
    std::vector<LiveShootingAttribute> catalog, LiveShootingAttributeBrowseFilter filter, Options options,
    std::function<void(const LiveShootingAttributeBrowseFilter&)> onChange, QWidget* parent)
    : QWidget(parent),
      catalog_(std::move(catalog)),
      filter_(std::move(filter)),
      options_(std::move(options)),
      onChange_(std::move(onChange)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  auto* scroll = new SidewaysScroll(this);
  scroll->setObjectName("attributeFilterScroll");
  auto* strip = new QWidget(scroll);
  auto* fieldsRow = new QHBoxLayout(strip);
  fieldsRow->setContentsMargins(0, 0, 0, 0);
  fieldsRow->setSpacing(6);
  scroll->setWidget(strip);
  // The stretch gives the scroll area the spare width, so the buttons added after it keep to the
  // right end.
  row->addWidget(scroll, 1);
  scroll_ = scroll;
  fieldsRow_ = fieldsRow;

  auto* reset = new QPushButton(QString::fromStdString(L::text("shooting.attributes.filter.reset")), this);
  reset->setObjectName("attributeFilterReset");
  reset->setFlat(true);
  QFont caption2 = reset->font();
  caption2.setPointSizeF(caption2.pointSizeF() * 0.8);
  reset->setFont(caption2);
  connect(reset, &QPushButton::clicked, this, [this] {
    // Hands on the empty filter without touching filter_; the fields change once the owner passes
    // it back.
    if (onChange_) onChange_(LiveShootingAttributeBrowseFilter::none());
  });
  row->addWidget(reset);
  auto* edit = new QPushButton(QString::fromStdString(L::text("shooting.attributes.edit")), this);
  edit->setObjectName("attributeFilterEdit");
  edit->setFlat(true);
  // The reset button already has its own copy of the font, so the heavier weight reaches the edit
  // button alone.
  caption2.setWeight(QFont::DemiBold);
  edit->setFont(caption2);
  connect(edit, &QPushButton::clicked, this, [this] {
    if (options_.onEdit) options_.onEdit();
  });
  row->addWidget(edit);
  // The order matters: resetButton, editButton and rebuild index this list. It must be filled, and
  // scroll_ and fieldsRow_ set, before the first rebuild.
  extras_ = {reset, edit};
  rebuild();
}

void ShootingAttributeFilterBar::setCatalog(std::vector<LiveShootingAttribute> catalog) {
  if (catalog == catalog_) return;
  catalog_ = std::move(catalog);
  rebuild();
}

void ShootingAttributeFilterBar::setFilter(LiveShootingAttributeBrowseFilter filter) {
  if (filter == filter_) return;
  filter_ = std::move(filter);
  rebuild();
}

void ShootingAttributeFilterBar::choose(const UUID& attributeID, std::string_view id) {
  // An ID that chosen rejects makes no call at all.
  if (auto next = chosen(filter_, attributeID, id); next && onChange_) onChange_(*next);
}

// Fields are made anew only when the list of attribute IDs differs, order included. A new filter
// or a renamed attribute keeps the widgets, so a callback that calls setFilter during a pick does
// not replace the field it came from.
void ShootingAttributeFilterBar::rebuild() {
  std::vector<UUID> wanted;
  for (const auto& attribute : catalog_) wanted.push_back(attribute.attributeID);
  if (fieldAttributes_ != wanted) {
    fieldAttributes_ = wanted;
    // A choice arrives from inside a field's own list: the old fields go once it has returned.
    for (auto* field : fields_) {
      fieldsRow_->removeWidget(field);
      // Deletion waits for the event loop, so the field is hidden now to keep it from showing
      // beside its replacement.
      field->hide();
      field->deleteLater();
    }
    fields_.clear();
    for (const auto& attribute : catalog_) {
      // The callback keeps its own copy of the ID, since the catalog entry may be replaced while
      // the field lives on.
      const UUID attributeID = attribute.attributeID;
      auto* field = new ShootingAttributeDropdownField(
          {}, {}, false, {}, [this, attributeID](const std::string& id) { choose(attributeID, id); },
          scroll_->widget());
      fieldsRow_->addWidget(field);
      fields_.push_back(field);
    }
  }
  // fields_ runs parallel to catalog_ by index, as the step above leaves one field per attribute
  // in the same order.
  for (std::size_t i = 0; i < catalog_.size(); ++i) {
    const auto& attribute = catalog_[i];
    const auto choices = filter_.choices(attribute.attributeID);
    static_cast<ShootingAttributeDropdownField*>(fields_[i])
        ->setField(QString::fromStdString(attribute.displayName),
                   QString::fromStdString(filterValueTitle(attribute, choices)), !choices.empty(),
                   filterOptions(attribute, choices));
  }
  extras_[0]->setVisible(options_.showsReset && filter_.isActive());
  extras_[1]->setVisible(options_.showsEditButton && static_cast<bool>(options_.onEdit));
  // The scroll area's size hint comes from the row inside it, so the layouts are told to ask again
  // after titles or fields change.
  scroll_->updateGeometry();
  updateGeometry();
}

}  // namespace kelmora
