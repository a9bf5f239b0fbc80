#include "Mac/SendToPhone/Views/SendToIPhonePeerRow.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/InterfaceFonts.hpp"
#include "Mac/Foundation/Views/PaintedItemAccessibility.hpp"
#include "Mac/Receive/Views/ReceiveWidgets.hpp"

namespace kelmora {
namespace {

using Presence = MacAvailableIPhone::Presence;

// The selection mark: a filled circle with a check while chosen, else an empty ring.
class PeerSelectionMark final : public QWidget {
 public:
  explicit PeerSelectionMark(SendToIPhonePeerRow* row) : QWidget(row), row_(row) {
    setFixedSize(18, 18);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QColor color = row_->markColor();
    if (row_->isChosen()) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(color);
      painter.drawEllipse(box);
      QPen check(palette().color(QPalette::HighlightedText), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
      painter.setPen(check);
      const QPointF c = box.center();
      painter.drawPolyline(
          QPolygonF({c + QPointF(-3.8, 0.2), c + QPointF(-1.0, 3.0), c + QPointF(4.0, -2.8)}));
    } else {
      painter.setPen(QPen(color, 1.4));
      painter.setBrush(Qt::NoBrush);
      painter.drawEllipse(box.adjusted(0.7, 0.7, -0.7, -0.7));
    }
  }

 private:
  SendToIPhonePeerRow* row_;
};

// The row as a button, with its presence as value and whether it can be chosen as hint.
class PeerRowInterface final : public QAccessibleWidget {
 public:
  explicit PeerRowInterface(SendToIPhonePeerRow* row)
      : QAccessibleWidget(row, QAccessible::Button), row_(row) {}
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) return row_->accessibilityValue();
    if (kind == QAccessible::Help || kind == QAccessible::Description) return row_->accessibilityHint();
    return QAccessibleWidget::text(kind);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.selectable = true;
    s.selected = row_->isChosen();
    return s;
  }

 private:
  SendToIPhonePeerRow* row_;
};

QAccessibleInterface* peerRowFactory(const QString&, QObject* object) {
  if (auto* row = dynamic_cast<SendToIPhonePeerRow*>(object)) return new PeerRowInterface(row);
  return nullptr;
}

void setRowTextColor(QLabel* label, QColor color) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
}

QColor withRowAlpha(QColor color, qreal alpha) {
  color.setAlphaF(color.alphaF() * alpha);
  return color;
}

}  // namespace

std::string SendToIPhonePeerRow::presenceLabel(Presence presence) {
  return L::text(presence == Presence::nearby ? "mac.send_to_iphone.nearby" : "mac.send_to_iphone.known");
}

std::string SendToIPhonePeerRow::accessibilityValue(Presence presence, bool selected) {
  std::string value = presenceLabel(presence);
  if (presence == Presence::knownOffline) value += ", " + L::text("mac.send_to_iphone.offline");
  if (selected) value += ", " + L::text("mac.send_to_iphone.selected");
  return value;
}

SendToIPhonePeerRow::SendToIPhonePeerRow(const MacAvailableIPhone& phone, bool selected, bool enabled,
                                         std::function<void()> onSelect, QWidget* parent)
    : QAbstractButton(parent),
      installationID_(phone.installationID),
      presence_(phone.presence),
      selected_(selected) {
  setObjectName("sendPeerRow");
  setCursor(Qt::PointingHandCursor);
  // The dashboard's card, highlighted while this is the chosen phone, behind the row's content.
  card_ = new ReceiveWidgets::DashboardCard(this, selected);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 12, 12, 12);
  row->setSpacing(10);
  row->addWidget(new PeerSelectionMark(this), 0, Qt::AlignVCenter);

  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  name_ = ReceiveWidgets::plainLabel(ReceiveWidgets::qtext(phone.displayName), this);
  name_->setObjectName("peerName");
  name_->setFont(InterfaceFonts::headline(font()));
  column->addWidget(name_);
  auto* presenceLine = new QHBoxLayout;
  presenceLine->setSpacing(8);
  auto* presenceText = ReceiveWidgets::plainLabel(ReceiveWidgets::qtext(presenceLabel(phone.presence)), this);
  presenceText->setObjectName("peerPresence");
  presenceText->setFont(InterfaceFonts::subheadline(font()));
  // The secondary colour of an enabled row in every colour group: a row that cannot be chosen (an
  // offline phone's) is disabled, and the disabled grey at the secondary opacity left "Known" unreadable.
  setRowTextColor(presenceText, ReceiveWidgets::secondaryColor(activePalette()));
  presenceLine->addWidget(presenceText);
  if (phone.presence == Presence::knownOffline) {
    auto* offline =
        ReceiveWidgets::plainLabel(ReceiveWidgets::catalogText("mac.send_to_iphone.offline"), this);
    offline->setObjectName("peerOffline");
    offline->setFont(InterfaceFonts::subheadline(font()));
    setRowTextColor(offline, withRowAlpha(palette().color(QPalette::WindowText), 0.38));  // tertiary
    presenceLine->addWidget(offline);
  }
  presenceLine->addStretch();
  column->addLayout(presenceLine);
  row->addLayout(column, 1);
  row->addSpacing(8);
  for (auto* child : findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
  // A button's children draw in its button text colour; these labels keep the window's text colours.
  for (auto* label : findChildren<QLabel*>()) label->setForegroundRole(QPalette::WindowText);

  setAccessibleName(ReceiveWidgets::qtext(phone.displayName));
  setAccessibleDescription(accessibilityHint());
  setEnabled(enabled);
  applyEnabledStyle();
  usePaintedItemFactory(peerRowFactory, this, [](QAccessibleInterface* element) {
    return dynamic_cast<PeerRowInterface*>(element) != nullptr;
  });
  connect(this, &QAbstractButton::clicked, this, [onSelect = std::move(onSelect)] {
    if (onSelect) onSelect();
  });
}

QString SendToIPhonePeerRow::accessibilityValue() const {
  return ReceiveWidgets::qtext(accessibilityValue(presence_, selected_));
}

QString SendToIPhonePeerRow::accessibilityHint() const {
  return ReceiveWidgets::catalogText(isEnabled() ? "mac.send_to_iphone.select_phone_hint"
                                                 : "mac.send_to_iphone.offline_hint");
}

// The colours of an enabled row: a disabled row fades by the opacities it is given, not by the
// disabled palette on top of them.
QPalette SendToIPhonePeerRow::activePalette() const {
  QPalette active = palette();
  active.setCurrentColorGroup(QPalette::Active);
  return active;
}

QColor SendToIPhonePeerRow::markColor() const {
  if (selected_) return palette().color(QPalette::Active, QPalette::Highlight);
  return withRowAlpha(ReceiveWidgets::secondaryColor(activePalette()), isEnabled() ? 0.8 : 0.4);
}

void SendToIPhonePeerRow::applyEnabledStyle() {
  // The name is primary while the row can be chosen, secondary when it cannot; the disabled palette
  // would grey it out further than that.
  const QColor primary = palette().color(QPalette::Active, QPalette::WindowText);
  setRowTextColor(name_, isEnabled() ? primary : ReceiveWidgets::secondaryColor(activePalette()));
  setAccessibleDescription(accessibilityHint());
}

void SendToIPhonePeerRow::changeEvent(QEvent* event) {
  QAbstractButton::changeEvent(event);
  if (event->type() == QEvent::EnabledChange && name_ != nullptr) applyEnabledStyle();
}

void SendToIPhonePeerRow::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  card_->setGeometry(rect());
}

void SendToIPhonePeerRow::paintEvent(QPaintEvent*) {
  // The card below draws the background; the row adds only the keyboard focus ring.
  if (!hasFocus()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), 2));
  painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 9, 9);
}

}  // namespace kelmora
