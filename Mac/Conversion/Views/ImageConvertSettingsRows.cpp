/*
 * Builds the rows for format, size, quality and file-size limit, and carries values between their
 * controls and the profiles store. To keep refresh() from writing back what it has just shown, the
 * handlers listen to signals that only the user causes (activated, clicked, textEdited); the
 * slider has no such signal in use and is guarded by a flag instead. The size row also depends on
 * the aspect link given to setAspectLink(), which decides whether typing one side sets the other.
 * Text fields that hold the keyboard focus are not rewritten, so a refresh cannot disturb typing.
 */
#include "Mac/Conversion/Views/ImageConvertSettingsRows.hpp"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Mac/Conversion/ImageConvertProfilesStore.hpp"
#include "Mac/Conversion/Views/ImageConvertInspectorParts.hpp"
#include "Mac/Conversion/Views/ImageConvertViewTexts.hpp"

namespace kelmora {

namespace T = ImageConvertViewTexts;

namespace {

// Puts the labelled row as the only child of `owner`.
void installRow(QWidget* owner, const QString& title, QWidget* content,
                const ImageConvertExportLayout& layout) {
  // Qt accepts one top-level layout for a widget, so this may run only once for each row.
  auto* box = new QVBoxLayout(owner);
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(new ImageConvertLabeledRow(title, content, layout, owner));
}

// Applies `change` to a copy and hands the store the whole result, so fields that `change` leaves
// alone keep their current values. Each call is a write of its own: two calls in a row let the
// store hold the half-changed settings in between.
template <class F>
void editSettings(ImageConvertProfilesStore& profiles, F&& change) {
  ImageConvertSettings settings = *profiles.settings();
  change(settings);
  profiles.setSettings(settings);
}

QLabel* captionLabel(const QString& text, QWidget* parent, const char* name) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  // Keeps a text that happens to contain markup characters from being drawn as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() * 0.85);
  label->setFont(font);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

constexpr int kSliderSteps = 1000;  // the slider runs over 0.15...1.0 in steps of 0.001

// A number field `fieldWidth` wide that gives way in a narrow pane down to the room of five digits, so
// the unit or the control beside it is never pushed out of sight.
void makeNumberField(QLineEdit& edit, const ImageConvertExportLayout& layout) {
  // The smaller of the two becomes the minimum, so it can never exceed the maximum set below. If
  // five zeros measure 40, `digits` is 56: a fieldWidth of 90 gives a range of 56 to 90, and a
  // fieldWidth of 50 fixes the field at 50.
  const int digits = edit.fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 16;
  edit.setMinimumWidth(std::min(digits, layout.fieldWidth));
  edit.setMaximumWidth(layout.fieldWidth);
  edit.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

}  // namespace

QString ImageConvertExportUI::localizedFormatLabel(ImageConvertOutputFormat format) {
  // There is no default branch, so a compiler can warn when a new format is not handled. A number
  // cast to the enum that matches no case ends in the null string below.
  switch (format) {
    case ImageConvertOutputFormat::jpeg:
      return T::text("image_convert.format.jpeg");
    case ImageConvertOutputFormat::png:
      return T::text("image_convert.format.png");
    case ImageConvertOutputFormat::webp:
      return T::text("image_convert.format.webp");
    case ImageConvertOutputFormat::heic:
      return T::text("image_convert.format.heic");
    case ImageConvertOutputFormat::tiff:
      return T::text("image_convert.format.tiff");
  }
  return {};
}

// ---- format ----

ImageConvertFormatPickerRow::ImageConvertFormatPickerRow(ImageConvertProfilesStore& profiles,
                                                         const ImageConvertExportLayout& layout,
                                                         QWidget* parent)
    : QWidget(parent), profiles_(profiles), picker_(new ImageConvertElidingPicker) {
  picker_->setObjectName("formatPicker");
  picker_->setMaximumWidth(layout.controlMaxWidth);
  for (auto format : kImageConvertOutputFormats) {
    // The enum's number travels as item data, and both the handler and refresh() go by it, so the
    // order of the entries carries no meaning.
    picker_->addItem(ImageConvertExportUI::localizedFormatLabel(format), static_cast<int>(format));
  }
  connect(picker_, &QComboBox::activated, this, [this](int index) {
    const auto format = static_cast<ImageConvertOutputFormat>(picker_->itemData(index).toInt());
    editSettings(profiles_, [&](ImageConvertSettings& s) { s.format = format; });
  });
  installRow(this, T::text("image_convert.format"), picker_, layout);
  refresh();
}

void ImageConvertFormatPickerRow::refresh() {
  picker_->setCurrentIndex(picker_->findData(static_cast<int>(profiles_.settings()->format)));
}

void ImageConvertFormatPickerRow::setBusy(bool busy) {
  picker_->setEnabled(!busy);
}

// ---- size ----

ImageConvertSizeRow::ImageConvertSizeRow(ImageConvertProfilesStore& profiles,
                                         const ImageConvertExportLayout& layout, QWidget* parent)
    : QWidget(parent), profiles_(profiles) {
  auto* content = new QWidget;
  content->setMaximumWidth(layout.controlMaxWidth);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  auto* segments = new QWidget(content);
  auto* segmentRow = new QHBoxLayout(segments);
  segmentRow->setContentsMargins(0, 0, 0, 0);
  segmentRow->setSpacing(0);
  // A button group is exclusive by default: checking one segment unchecks the other, and clicking
  // the checked one leaves it checked.
  auto* group = new QButtonGroup(segments);
  original_ = new QToolButton(segments);
  maximum_ = new QToolButton(segments);
  original_->setObjectName("sizeOriginal");
  maximum_->setObjectName("sizeMaximum");
  original_->setText(T::text("image_convert.size.original"));
  maximum_->setText(T::text("image_convert.size.maximum"));
  for (QToolButton* b : {original_, maximum_}) {
    b->setCheckable(true);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    group->addButton(b);
    segmentRow->addWidget(b);
  }
  connect(original_, &QToolButton::clicked, this, [this] { chooseMode(SizeMode::original); });
  connect(maximum_, &QToolButton::clicked, this, [this] { chooseMode(SizeMode::maximum); });
  column->addWidget(segments);

  bounds_ = new QWidget(content);
  auto* boundsColumn = new QVBoxLayout(bounds_);
  boundsColumn->setContentsMargins(0, 0, 0, 0);
  boundsColumn->setSpacing(8);
  auto* fields = new QHBoxLayout;
  fields->setSpacing(8);
  // Each call appends to `fields` at once, so the order of the calls and addWidget() lines below
  // is the order on screen: width, link sign, height, unit.
  auto field = [&](const char* titleKey, const char* name) {
    auto* box = new QWidget(bounds_);
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(2);
    QLabel* title = captionLabel(T::text(titleKey), box, "fieldTitle");
    title->setWordWrap(false);
    stack->addWidget(title);
    auto* edit = new QLineEdit(box);
    edit->setObjectName(name);
    edit->setPlaceholderText("0");
    makeNumberField(*edit, layout);
    edit->setFixedHeight(edit->sizeHint().height());
    edit->setAlignment(Qt::AlignCenter);
    stack->addWidget(edit);
    fields->addWidget(box, 0, Qt::AlignBottom);
    return edit;
  };
  width_ = field("image_convert.size.width", "widthField");
  linkSymbol_ = new QLabel(QStringLiteral("\u21c4"), bounds_);
  linkSymbol_->setObjectName("linkSymbol");
  linkSymbol_->setToolTip(T::text("image_convert.size.linked"));
  linkSymbol_->setAccessibleName(T::text("image_convert.size.linked"));
  fields->addWidget(linkSymbol_, 0, Qt::AlignBottom);
  height_ = field("image_convert.size.height", "heightField");
  auto* px = captionLabel(QStringLiteral("px"), bounds_, "pxLabel");
  px->setWordWrap(false);
  fields->addWidget(px, 0, Qt::AlignBottom);
  fields->addStretch(1);
  boundsColumn->addLayout(fields);
  mixedNote_ = captionLabel(T::text("image_convert.size.mixed"), bounds_, "mixedNote");
  boundsColumn->addWidget(mixedNote_);
  boundsColumn->addWidget(captionLabel(T::text("image_convert.size.hint"), bounds_, "sizeHint"));
  column->addWidget(bounds_);

  // textEdited stays silent on setText(), so when a linked edit rewrites the other field, that
  // field does not answer with an edit of its own and start a loop.
  connect(width_, &QLineEdit::textEdited, this,
          [this](const QString& t) { applyTyped(t, SizeField::width); });
  connect(height_, &QLineEdit::textEdited, this,
          [this](const QString& t) { applyTyped(t, SizeField::height); });
  installRow(this, T::text("image_convert.size.title"), content, layout);
  refresh();
}

// The mode is not stored but derived from the two bounds, so picking another profile changes it
// without further work.
ImageConvertSizeRow::SizeMode ImageConvertSizeRow::mode() const {
  const auto& s = *profiles_.settings();
  return ImageConvertSizeUILogic::isOriginalSize(s.maxWidth, s.maxHeight) ? SizeMode::original
                                                                          : SizeMode::maximum;
}

void ImageConvertSizeRow::chooseMode(SizeMode mode) {
  if (mode == SizeMode::maximum) {
    // A second click on the chosen segment must not replace bounds the user has typed with the
    // default. mode() reads the store, so it still tells the state before the click, although the
    // button is already checked.
    if (this->mode() == SizeMode::maximum) return;
    // Both sides get the same default whatever the aspect link says; the link takes effect with
    // the next typed value.
    editSettings(profiles_, [](auto& s) { s.maxWidth = ImageConvertSizeUILogic::defaultMaxDimension; });
    editSettings(profiles_, [](auto& s) { s.maxHeight = ImageConvertSizeUILogic::defaultMaxDimension; });
  } else {
    editSettings(profiles_, [](auto& s) { s.maxWidth.reset(); });
    editSettings(profiles_, [](auto& s) { s.maxHeight.reset(); });
  }
  refresh();
}

void ImageConvertSizeRow::applyTyped(const QString& text, SizeField field) {
  auto value = ImageConvertExportAspect::parsePositivePixel(text.toStdString());
  // An emptied or unusable text keeps the last bound, so clearing the field to type a new number
  // does not switch the row back to original size.
  if (!value) return;
  const bool editingWidth = field == SizeField::width;
  editSettings(profiles_, [&](ImageConvertSettings& s) {
    (editingWidth ? s.maxWidth : s.maxHeight) = *value;
    // For linked sources of 6000 x 4000, typing a width of 1500 sets the height to 1000. This
    // happens at every keystroke, so the intermediate 150 has already set it to 100. With any
    // other kind of link the opposite bound stays as it was.
    if (link_.kind == ImageConvertExportAspect::Link::Kind::linked) {
      (editingWidth ? s.maxHeight : s.maxWidth) =
          ImageConvertExportAspect::linkedPixel(*value, link_.sourceWidth, link_.sourceHeight, editingWidth);
    }
  });
  syncUnfocusedFields();
}

void ImageConvertSizeRow::syncUnfocusedFields() {
  const auto& s = *profiles_.settings();
  // A missing bound, or one below 1, becomes an empty text, which lets the placeholder "0" show.
  auto shown = [](const std::optional<std::int64_t>& v) {
    return v && *v >= 1 ? QString::number(static_cast<qlonglong>(*v)) : QString();
  };
  // setText() would move the cursor to the end and drop the undo history, so a focused field is
  // left alone and an unfocused one is set only when its text really differs.
  if (!width_->hasFocus() && width_->text() != shown(s.maxWidth)) width_->setText(shown(s.maxWidth));
  if (!height_->hasFocus() && height_->text() != shown(s.maxHeight)) height_->setText(shown(s.maxHeight));
}

// Changes what later typing does and which note is visible; bounds already in the store are not
// recalculated.
void ImageConvertSizeRow::setAspectLink(const ImageConvertExportAspect::Link& link) {
  link_ = link;
  refresh();
}

void ImageConvertSizeRow::refresh() {
  const bool maximum = mode() == SizeMode::maximum;
  original_->setChecked(!maximum);
  maximum_->setChecked(maximum);
  bounds_->setVisible(maximum);
  // The link sign and the mixed note are children of bounds_, so in original mode they stay hidden
  // whatever is set here.
  linkSymbol_->setVisible(link_.kind == ImageConvertExportAspect::Link::Kind::linked);
  mixedNote_->setVisible(link_.kind == ImageConvertExportAspect::Link::Kind::mixed);
  syncUnfocusedFields();
}

void ImageConvertSizeRow::setBusy(bool busy) {
  for (QWidget* w : std::initializer_list<QWidget*>{original_, maximum_, width_, height_})
    w->setEnabled(!busy);
}

// ---- quality ----

ImageConvertQualityRow::ImageConvertQualityRow(ImageConvertProfilesStore& profiles,
                                               const ImageConvertExportLayout& layout, QWidget* parent)
    : QWidget(parent), profiles_(profiles) {
  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  slider_ = new QSlider(Qt::Horizontal, content);
  slider_->setObjectName("qualitySlider");
  // The lower end, 150, stands for 0.15 at 1000 steps. It has to agree with the 0.15 used for
  // clamping in the handler and in refresh().
  slider_->setRange(150, kSliderSteps);
  slider_->setMaximumWidth(layout.sliderMaxWidth);
  slider_->setMinimumWidth(120);
  percent_ = new QLabel(content);
  percent_->setObjectName("qualityPercent");
  percent_->setMinimumWidth(44);
  percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QFont digits = percent_->font();
  digits.setStyleHint(QFont::Monospace);
  digits.setFamily("monospace");
  percent_->setFont(digits);
  row->addWidget(slider_, 1);
  row->addWidget(percent_);
  connect(slider_, &QSlider::valueChanged, this, [this](int v) {
    // valueChanged fires for setValue() too. Without this test, merely showing a profile's quality
    // would turn its strategy into a custom one.
    if (refreshing_) return;
    // A position of 823 gives 0.823. `x` is fixed before the two writes, so a refresh() between
    // them could move the slider but not alter the value being stored.
    const double x = std::clamp(v / double(kSliderSteps), 0.15, 1.0);
    editSettings(profiles_, [](auto& s) { s.qualityStrategy = ImageConvertQualityStrategy::custom; });
    editSettings(profiles_, [x](auto& s) { s.customQuality = x; });
  });
  installRow(this, T::text("image_convert.quality"), content, layout);
  refresh();
}

void ImageConvertQualityRow::refresh() {
  const auto& s = *profiles_.settings();
  setVisible(supportsLossyQuality(s.format));
  const double q = s.effectiveQuality();
  refreshing_ = true;
  // Infinity and NaN are sorted out first, since clamp() would let a NaN through and lround() has
  // no meaningful result for it; they land on the low end.
  const double clamped = std::isfinite(q) ? std::clamp(q, 0.15, 1.0) : 0.15;
  // Rounded rather than cut off, so that a product a hair below 850 still puts the slider at 850.
  slider_->setValue(static_cast<int>(std::lround(clamped * kSliderSteps)));
  refreshing_ = false;
  // A hand-edited quality far outside the range shows the nearer end of the 64-bit range.
  const double n = std::isfinite(q) ? std::round(q * 100.0) : 0.0;
  // The label shows the unclamped quality: 2.5 reads 250 % while the slider rests at its upper
  // end. Casting a double outside the range of long long is undefined, and 9.2e18 lies just below
  // that limit of about 9.22e18, so larger values are replaced before the cast.
  const long long shown = n >= 9.2e18    ? std::numeric_limits<long long>::max()
                          : n <= -9.2e18 ? std::numeric_limits<long long>::min()
                                         : static_cast<long long>(n);
  percent_->setText(QStringLiteral("%1 %").arg(shown));
}

void ImageConvertQualityRow::setBusy(bool busy) {
  slider_->setEnabled(!busy);
}

// ---- size limit ----

ImageConvertSizeLimitRow::ImageConvertSizeLimitRow(ImageConvertProfilesStore& profiles,
                                                   const ImageConvertExportLayout& layout, QWidget* parent)
    : QWidget(parent), profiles_(profiles) {
  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  enabled_ = new QCheckBox(content);
  enabled_->setObjectName("sizeLimitEnabled");
  value_ = new QLineEdit(content);
  value_->setObjectName("sizeLimitValue");
  makeNumberField(*value_, layout);
  unit_ = new QComboBox(content);
  unit_->setObjectName("sizeLimitUnit");
  unit_->addItem(QStringLiteral("KB"), static_cast<int>(ImageConvertSizeLimitUnit::kilobytes));
  unit_->addItem(QStringLiteral("MB"), static_cast<int>(ImageConvertSizeLimitUnit::megabytes));
  unit_->setFixedWidth(72);
  row->addWidget(enabled_);
  row->addWidget(value_);
  row->addWidget(unit_);
  row->addStretch(1);
  connect(enabled_, &QCheckBox::clicked, this,
          [this](bool on) { editSettings(profiles_, [on](auto& s) { s.sizeLimitEnabled = on; }); });
  connect(value_, &QLineEdit::textEdited, this, [this](const QString& text) {
    bool ok = false;
    // The default locale reads the text here and writes it in refresh(), so both agree on the
    // decimal sign: under a German locale "1,5" is 1.5. An empty or half-typed text fails to parse
    // and leaves the stored value alone.
    const double v = QLocale().toDouble(text.trimmed(), &ok);
    if (ok && std::isfinite(v)) editSettings(profiles_, [v](auto& s) { s.sizeLimitValue = v; });
  });
  connect(unit_, &QComboBox::activated, this, [this](int index) {
    const auto unit = static_cast<ImageConvertSizeLimitUnit>(unit_->itemData(index).toInt());
    // Only the unit changes and the number is not converted: 500 KB becomes 500 MB.
    editSettings(profiles_, [unit](auto& s) { s.sizeLimitUnit = unit; });
  });
  installRow(this, T::text("image_convert.size_limit.short"), content, layout);
  refresh();
}

void ImageConvertSizeLimitRow::refresh() {
  const auto& s = *profiles_.settings();
  // setChecked() does not emit `clicked`, so showing the state writes nothing back.
  enabled_->setChecked(s.sizeLimitEnabled);
  bool ok = false;
  const double typed = QLocale().toDouble(value_->text().trimmed(), &ok);
  if (!value_->hasFocus() || !ok || typed != s.sizeLimitValue) {
    // The 'g' form drops trailing zeros, so 500.0 appears as 500. A focused field keeps the user's
    // own text.
    if (!value_->hasFocus()) value_->setText(QLocale().toString(s.sizeLimitValue, 'g', 12));
  }
  unit_->setCurrentIndex(unit_->findData(static_cast<int>(s.sizeLimitUnit)));
  // The limit may have been switched on or off since the last call, so the enabled states are
  // worked out again from the remembered busy flag.
  setBusy(busy_);
}

void ImageConvertSizeLimitRow::setBusy(bool busy) {
  // Remembered for refresh(), which would otherwise unlock the row in the middle of a busy phase.
  busy_ = busy;
  const bool limit = profiles_.settings()->sizeLimitEnabled;
  enabled_->setEnabled(!busy);
  // The number and the unit need both conditions: with the limit off and the row not busy, only
  // the check box can be used.
  value_->setEnabled(!busy && limit);
  unit_->setEnabled(!busy && limit);
}

}  // namespace kelmora
