/*
 * Supplies the frame and rows from which a card is assembled. A card calls makeFrame() once, then
 * for each redraw calls clear(), adds its rows and ends with present(). Rows are mostly created
 * without a parent and get the card as parent when they enter its column. Old widgets outlive
 * clear() until the event loop deletes them, so present() has to tell them from the new ones.
 */
#include "Mac/Shell/Views/ShootingCardParts.hpp"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/PlainToolTip.hpp"

namespace kelmora::ShootingCardParts {

namespace {

constexpr int kInset = 16;
constexpr int kRowSpacing = 8;
constexpr int kCornerRadius = 12;

QString qt(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

QVBoxLayout* makeFrame(QFrame* card, int width) {
  card->setFixedWidth(width);
  card->setAutoFillBackground(false);
  // Lets the style sheet's background be painted on the card.
  card->setAttribute(Qt::WA_StyledBackground, true);
  // The object name is copied into the selector now, so it must be set before this call. The
  // selector also keeps the border off the labels inside, since QLabel is a QFrame too.
  card->setStyleSheet(QStringLiteral("QFrame#%1 { background: palette(window); border: 1px solid "
                                     "rgba(0, 0, 0, 28); border-radius: %2px; }")
                          .arg(card->objectName())
                          .arg(kCornerRadius));
  auto* shadow = new QGraphicsDropShadowEffect(card);
  shadow->setColor(QColor(0, 0, 0, static_cast<int>(0.18 * 255)));
  shadow->setBlurRadius(16);
  shadow->setOffset(0, 6);
  card->setGraphicsEffect(shadow);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(kInset, kInset, kInset, kInset);
  column->setSpacing(kRowSpacing);
  column->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return column;
}

void present(QFrame* card) {
  card->show();
  for (QWidget* child : card->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    // Widgets hidden by retire() are still children here and carry this attribute, so they stay
    // hidden. A freshly added child has had no explicit show or hide and is shown at once.
    if (!child->testAttribute(Qt::WA_WState_ExplicitShowHide)) child->show();
  }
  // The layout must take in the newly shown children before adjustSize() asks for its size.
  if (QLayout* layout = card->layout()) layout->activate();
  card->adjustSize();
}

// Later, not now: the button whose click made the card redraw is still in its signal.
void retire(QWidget* widget) {
  if (widget == nullptr) return;
  widget->hide();
  widget->deleteLater();
}

void clear(QVBoxLayout* column) {
  while (QLayoutItem* item = column->takeAt(0)) {
    // Button rows are nested layouts: their widgets are children of the card, so deleting the
    // layout alone would leave them on screen. Only one level of nesting is emptied.
    if (QLayout* inner = item->layout()) {
      while (QLayoutItem* child = inner->takeAt(0)) {
        retire(child->widget());
        delete child;
      }
    }
    // A layout or spacer item has no widget; retire() ignores the null.
    retire(item->widget());
    delete item;
  }
}

QLabel* label(const QString& text, TextStyle style, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  QFont font = l->font();
  switch (style) {
    case TextStyle::headline:
      font.setBold(true);
      break;
    case TextStyle::body:
      break;
    case TextStyle::callout:
      font.setPointSizeF(font.pointSizeF() * 0.92);
      break;
    case TextStyle::caption:
      font.setPointSizeF(font.pointSizeF() * 0.85);
      font.setStyleHint(QFont::Monospace);
      font.setFamily(QStringLiteral("monospace"));
      break;
  }
  l->setFont(font);
  if (style == TextStyle::callout || style == TextStyle::caption) {
    QPalette palette = l->palette();
    // The colour is read from the palette as it stands now and stored in the label's own palette.
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    l->setPalette(palette);
  }
  return l;
}

QWidget* spinner(QWidget* parent) {
  auto* bar = new QProgressBar(parent);
  bar->setObjectName("cardSpinner");
  bar->setRange(0, 0);  // busy, without a value
  bar->setTextVisible(false);
  bar->setFixedSize(48, 8);
  return bar;
}

std::int64_t percent(std::int64_t transferred, std::int64_t total) {
  // Guards the division as well. Otherwise 1 of 8 is 12.5 and gives 13, a negative count is taken
  // as 0, and 3 of 2 gives 150, as there is no upper limit.
  if (total < 1) return 0;
  return static_cast<std::int64_t>(std::llround(static_cast<double>(std::max<std::int64_t>(transferred, 0)) /
                                                static_cast<double>(total) * 100.0));
}

void addProgressBlock(QVBoxLayout* column, int width, const std::string& currentName,
                      const QString& countText, std::int64_t total, std::int64_t transferredBytes,
                      std::optional<std::int64_t> totalBytes) {
  if (!currentName.empty()) {
    auto* name = label({}, TextStyle::body);
    name->setObjectName("cardCurrentName");
    // The text gets the card's width less both insets: 300 leaves 268. The tool tip below keeps
    // the full name.
    const int room = width - 2 * kInset;
    name->setText(name->fontMetrics().elidedText(qt(currentName), Qt::ElideMiddle, room));
    name->setToolTip(plainToolTip(qt(currentName)));
    column->addWidget(name);
  }
  if (total >= 1) {
    auto* count = label(countText, TextStyle::callout);
    count->setObjectName("cardCount");
    column->addWidget(count);
  }
  if (totalBytes && *totalBytes >= 1) {
    const std::int64_t shown = std::max<std::int64_t>(transferredBytes, 0);
    auto* bytes =
        label(qt(L::format("shooting.import.bytes", {L::byteCount(shown), L::byteCount(*totalBytes)})),
              TextStyle::callout);
    bytes->setObjectName("cardBytes");
    column->addWidget(bytes);
    auto* bar = new QProgressBar;
    bar->setObjectName("cardProgress");
    bar->setTextVisible(false);
    // A fixed scale of 1000 steps, because QProgressBar holds int values and byte counts are
    // 64-bit. 1 MB of 4 MB sets 250; the value is clamped before the cast, so more bytes than the
    // total still show a full bar.
    bar->setRange(0, 1000);
    bar->setValue(static_cast<int>(std::clamp<double>(
        static_cast<double>(shown) / static_cast<double>(*totalBytes) * 1000.0, 0.0, 1000.0)));
    bar->setFixedHeight(6);
    column->addWidget(bar);
    auto* share =
        label(qt(L::format("shooting.import.percent", {percent(shown, *totalBytes)})), TextStyle::caption);
    share->setObjectName("cardPercent");
    column->addWidget(share);
  } else {
    // With the total unknown or below 1 there is no share to show, so the spinner replaces the
    // bytes line, bar and percentage.
    column->addWidget(spinner());
  }
}

QLabel* failureLine(const std::string& name, const std::string& reason) {
  const std::string reasonText =
      L::text(reason == "empty" ? "shooting.import.error.empty" : "shooting.import.error.copy");
  auto* line = label(qt(L::format("shooting.import.failureLine", {name, reasonText})), TextStyle::callout);
  line->setObjectName("cardFailure");
  line->setWordWrap(true);
  // Wrapped text beyond this height is cut off, so a long file name can't stretch the card.
  line->setMaximumHeight(line->fontMetrics().lineSpacing() * 2 + 2);  // at most two lines
  return line;
}

QBoxLayout* addButtonRow(QVBoxLayout* column) {
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  // The stretch comes first and pushes the buttons added later to the end of the row.
  row->addStretch(1);
  column->addLayout(row);
  return row;
}

QPushButton* button(QBoxLayout* row, const char* key, const QString& objectName, bool isDefault) {
  auto* b = new QPushButton(qt(L::text(key)));
  b->setObjectName(objectName);
  b->setDefault(isDefault);
  // Auto-default follows the same flag, so in a dialog a secondary button doesn't take over the
  // Enter key just by having the focus.
  b->setAutoDefault(isDefault);
  row->addWidget(b);
  return b;
}

}  // namespace kelmora::ShootingCardParts
