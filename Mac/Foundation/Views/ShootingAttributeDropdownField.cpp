/*
 * Shows a field that opens a popup list of options under itself and reports the chosen id. A click
 * on the field toggles the list, whose rows are built afresh from the current options at each
 * opening. A click on a row goes through choose, which checks the id, closes the list and only
 * then calls back. The open flag is also reset by a watcher on the list's hide event, because a
 * popup can close without closeList being called.
 */
#include "Mac/Foundation/Views/ShootingAttributeDropdownField.hpp"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kelmora {

namespace {

const QString kCheckmark = QStringLiteral("\u2713");

// Tells the field when its list window is hidden, whichever way it closed.
class ListHideWatcher : public QObject {
 public:
  ListHideWatcher(QObject* parent, std::function<void()> onHide)
      : QObject(parent), onHide_(std::move(onHide)) {}
  // Only observes: the event goes on to the list as usual.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide) onHide_();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> onHide_;
};

}  // namespace

ShootingAttributeDropdownField::ShootingAttributeDropdownField(
    const QString& title, const QString& value, bool emphasized, std::vector<Option> options,
    std::function<void(const std::string&)> onSelect, QWidget* parent)
    : ShootingCompactFieldChrome(title, value, emphasized, true, parent),
      options_(std::move(options)),
      onSelect_(std::move(onSelect)) {
  setObjectName("attributeDropdownField");
  setPopupMode(QToolButton::DelayedPopup);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  list_ = new QFrame(this, Qt::Popup);
  list_->setObjectName("attributeDropdownList");
  list_->setFrameShape(QFrame::StyledPanel);
  // The click that closes the list by landing on the field must not open it again.
  list_->setAttribute(Qt::WA_NoMouseReplay);
  auto* rows = new QVBoxLayout(list_);
  rows->setContentsMargins(0, 4, 0, 4);
  rows->setSpacing(0);
  list_->installEventFilter(new ListHideWatcher(this, [this] {
    open_ = false;
    // Keeps the field from staying drawn as pressed after the popup has gone.
    setDown(false);
  }));
  connect(this, &QToolButton::clicked, this, [this] { open_ ? closeList() : openList(); });
  updateAccessibility();
}

ShootingAttributeDropdownField::~ShootingAttributeDropdownField() = default;

void ShootingAttributeDropdownField::setField(const QString& title, const QString& value, bool emphasized,
                                              std::vector<Option> options) {
  setContent(title, value, emphasized, true);
  // Must be compared before the move below, which replaces the old options.
  const bool changed = options != options_;
  options_ = std::move(options);
  updateAccessibility();
  // A closed list needs no work here, as openList rebuilds it; an open one keeps its rows when the
  // options are the same.
  if (open_ && changed) rebuildList();
}

void ShootingAttributeDropdownField::updateAccessibility() {
  // A title "Lens" with the value "35 mm" is announced as "Lens: 35 mm".
  setAccessibleName(title() + QStringLiteral(": ") + value());
  setAccessibleDescription({});
}

void ShootingAttributeDropdownField::rebuildList() {
  auto* rows = static_cast<QVBoxLayout*>(list_->layout());
  while (QLayoutItem* item = rows->takeAt(0)) {
    // The layout item does not own its row, so the two are deleted separately. The row goes later,
    // since its own click may still be being handled.
    if (QWidget* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  for (const Option& option : options_) {
    auto* row = new QPushButton(list_);
    row->setObjectName("attributeDropdownOption");
    row->setProperty("optionID", QString::fromStdString(option.id));
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    row->setAccessibleName(QString::fromStdString(option.title));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(10, 6, 10, 6);
    line->setSpacing(8);
    auto* title = new QLabel(row);
    title->setTextFormat(Qt::PlainText);
    title->setText(QString::fromStdString(option.title));
    // Lets the mouse through to the button beneath, so a click on the text or the checkmark counts
    // as a click on the row.
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(title);
    line->addSpacing(12);
    line->addStretch(1);
    auto* check = new QLabel(option.isSelected ? kCheckmark : QString(), row);
    check->setObjectName("attributeDropdownCheck");
    check->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont caption = check->font();
    caption.setWeight(QFont::DemiBold);
    check->setFont(caption);
    QPalette secondary = check->palette();
    QColor text = secondary.color(QPalette::WindowText);
    text.setAlphaF(0.6);
    secondary.setColor(QPalette::WindowText, text);
    check->setPalette(secondary);
    line->addWidget(check);
    // The button has no text of its own, so its size hint ignores the labels laid out in it; the
    // minimum size makes room for them.
    row->setMinimumHeight(line->sizeHint().height());
    row->setMinimumWidth(std::max(minimumListWidth, line->sizeHint().width()));
    // The row keeps its own copy of the id, because options_ can be replaced while the row exists.
    const std::string id = option.id;
    connect(row, &QPushButton::clicked, this, [this, id] { choose(id); });
    rows->addWidget(row);
  }
  list_->adjustSize();
  list_->setMinimumWidth(minimumListWidth);
}

void ShootingAttributeDropdownField::openList() {
  if (open_) return;
  rebuildList();
  open_ = true;
  // Puts the list's top left corner at the field's bottom left, in screen coordinates as a popup
  // window needs.
  list_->move(mapToGlobal(QPoint(0, height())));
  list_->show();
}

void ShootingAttributeDropdownField::closeList() {
  if (!open_) return;
  list_->hide();
  open_ = false;
}

void ShootingAttributeDropdownField::choose(const std::string& id) {
  // Checked against the current options, which may have changed since the row was made; an id no
  // longer among them is ignored and the list is left as it is.
  const bool known =
      std::any_of(options_.begin(), options_.end(), [&](const Option& option) { return option.id == id; });
  if (!known) return;
  closeList();
  // A copy: the owner may replace the callback (or retire this field) from inside it.
  const auto onSelect = onSelect_;
  if (onSelect) onSelect(id);
}

}  // namespace kelmora
