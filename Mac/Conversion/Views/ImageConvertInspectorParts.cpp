#include "Mac/Conversion/Views/ImageConvertInspectorParts.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "Mac/Conversion/Views/ImageConvertViewTexts.hpp"

namespace kelmora {

namespace T = ImageConvertViewTexts;

ImageConvertLabeledRow::ImageConvertLabeledRow(const QString& title, QWidget* content,
                                               const ImageConvertExportLayout& layout, QWidget* parent)
    : QWidget(parent), label_(new QLabel(title, this)), content_(content) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  label_->setTextFormat(Qt::PlainText);
  label_->setObjectName("rowLabel");
  label_->setFixedWidth(layout.labelWidth);
  label_->setWordWrap(true);
  label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label_->setForegroundRole(QPalette::PlaceholderText);
  row->addWidget(label_, 0);
  content_->setParent(this);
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
  font.setPointSizeF(font.pointSizeF() * 1.1);
  label->setFont(font);
  return label;
}

ImageConvertExportSectionHeader::ImageConvertExportSectionHeader(const QString& title, bool showsSaveProfile,
                                                                 std::function<void()> onSaveProfile,
                                                                 QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  row->addWidget(makeImageConvertSectionTitle(title, this));
  row->addStretch(1);
  if (showsSaveProfile && onSaveProfile) {
    save_ = new QPushButton(T::text("image_convert.profile.save_button"), this);
    save_->setObjectName("saveProfile");
    save_->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    save_->setToolTip(T::text("image_convert.profile.save"));
    QObject::connect(save_, &QPushButton::clicked, this, [action = std::move(onSaveProfile)] { action(); });
    row->addWidget(save_);
  }
}

void ImageConvertExportSectionHeader::setBusy(bool busy) {
  if (save_ != nullptr) save_->setEnabled(!busy);
}

}  // namespace kelmora
