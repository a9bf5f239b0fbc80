/*
 * Builds the widgets the conversion settings inspector is laid out with, and resolves their icons
 * by symbol name. The picker does its own text shortening: painting and tooltip both go through
 * the same shortened string, so what is drawn and what the tooltip test compares cannot drift
 * apart. The export header nests the section title when a symbol is named and borrows its icon
 * label. Child widgets belong to their Qt parents, so the raw pointers kept here are for access
 * and not for deletion.
 */
#include "Mac/Conversion/Views/ImageConvertInspectorParts.hpp"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>

#include "Mac/Foundation/Views/PlainToolTip.hpp"

#include "Mac/Conversion/Views/ImageConvertViewTexts.hpp"

namespace kelmora {

namespace T = ImageConvertViewTexts;

namespace {

// The inspector's symbols: the desktop theme's icon of the same meaning where the theme has one, else the
// style's own, which every machine has; a name not listed gives a null icon.
QIcon sectionSymbol(std::string_view name, const QStyle& style) {
  struct Symbol {
    std::string_view name;
    const char* themeName;
    QStyle::StandardPixmap standard;
  };
  // The lookup compares names exactly and in order; a new symbol needs a row here or its icon
  // stays null.
  static constexpr Symbol symbols[] = {
      {"square.and.arrow.up", "document-export", QStyle::SP_ArrowUp},
      {"bookmark", "bookmark-new", QStyle::SP_DialogSaveButton},
      {"slider.horizontal.3", "configure", QStyle::SP_FileDialogDetailedView},
  };
  for (const Symbol& symbol : symbols) {
    if (symbol.name != name) continue;
    const QString themeName = QString::fromLatin1(symbol.themeName);
    return QIcon::hasThemeIcon(themeName) ? QIcon::fromTheme(themeName) : style.standardIcon(symbol.standard);
  }
  return {};
}

}  // namespace

ImageConvertElidingPicker::ImageConvertElidingPicker(QWidget* parent) : QComboBox(parent) {
  // Makes sizeHint() follow the longest choice as items change; minimumSizeHint() below is what
  // lets a layout go narrower than that.
  setSizeAdjustPolicy(QComboBox::AdjustToContents);
  connect(this, &QComboBox::currentTextChanged, this, [this] { updateToolTip(); });
}

int ImageConvertElidingPicker::textRoom() const {
  QStyleOptionComboBox option;
  initStyleOption(&option);
  QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  // The edit field rectangle already leaves out the arrow. A field 100 wide has 98 for text, and
  // with a 16 wide icon 98 - (16 + 4) = 78.
  int room = field.width() - 2;  // the style draws the text one pixel inside the field on each side
  if (!option.currentIcon.isNull()) room -= option.iconSize.width() + 4;
  // A very narrow picker could go below zero here, so the width given to the elision stops at 0.
  return std::max(room, 0);
}

QString ImageConvertElidingPicker::shownText() const {
  const QString whole = currentText();
  const int room = textRoom();
  return fontMetrics().horizontalAdvance(whole) <= room
             ? whole
             : fontMetrics().elidedText(whole, Qt::ElideRight, room);
}

QSize ImageConvertElidingPicker::minimumSizeHint() const {
  // A few letters and the ellipsis: enough to tell the choices apart, and the whole text a hover away.
  QStyleOptionComboBox option;
  initStyleOption(&option);
  const QSize letters(fontMetrics().horizontalAdvance(QStringLiteral("Mmmmm\u2026")), fontMetrics().height());
  QSize least = style()->sizeFromContents(QStyle::CT_ComboBox, &option, letters, this);
  // Capped by the preferred width: a picker whose choices are all shorter than the sample letters
  // must not demand more room than it asks for.
  least.setWidth(std::min(least.width(), sizeHint().width()));
  least.setHeight(std::max(least.height(), QComboBox::minimumSizeHint().height()));
  return least;
}

// Draws the frame from the untouched option first, then swaps in the shortened text and draws the
// label over it. The style would otherwise paint the whole text and clip it without an ellipsis.
void ImageConvertElidingPicker::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  painter.setPen(palette().color(QPalette::Text));
  QStyleOptionComboBox option;
  initStyleOption(&option);
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  option.currentText = shownText();
  painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void ImageConvertElidingPicker::resizeEvent(QResizeEvent* event) {
  QComboBox::resizeEvent(event);
  // A new width can cut the text or free it without the choice changing, so the signal alone would
  // leave a stale tooltip.
  updateToolTip();
}

void ImageConvertElidingPicker::updateToolTip() {
  // An empty string removes the tooltip, so text that fits has none.
  setToolTip(shownText() != currentText() ? plainToolTip(currentText()) : QString());
}

ImageConvertLabeledRow::ImageConvertLabeledRow(const QString& title, QWidget* content,
                                               const ImageConvertExportLayout& layout, QWidget* parent)
    : QWidget(parent), label_(new QLabel(title, this)), content_(content) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  label_->setTextFormat(Qt::PlainText);
  label_->setObjectName("rowLabel");
  // The same width in each row lines the controls up in one column; longer titles wrap instead of
  // widening it.
  label_->setFixedWidth(layout.labelWidth);
  label_->setWordWrap(true);
  label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label_->setForegroundRole(QPalette::PlaceholderText);
  row->addWidget(label_, 0);
  content_->setParent(this);
  // Stretch 1 against the label's 0 gives the control all the remaining width.
  row->addWidget(content_, 1);
}

ImageConvertSectionDivider::ImageConvertSectionDivider(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::HLine);
  setFrameShadow(QFrame::Sunken);
  setContentsMargins(0, 2, 0, 2);
}

QLabel* makeImageConvertSectionTitle(const QString& title, QWidget* parent) {
  auto* label = new QLabel(title, parent);
  label->setTextFormat(Qt::PlainText);
  QFont font = label->font();
  font.setBold(true);
  // Relative to the inherited font: 10 points become 11.
  font.setPointSizeF(font.pointSizeF() * 1.1);
  label->setFont(font);
  return label;
}

ImageConvertInspectorSectionTitle::ImageConvertInspectorSectionTitle(const QString& title,
                                                                     std::string_view systemImage,
                                                                     QWidget* parent)
    : QWidget(parent) {
  auto* pair = new QHBoxLayout(this);
  pair->setContentsMargins(0, 0, 0, 0);
  pair->setSpacing(6);
  symbol_ = new QLabel(this);
  symbol_->setObjectName("sectionSymbol");
  title_ = makeImageConvertSectionTitle(title, this);
  // The symbol stands as tall as the title's letters.
  const int side = title_->fontMetrics().height();
  // The size is in points and the ratio adds the pixels: a side of 16 on a display of ratio 2 asks
  // for 32 pixels. A null icon yields a null pixmap and leaves the title alone.
  symbol_->setPixmap(sectionSymbol(systemImage, *style()).pixmap(QSize(side, side), devicePixelRatioF()));
  pair->addWidget(symbol_);
  pair->addWidget(title_);
  pair->addStretch(1);
}

ImageConvertExportSectionHeader::ImageConvertExportSectionHeader(const QString& title,
                                                                 std::optional<std::string_view> systemImage,
                                                                 bool showsSaveProfile,
                                                                 std::function<void()> onSaveProfile,
                                                                 QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  if (systemImage) {
    auto* heading = new ImageConvertInspectorSectionTitle(title, *systemImage, this);
    symbol_ = heading->symbol();
    row->addWidget(heading);
  } else {
    row->addWidget(makeImageConvertSectionTitle(title, this));
  }
  row->addStretch(1);
  if (showsSaveProfile && onSaveProfile) {
    save_ = new QPushButton(T::text("image_convert.profile.save_button"), this);
    save_->setObjectName("saveProfile");
    save_->setIcon(sectionSymbol("bookmark", *style()));
    save_->setToolTip(T::text("image_convert.profile.save"));
    // The action is moved into the connection and lives as long as it does; onSaveProfile is empty
    // afterwards, so the test above has to come first.
    QObject::connect(save_, &QPushButton::clicked, this, [action = std::move(onSaveProfile)] { action(); });
    row->addWidget(save_);
  }
}

void ImageConvertExportSectionHeader::setBusy(bool busy) {
  // Without a save button there is nothing to disable and the call does nothing.
  if (save_ != nullptr) save_->setEnabled(!busy);
}

}  // namespace kelmora
