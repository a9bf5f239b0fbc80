#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QPointer>
#include <QWidget>

#include "Mac/Crop/Views/ReferenceEdgeSurface.hpp"

class QLabel;
class QToolButton;

namespace kelmora {

class ShootingReferenceEditing;

// The crop editor's reference line: a small bar (mark, straighten by the line, delete) and the edge
// layer over the crop surface. While marking, two clicks draw the line and its ends or the whole line
// drag; every other press, the wheel and pinches go on to the crop surface, whose image the layer
// follows through `setModel`, so the crop can still be framed. A line is written to the library when
// the button is released; a write that fails puts back the line last written and says so in the bar.
//
// The bar and the layer are siblings inside the crop surface's parent (the layer just above the crop
// surface, the bar above both); `place` lays them out. Main thread only; the crop surface and the
// editing state must outlive this widget.
class ShootingReferenceEditor : public QWidget {
 public:
  ShootingReferenceEditor(QWidget& cropSurface, ShootingReferenceEditing& editing);
  ~ShootingReferenceEditor() override;

  // Asked to level the draft by the line.
  std::function<void(const StandardizationReferenceEdge&)> onStraighten;

  // The photo being edited: shows its reference line, if any, and leaves marking.
  void showPhoto(const std::string& photoID, std::optional<std::string> sourceFileName);
  void setModel(const CropEditorModel& model);
  // The layer over `bounds` (the crop surface's geometry), the bar along its top.
  void place(const QRect& bounds);

  ReferenceEdgeSurface& layer() { return *layer_; }
  QToolButton* markButton() const { return mark_; }
  QToolButton* straightenButton() const { return straighten_; }
  QToolButton* deleteButton() const { return delete_; }
  QString message() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setMarking(bool marking);
  void saveLine();
  void refresh();

  QWidget& cropSurface_;
  ShootingReferenceEditing& editing_;
  QPointer<ReferenceEdgeSurface> layer_;
  QToolButton* mark_ = nullptr;
  QToolButton* straighten_ = nullptr;
  QToolButton* delete_ = nullptr;
  QLabel* message_ = nullptr;
  bool lineChanged_ = false;
  bool forwarding_ = false;  // a press off the line goes on to the crop surface until its release
};

}  // namespace kelmora
