#pragma once

#include <functional>
#include <memory>

#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"

namespace kelmora::test {

// Workspace parts a test builds piece by piece: each builder a test fills answers what it makes, every
// other one makes nothing (the view's own plain part stands in, a menu stays empty).
class StandInLiveViewParts : public ShootingLiveViewParts {
 public:
  template <class Part>
  using Maker = std::function<Part*(ShootingLiveViewContext& context, QWidget* parent)>;
  Maker<ShootingFilmstripPart> makeFilmstrip;
  Maker<ShootingViewerPart> makeViewer;
  Maker<ShootingInspectorPart> makeInspector;
  Maker<ShootingPlayerPart> makePlayer;
  std::function<std::unique_ptr<QObject>(ShootingLiveViewContext& context, QWidget* view)> makeKeyMonitor;
  std::function<void(QMenu* menu, ShootingLiveViewContext& context)> sessionMenu;
  Maker<QWidget> makeReviewControls;
  Maker<QWidget> makeCropCanvas;

  ShootingFilmstripPart* filmstrip(ShootingLiveViewContext& context, QWidget* parent) const override {
    return makeFilmstrip ? makeFilmstrip(context, parent) : nullptr;
  }
  ShootingViewerPart* viewer(ShootingLiveViewContext& context, QWidget* parent) const override {
    return makeViewer ? makeViewer(context, parent) : nullptr;
  }
  ShootingInspectorPart* inspector(ShootingLiveViewContext& context, QWidget* parent) const override {
    return makeInspector ? makeInspector(context, parent) : nullptr;
  }
  ShootingPlayerPart* player(ShootingLiveViewContext& context, QWidget* parent) const override {
    return makePlayer ? makePlayer(context, parent) : nullptr;
  }
  std::unique_ptr<QObject> keyMonitor(ShootingLiveViewContext& context, QWidget* view) const override {
    return makeKeyMonitor ? makeKeyMonitor(context, view) : nullptr;
  }
  void fillSessionMenu(QMenu* menu, ShootingLiveViewContext& context) const override {
    if (sessionMenu) sessionMenu(menu, context);
  }
  void showTransferPicker(QWidget*, ShootingLiveViewContext&, const std::set<std::string>&) const override {}
  void fillGroupMenu(QMenu*, ShootingLiveViewContext&, const std::set<std::string>&) const override {}
  void fillOpenWithMenu(QMenu*, ShootingLiveViewContext&,
                        const std::vector<std::filesystem::path>&) const override {}
  QWidget* reviewControls(ShootingLiveViewContext& context, QWidget* parent) const override {
    return makeReviewControls ? makeReviewControls(context, parent) : nullptr;
  }
  QWidget* selectionWorkflowControls(ShootingLiveViewContext&, QWidget*) const override { return nullptr; }
  QWidget* cropCanvas(ShootingLiveViewContext& context, QWidget* parent) const override {
    return makeCropCanvas ? makeCropCanvas(context, parent) : nullptr;
  }
};

}  // namespace kelmora::test
