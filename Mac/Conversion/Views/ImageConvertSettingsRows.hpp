#pragma once
// The four rows of the primary conversion settings: output format, largest pixel size, quality and the
// file-size limit. They keep no copy of the settings: refresh() shows the profiles store's current
// settings, and every edit writes the whole settings back through the store, which persists them.

#include <QWidget>

#include "Mac/Conversion/Views/ImageConvertExportLayout.hpp"
#include "Shared/Conversion/ImageConvertExportAspect.hpp"
#include "Shared/Conversion/ImageConvertOptions.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;
class QToolButton;

namespace kelmora {

class ImageConvertProfilesStore;

namespace ImageConvertExportUI {
QString localizedFormatLabel(ImageConvertOutputFormat format);
}  // namespace ImageConvertExportUI

class ImageConvertFormatPickerRow : public QWidget {
 public:
  ImageConvertFormatPickerRow(ImageConvertProfilesStore& profiles, const ImageConvertExportLayout& layout,
                              QWidget* parent = nullptr);
  void refresh();
  void setBusy(bool busy);

 private:
  ImageConvertProfilesStore& profiles_;
  QComboBox* picker_;
};

class ImageConvertSizeRow : public QWidget {
 public:
  enum class SizeField { width, height };
  enum class SizeMode { original, maximum };

  ImageConvertSizeRow(ImageConvertProfilesStore& profiles, const ImageConvertExportLayout& layout,
                      QWidget* parent = nullptr);
  void refresh();
  void setBusy(bool busy);
  void setAspectLink(const ImageConvertExportAspect::Link& link);

  SizeMode mode() const;
  // Takes text typed into `field`: a positive pixel value bounds that side and, while linked, sets the
  // other side by the listed items' ratio; anything else changes nothing.
  void applyTyped(const QString& text, SizeField field);

 private:
  void chooseMode(SizeMode mode);
  // Rewrites the texts of the fields that do not hold the keyboard focus.
  void syncUnfocusedFields();

  ImageConvertProfilesStore& profiles_;
  ImageConvertExportAspect::Link link_;
  QToolButton* original_;
  QToolButton* maximum_;
  QWidget* bounds_;
  QLineEdit* width_;
  QLineEdit* height_;
  QLabel* linkSymbol_;
  QLabel* mixedNote_;
};

class ImageConvertQualityRow : public QWidget {
 public:
  ImageConvertQualityRow(ImageConvertProfilesStore& profiles, const ImageConvertExportLayout& layout,
                         QWidget* parent = nullptr);
  // Shown only for formats with a lossy quality.
  void refresh();
  void setBusy(bool busy);
  QSlider* slider() const { return slider_; }

 private:
  ImageConvertProfilesStore& profiles_;
  QSlider* slider_;
  QLabel* percent_;
  bool refreshing_ = false;
};

class ImageConvertSizeLimitRow : public QWidget {
 public:
  ImageConvertSizeLimitRow(ImageConvertProfilesStore& profiles, const ImageConvertExportLayout& layout,
                           QWidget* parent = nullptr);
  void refresh();
  void setBusy(bool busy);

 private:
  ImageConvertProfilesStore& profiles_;
  QCheckBox* enabled_;
  QLineEdit* value_;
  QComboBox* unit_;
  bool busy_ = false;
};

}  // namespace kelmora
