#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include "Mac/Crop/ShootingReferenceTracing.hpp"
#include "Mac/Crop/Views/ReferenceEdgeSurface.hpp"

class QLabel;
class QSpinBox;
class QToolButton;

namespace kelmora {

class ShootingCropSurface;
class ShootingReferenceEditing;

// The crop editor's reference tools: a small bar (Line, Lasso, Brush with add or subtract, its diameter
// and a brush-only view, straighten by the line, delete) and the edge layer over the crop surface.
// - Line: two clicks draw the line; its ends or the whole line drag.
// - Lasso: clicks place anchors, the segment to the pointer following the photo's edges (Shift: a
//   straight segment); a click on the first anchor or a double click closes the outline; anchors drag,
//   a double click (or Alt+click) on the closed outline inserts one, Delete removes the selected one;
//   Escape steps back out of what is being drawn (the live segment, the selection, the open outline,
//   whose throwing away is one undo step).
// Keys the layer or the Diameter field take while they have the focus (Delete, Escape while drawing,
// Return and Escape in the field) are theirs before the window's shortcuts.
// - Brush: the button paints (add) or clears (subtract) over the object; the heat map of the photo's
//   edges shows under it.
// Presses that take nothing of the reference (off the line, a lasso drag past the click distance, a
// brush press off the photo) go on to the crop surface, whose image the layer follows through
// `setModel`, so the crop can still be framed. With a reference tool chosen the wheel and pinches are
// the layer's own zoom and pan, which the crop surface's drawing follows as its viewer zoom; the crop
// tool, and another photo, give the crop surface's wheel back at the fitted view. Every finished edit is
// written to the library at once and is one undo step; a write that fails puts back what was last written
// (a closed outline stays, unsaved, with Save Again) and says so on a plate under the bar until a save
// leaves nothing unsaved. Delete Reference gives the pointer back to the crop.
//
// The bar and the layer are siblings inside the crop surface's parent (the layer just above the crop
// surface, the bar above both); `place` lays them out. Main thread only; the crop surface and the
// editing state must outlive this widget.
class ShootingReferenceEditor : public QWidget {
 public:
  ShootingReferenceEditor(ShootingCropSurface& cropSurface, ShootingReferenceEditing& editing);
  ~ShootingReferenceEditor() override;

  // Asked to level the draft by the line.
  std::function<void(const StandardizationReferenceEdge&)> onStraighten;

  // The photo being edited: shows its reference, if any, and leaves the tool.
  void showPhoto(const std::string& photoID, std::optional<std::string> sourceFileName);
  // The picture the crop editor shows for that photo (a RAW photo's developed one): what the lasso
  // follows and the brush's heat map is made of, analysed once a tool needs it.
  void setPicture(const ImageBitmapRef& picture);
  void setModel(const CropEditorModel& model);
  // The layer over `bounds` (the crop surface's geometry), the bar along its top.
  void place(const QRect& bounds);

  ReferenceEdgeSurface& layer() { return *layer_; }
  ShootingReferenceTracing& tracing() { return tracing_; }
  ShootingReferenceEditing& editing() { return editing_; }
  QToolButton* markButton() const { return mark_; }
  QToolButton* lassoButton() const { return lasso_; }
  QToolButton* brushButton() const { return brush_; }
  QToolButton* brushAddButton() const { return brushAdd_; }
  QToolButton* brushEraseButton() const { return brushErase_; }
  QToolButton* brushOnlyButton() const { return brushOnly_; }
  QSpinBox* brushDiameterBox() const { return diameter_; }
  QToolButton* straightenButton() const { return straighten_; }
  QToolButton* deleteButton() const { return delete_; }
  // The failure message and the plate it stands on, with Save Again while an outline is unsaved.
  QString message() const;
  QWidget* messagePlate() const { return messagePlate_; }
  QToolButton* saveAgainButton() const { return saveAgain_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The layer's and the editing state's callbacks into this editor.
  void connectLayer();
  void buildBar();
  void connectBar();
  void setTool(ReferenceEdgeTool tool);
  void saveLine();
  void saved(bool done);
  void showHeatmap();
  void showBrushOnly();
  // Return (commit) or Escape (the diameter in use) in the Diameter field; true when the key was the field's.
  bool fieldKey(QEvent* event);
  void refresh();
  // Whether a press at this point is the layer's under the current tool.
  bool layerTakes(QPointF p, Qt::KeyboardModifiers modifiers, bool doubleClick) const;
  void forward(QEvent* event);

  ShootingCropSurface& cropSurface_;
  ShootingReferenceEditing& editing_;
  ShootingReferenceTracing tracing_;
  QPointer<ReferenceEdgeSurface> layer_;
  ImageBitmapRef picture_;
  StandardizationBrushMode brushMode_ = StandardizationBrushMode::add;
  QToolButton* mark_ = nullptr;
  QToolButton* lasso_ = nullptr;
  QToolButton* brush_ = nullptr;
  QWidget* brushControls_ = nullptr;
  QToolButton* brushAdd_ = nullptr;
  QToolButton* brushErase_ = nullptr;
  QToolButton* brushOnly_ = nullptr;
  QSpinBox* diameter_ = nullptr;
  QToolButton* straighten_ = nullptr;
  QToolButton* delete_ = nullptr;
  QWidget* messagePlate_ = nullptr;
  QLabel* message_ = nullptr;
  QToolButton* saveAgain_ = nullptr;
  bool lineChanged_ = false;
  bool forwarding_ = false;  // a press the layer does not take goes on to the crop surface until release
  std::optional<QPointF> lassoPress_;  // a lasso press that may still turn into a drag of the crop
};

}  // namespace kelmora
