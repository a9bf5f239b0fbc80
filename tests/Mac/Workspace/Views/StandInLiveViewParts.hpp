/*
 * Lets a view test replace single pieces of the live view and keep plain ones for the rest. A test
 * assigns callables to the public fields; an override that has such a field forwards its arguments
 * to it, or falls back when the field is empty. The fields are read at the moment of the call, so
 * a builder must be assigned before the view asks for that piece. The fallback filmstrip is also
 * wired back to the context, so its export, convert and transfer requests reach the context's
 * commands and parts.
 */
#pragma once

#include <functional>
#include <memory>

#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewInputs.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"
#include "tests/Support/Views/ShootingInterimFilmstrip.hpp"
#include "tests/Support/Views/ShootingInterimInspector.hpp"
#include "tests/Support/Views/ShootingInterimViewer.hpp"

namespace kelmora::test {

// Workspace parts a test builds piece by piece: each builder a test fills answers what it makes. An unfilled
// filmstrip, viewer or inspector is the plain one of tests/Support/Views; every other unfilled builder
// makes nothing (a menu stays empty). Unfilled, these are the parts a view test builds its view from when
// it does not build the application's.
class StandInLiveViewParts : public ShootingLiveViewParts {
 public:
  // An empty std::function tests false, which is how the overrides tell an unfilled builder. The
  // result is a raw pointer, so the builder should hand the given parent on to the widget it
  // makes.
  template <class Part>
  using Maker = std::function<Part*(ShootingLiveViewContext& context, QWidget* parent)>;
  Maker<ShootingFilmstripPart> makeFilmstrip;
  Maker<ShootingViewerPart> makeViewer;
  Maker<ShootingInspectorPart> makeInspector;
  Maker<ShootingPlayerPart> makePlayer;
  // Unlike the makers, this one passes ownership to the caller through the unique_ptr.
  std::function<std::unique_ptr<QObject>(ShootingLiveViewContext& context, QWidget* view)> makeKeyMonitor;
  std::function<void(QMenu* menu, ShootingLiveViewContext& context)> sessionMenu;
  Maker<QWidget> makeReviewControls;
  Maker<QWidget> makeCropCanvas;

  ShootingFilmstripPart* filmstrip(ShootingLiveViewContext& context, QWidget* parent) const override {
    if (makeFilmstrip) return makeFilmstrip(context, parent);
    auto* strip = new ShootingInterimFilmstrip(context, parent);
    // The context is captured by reference and has to outlive the strip. Its commands are looked
    // up when the callback runs, not now, so commands set later are still found, and a null one
    // makes the request do nothing.
    strip->onExportOriginals = [&context](const std::set<std::string>& ids) {
      if (ShootingLiveViewCommands* commands = context.commands()) commands->beginOriginalExport(ids);
    };
    strip->onConvert = [&context](const std::set<std::string>& ids) {
      if (ShootingLiveViewCommands* commands = context.commands()) commands->beginConvertExport(ids);
    };
    strip->onTransfer = [&context, strip](const std::set<std::string>& ids) {
      // A transfer needs a handler in the inputs, at least one photo and a live session under
      // review; if one is missing, the request ends here silently.
      if (!context.inputs().onTransferToShooting || ids.empty()) return;
      if (!context.workspace()->model()->history().reviewingLiveSessionID.value()) return;
      // Goes through the context's parts rather than this object, so the picker of whichever parts
      // the context holds is the one shown.
      if (const ShootingLiveViewParts* parts = context.parts())
        parts->showTransferPicker(strip->window(), context, ids);
    };
    return strip;
  }
  ShootingViewerPart* viewer(ShootingLiveViewContext& context, QWidget* parent) const override {
    return makeViewer ? makeViewer(context, parent) : new ShootingInterimViewer(context, parent);
  }
  ShootingInspectorPart* inspector(ShootingLiveViewContext& context, QWidget* parent) const override {
    return makeInspector ? makeInspector(context, parent) : new ShootingInterimInspector(context, parent);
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
  // With this class as the context's parts, a transfer from the fallback filmstrip ends here; a
  // test that wants to see it overrides this in a derived class.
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
