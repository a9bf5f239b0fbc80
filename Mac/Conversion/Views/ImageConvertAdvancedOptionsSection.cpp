/*
 * Builds a column of conversion choices, with a colour profile picker, a metadata checkbox and two
 * indented checkboxes that depend on it, and ties them to the settings in the profiles store. User
 * input goes one way, from a control's signal through a copy of the settings back into the store.
 * The other way, refresh() reads the store into the controls and ends in setBusy(), which works
 * out what is enabled from the busy flag and the metadata choice together.
 */
#include "Mac/Conversion/Views/ImageConvertAdvancedOptionsSection.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

#include "Mac/Conversion/ImageConvertProfilesStore.hpp"
#include "Mac/Conversion/Views/ImageConvertInspectorParts.hpp"
#include "Mac/Conversion/Views/ImageConvertViewTexts.hpp"

namespace kelmora {

namespace T = ImageConvertViewTexts;

// The store is kept by reference, so it must outlive this widget. Its settings must already be
// readable here, because the constructor ends by calling refresh().
ImageConvertAdvancedOptionsSection::ImageConvertAdvancedOptionsSection(ImageConvertProfilesStore& profiles,
                                                                       const ImageConvertExportLayout& layout,
                                                                       QWidget* parent)
    : QWidget(parent), profiles_(profiles) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(layout.rowSpacing);
  auto* heading = new ImageConvertInspectorSectionTitle(T::text("image_convert.additional.title"),
                                                        "slider.horizontal.3", this);
  heading->setObjectName("advancedTitle");
  column->addWidget(heading);

  color_ = new ImageConvertElidingPicker;
  color_->setObjectName("colorProfile");
  color_->setMaximumWidth(layout.controlMaxWidth);
  // Each entry carries its enum value as item data, so reading and selecting go by value and the
  // entries can be reordered freely.
  color_->addItem(T::text("image_convert.color.srgb"), static_cast<int>(ImageConvertColorProfile::sRGB));
  color_->addItem(T::text("image_convert.color.preserve"),
                  static_cast<int>(ImageConvertColorProfile::preserveSource));
  column->addWidget(new ImageConvertLabeledRow(T::text("image_convert.color_profile"), color_, layout, this));

  auto* metadataBox = new QWidget;
  auto* metadataColumn = new QVBoxLayout(metadataBox);
  metadataColumn->setContentsMargins(0, 0, 0, 0);
  metadataColumn->setSpacing(8);
  metadata_ = new QCheckBox(metadataBox);
  metadata_->setObjectName("includeMetadata");
  // Its label is the row's title; a screen reader still needs to hear it on the box itself.
  metadata_->setAccessibleName(T::text("image_convert.metadata.include"));
  metadataColumn->addWidget(metadata_);
  // Builds one indented row and hands back two widgets: the box as the result, the label through
  // `title`, a reference to the member pointer that refresh() later recolours.
  auto child = [&](const char* key, const char* name, QLabel*& title) {
    auto* row = new QWidget(metadataBox);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(18, 0, 0, 0);
    line->setSpacing(8);
    auto* box = new QCheckBox(row);
    box->setObjectName(name);
    title = new QLabel(T::text(key), row);
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    line->addWidget(box);
    line->addWidget(title, 1);
    metadataColumn->addWidget(row);
    return box;
  };
  attributes_ = child("image_convert.metadata.kelmora", "includeAttributes", attributesTitle_);
  location_ = child("image_convert.metadata.location", "includeLocation", locationTitle_);
  auto* metadataRow =
      new ImageConvertLabeledRow(T::text("image_convert.metadata.include"), metadataBox, layout, this);
  // The row's title is the label of the first box: it stands on that box's line, not in the middle of
  // the three, or the box reads as one without a label.
  QLabel* metadataTitle = metadataRow->label();
  metadataTitle->setAlignment(Qt::AlignRight | Qt::AlignTop);
  // Half the height difference centres the text on the box: a 20 high box and a 16 high font give
  // a top margin of 2. A font taller than the box gives 0, not a negative margin.
  metadataTitle->setContentsMargins(
      0, std::max(0, (metadata_->sizeHint().height() - metadataTitle->fontMetrics().height()) / 2), 0, 0);
  column->addWidget(metadataRow);

  // Changes one field in a copy of the current settings and stores the whole copy, so the other
  // fields keep their values. It captures only `this`, so the handlers can hold it by value after
  // the constructor returns.
  auto edit = [this](auto change) {
    ImageConvertSettings s = *profiles_.settings();
    change(s);
    profiles_.setSettings(s);
  };
  // `activated` and `clicked` fire on user action only, so the setters in refresh() don't write
  // back to the store.
  connect(color_, &QComboBox::activated, this, [this, edit](int index) {
    const auto profile = static_cast<ImageConvertColorProfile>(color_->itemData(index).toInt());
    edit([profile](auto& s) { s.colorProfile = profile; });
  });
  connect(metadata_, &QCheckBox::clicked, this,
          [edit](bool on) { edit([on](auto& s) { s.includeMetadata = on; }); });
  connect(attributes_, &QCheckBox::clicked, this,
          [edit](bool on) { edit([on](auto& s) { s.includeKelmoraAttributes = on; }); });
  connect(location_, &QCheckBox::clicked, this,
          [edit](bool on) { edit([on](auto& s) { s.includeLocation = on; }); });
  refresh();
}

void ImageConvertAdvancedOptionsSection::refresh() {
  const auto& s = *profiles_.settings();
  color_->setCurrentIndex(color_->findData(static_cast<int>(s.colorProfile)));
  metadata_->setChecked(s.includeMetadata);
  attributes_->setChecked(s.includeKelmoraAttributes);
  location_->setChecked(s.includeLocation);
  // These titles are separate labels, so disabling a box doesn't dim its text; the colour role
  // does.
  for (QLabel* title : {attributesTitle_, locationTitle_}) {
    title->setForegroundRole(s.includeMetadata ? QPalette::WindowText : QPalette::PlaceholderText);
  }
  // The metadata choice may have changed, so the enabled states are worked out again with the busy
  // state kept.
  setBusy(busy_);
}

// With busy false and metadata off, the picker and the metadata box are enabled and the two finer
// boxes are not, though they keep their check marks.
void ImageConvertAdvancedOptionsSection::setBusy(bool busy) {
  busy_ = busy;
  const bool metadata = profiles_.settings()->includeMetadata;
  color_->setEnabled(!busy);
  metadata_->setEnabled(!busy);
  attributes_->setEnabled(!busy && metadata);
  location_->setEnabled(!busy && metadata);
}

}  // namespace kelmora
