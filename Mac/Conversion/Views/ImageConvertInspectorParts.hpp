#pragma once
// The pieces every part of the conversion settings inspector is built from: the labelled row (a label
// column of fixed width, then the control), the section divider, the export section header with its
// save-profile button, the section title, and the picker the rows choose with.

#include <QComboBox>
#include <QFrame>
#include <QWidget>

#include <functional>
#include <optional>
#include <string_view>

#include "Mac/Conversion/Views/ImageConvertExportLayout.hpp"

class QLabel;
class QPushButton;

namespace kelmora {

class ImageConvertLabeledRow : public QWidget {
 public:
  // `title` is shown as given (already localised); the row takes `content` over.
  ImageConvertLabeledRow(const QString& title, QWidget* content, const ImageConvertExportLayout& layout,
                         QWidget* parent = nullptr);
  QLabel* label() const { return label_; }
  QWidget* content() const { return content_; }

 private:
  QLabel* label_;
  QWidget* content_;
};

// A picker that fits a narrow settings pane: it asks for the width of its longest choice but can narrow to
// a few letters, shortening the chosen text with "…" and giving it whole as its tooltip while it is cut
// (a profile the user named at length, in a window of 1024 points). Main thread.
class ImageConvertElidingPicker : public QComboBox {
  Q_OBJECT
  // What the field shows and the room it has for it, for a reader that cannot see the painting.
  Q_PROPERTY(QString shownText READ shownText)
  Q_PROPERTY(int textRoom READ textRoom)

 public:
  explicit ImageConvertElidingPicker(QWidget* parent = nullptr);

  QString shownText() const;
  int textRoom() const;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void updateToolTip();
};

class ImageConvertSectionDivider : public QFrame {
 public:
  explicit ImageConvertSectionDivider(QWidget* parent = nullptr);
};

class ImageConvertExportSectionHeader : public QWidget {
 public:
  // The title is shown with the icon of `systemImage` ("square.and.arrow.up") before it when one is
  // named, as plain text when none is. The save button exists only when `showsSaveProfile` and an action
  // are both given.
  ImageConvertExportSectionHeader(const QString& title, std::optional<std::string_view> systemImage,
                                  bool showsSaveProfile, std::function<void()> onSaveProfile,
                                  QWidget* parent = nullptr);
  void setBusy(bool busy);
  QPushButton* saveButton() const { return save_; }
  // The icon before the title; null when the header names no symbol.
  QLabel* symbol() const { return symbol_; }

 private:
  QLabel* symbol_ = nullptr;
  QPushButton* save_ = nullptr;
};

// The section title in the headline font.
QLabel* makeImageConvertSectionTitle(const QString& title, QWidget* parent = nullptr);

// A section's heading: the title in the headline font with the icon of `systemImage` before it, the two
// always shown together. A symbol the inspector does not know leaves the icon empty, never the title.
class ImageConvertInspectorSectionTitle : public QWidget {
 public:
  ImageConvertInspectorSectionTitle(const QString& title, std::string_view systemImage,
                                    QWidget* parent = nullptr);
  QLabel* symbol() const { return symbol_; }
  QLabel* title() const { return title_; }

 private:
  QLabel* symbol_ = nullptr;
  QLabel* title_ = nullptr;
};

}  // namespace kelmora
