#pragma once

#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"

namespace kelmora {

// The application's workspace parts: the filmstrip, viewer, inspector and player panes and the pieces
// they share (menus, pickers, controls, the key monitor). Made by the application and handed to the
// main window, which hands it to every workspace view it builds. It lives above the panes it names, so
// the panes themselves need only the contract in Mac/WorkspaceContract/Views. Stateless; main queue only.
class ShootingLiveViewPanes : public ShootingLiveViewParts {
 public:
  ShootingFilmstripPart* filmstrip(ShootingLiveViewContext& context, QWidget* parent) const override;
  ShootingViewerPart* viewer(ShootingLiveViewContext& context, QWidget* parent) const override;
  ShootingInspectorPart* inspector(ShootingLiveViewContext& context, QWidget* parent) const override;
  ShootingPlayerPart* player(ShootingLiveViewContext& context, QWidget* parent) const override;
  std::unique_ptr<QObject> keyMonitor(ShootingLiveViewContext& context, QWidget* view) const override;
  void fillSessionMenu(QMenu* menu, ShootingLiveViewContext& context) const override;
  void showTransferPicker(QWidget* parent, ShootingLiveViewContext& context,
                          const std::set<std::string>& photoIDs) const override;
  void fillGroupMenu(QMenu* menu, ShootingLiveViewContext& context,
                     const std::set<std::string>& photoIDs) const override;
  void fillOpenWithMenu(QMenu* menu, ShootingLiveViewContext& context,
                        const std::vector<std::filesystem::path>& files) const override;
  QWidget* reviewControls(ShootingLiveViewContext& context, QWidget* parent) const override;
  QWidget* selectionWorkflowControls(ShootingLiveViewContext& context, QWidget* parent) const override;
  QWidget* cropCanvas(ShootingLiveViewContext& context, QWidget* parent) const override;
};

}  // namespace kelmora
