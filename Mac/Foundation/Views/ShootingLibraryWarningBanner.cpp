/*
 * Builds a red-tinted banner from a warning symbol beside a column of title, message and button.
 * Static functions map the volume kind and the opened flag to text keys, which the constructor
 * turns into labels. Later only the title can change, through setKind(); the message depends on
 * the opened flag, which is fixed at construction. A click on the button runs the owner's callback
 * and leaves the banner itself as it is.
 */
#include "Mac/Foundation/Views/ShootingLibraryWarningBanner.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/InterfaceFonts.hpp"

namespace kelmora {

namespace {

QColor warningRed() {
  return QColor(0xE5, 0x39, 0x35);
}

// The warning triangle with its exclamation mark, in red.
class WarningSymbol : public QWidget {
 public:
  explicit WarningSymbol(QWidget* parent) : QWidget(parent) {
    // The triangle and its mark are drawn at absolute coordinates for a 16 by 16 box, so the size
    // is fixed; changing it means changing those points too.
    setFixedSize(16, 16);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath triangle;
    triangle.moveTo(8, 1);
    triangle.lineTo(15.5, 14.5);
    triangle.lineTo(0.5, 14.5);
    triangle.closeSubpath();
    painter.fillPath(triangle, warningRed());
    painter.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(8, 5.5), QPointF(8, 9.5));
    // The round cap turns this single point into a dot as wide as the pen, 1.8 pixels.
    painter.drawPoint(QPointF(8, 12.3));
  }
};

}  // namespace

std::string_view ShootingLibraryWarningBanner::titleKey(KelmoraLibraryVolumeKind kind, bool opened) {
  // The opened form wins over the kind, so an opened banner has the same title for every volume.
  if (opened) return "shooting.library.warning.opened.title";
  switch (kind) {
    case KelmoraLibraryVolumeKind::network:
      return "shooting.library.warning.network";
    case KelmoraLibraryVolumeKind::external:
      return "shooting.library.warning.external";
    default:
      return "shooting.library.warning.other";
  }
}

std::string_view ShootingLibraryWarningBanner::messageKey(bool opened) {
  return opened ? "shooting.library.warning.opened.body" : "shooting.library.warning.body";
}

ShootingLibraryWarningBanner::ShootingLibraryWarningBanner(KelmoraLibraryVolumeKind kind, bool opened,
                                                           std::function<void()> onUseLocal, QWidget* parent)
    : QFrame(parent), kind_(kind), opened_(opened), onUseLocal_(std::move(onUseLocal)) {
  setObjectName("libraryWarningBanner");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 10, 10, 10);
  row->setSpacing(8);
  auto* symbol = new WarningSymbol(this);
  symbol->setContentsMargins(0, 1, 0, 0);
  row->addWidget(symbol, 0, Qt::AlignTop);

  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  // Kept in title_ as well, because setKind() replaces its text later.
  auto* title = title_ = new QLabel(QString::fromStdString(L::text(titleKey(kind, opened))), this);
  title->setObjectName("bannerTitle");
  // Without this, QLabel guesses the format and could read markup in a translated text.
  title->setTextFormat(Qt::PlainText);
  QFont titleFont = InterfaceFonts::callout(title->font());
  titleFont.setWeight(QFont::DemiBold);
  title->setFont(titleFont);
  QPalette red = title->palette();
  red.setColor(QPalette::WindowText, warningRed());
  title->setPalette(red);
  column->addWidget(title);
  auto* message = new QLabel(QString::fromStdString(L::text(messageKey(opened))), this);
  message->setObjectName("bannerMessage");
  message->setTextFormat(Qt::PlainText);
  // Lets the message grow in height in a narrow panel instead of forcing the banner wide.
  message->setWordWrap(true);
  message->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  message->setFont(InterfaceFonts::callout(message->font()));
  column->addWidget(message);
  auto* useLocal = new QPushButton(QString::fromStdString(L::text("shooting.library.useLocal")), this);
  useLocal->setObjectName("useLocalLibrary");
  useLocal->setFlat(true);
  // Inside a dialog, a push button is auto-default and could be triggered by Return; switching
  // library should take a deliberate click.
  useLocal->setAutoDefault(false);
  useLocal->setFont(InterfaceFonts::callout(useLocal->font()));
  useLocal->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  connect(useLocal, &QPushButton::clicked, this, [this] {
    // An empty callback is allowed; the click then does nothing.
    if (onUseLocal_) onUseLocal_();
  });
  column->addWidget(useLocal, 0, Qt::AlignLeft);
  // The stretch gives the column all width left over by the symbol.
  row->addLayout(column, 1);
  setAccessibleName(title->text() + ". " + message->text());
}

void ShootingLibraryWarningBanner::setKind(KelmoraLibraryVolumeKind kind) {
  if (kind == kind_) return;
  kind_ = kind;
  // For an opened banner this sets the same title again, since titleKey() ignores the kind there.
  title_->setText(QString::fromStdString(L::text(titleKey(kind, opened_))));
}

void ShootingLibraryWarningBanner::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor fill = warningRed();
  fill.setAlphaF(0.12f);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), 8, 8);
  // Painted on the banner itself, so the labels and the button, being child widgets, appear on top
  // of the tint.
  painter.fillPath(shape, fill);
  QFrame::paintEvent(event);
}

}  // namespace kelmora
