/*
 * Stands in for the workspace view's context, so that a single pane or the key monitor can be
 * tested without the real view. A test fills public function slots; small private adapters
 * implement the command and pane interfaces and forward each call to the matching slot. The
 * getters decide anew on each call: a real pane handed in wins, otherwise the adapter is returned
 * if one of its slots is set, and otherwise null. Filling or clearing a slot during a test
 * therefore takes effect at the next call. The adapters refer back to the context, which has to
 * stay in place while they are in use.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/WorkspaceContract/Views/ShootingCropSessionLink.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewInputs.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"

namespace kelmora::test {

// The context of a pane shown without its workspace view. It answers the workspace, inputs and parts a
// test gives it, the real panes a test hands it, and otherwise stands in for the view's flows and its
// other panes with the slots a test fills: the view's commands exist once any of theirs is set, a pane
// once any of its own is (the viewer's stand-in moves the selection while it is not told to navigate).
class StandInLiveViewContext : public ShootingLiveViewContext {
 public:
  ShootingWorkspaceAssembly* shownWorkspace = nullptr;
  // Returns a reference, so the slot has to refer to inputs that outlive the call, such as a
  // member of the test.
  std::function<const ShootingLiveViewInputs&()> shownInputs;
  const ShootingLiveViewParts* shownParts = nullptr;
  ShootingFilmstripPart* shownFilmstrip = nullptr;
  ShootingViewerPart* shownViewer = nullptr;
  ShootingInspectorPart* shownInspector = nullptr;

  // The view's flows.
  std::function<void(const std::set<std::string>& photoIDs)> requestTrash;
  std::function<void(const std::set<std::string>& photoIDs)> beginOriginalExport;
  std::function<void(const std::set<std::string>& photoIDs)> beginConvertExport;
  std::function<void()> presentAttributeEditor;
  std::function<void()> presentCaptureGroup;
  // The filmstrip's.
  std::function<int()> filmstripEffectiveColumns;
  std::function<void()> revealSelection;
  std::function<std::optional<int>(int rows)> filmstripRowDelta;
  // The viewer's.
  std::function<void()> toggleZoom;
  std::function<void(int step)> navigateViewer;
  std::function<void(const std::string& photoID, int side)> assignCompareSide;
  std::function<std::optional<int>()> compareFocusSide;
  // The inspector's.
  std::function<bool()> cropEditing;
  std::function<bool()> cropDraftIsDirty;
  std::function<void()> applyCrop;
  std::function<void()> cancelCrop;
  // What the panes built over this context follow of the crop.
  ShootingCropSessionLink cropLink;

  StandInLiveViewContext() = default;
  // The adapters hold a reference to the context they were made in, so those of a copy would go on
  // calling the slots of the original.
  StandInLiveViewContext(const StandInLiveViewContext&) = delete;
  StandInLiveViewContext& operator=(const StandInLiveViewContext&) = delete;

  ShootingWorkspaceAssembly* workspace() const override { return shownWorkspace; }
  const ShootingLiveViewInputs& inputs() const override {
    // Static because the function returns a reference: the empty inputs must outlive the call.
    static const ShootingLiveViewInputs none;
    return shownInputs ? shownInputs() : none;
  }
  ShootingLiveViewCommands* commands() override {
    // Slots are counted as set or not, without calling them. Setting just `requestTrash` is enough
    // to offer the whole interface; the commands whose slots are empty then do nothing.
    const bool any = requestTrash || beginOriginalExport || beginConvertExport || presentAttributeEditor ||
                     presentCaptureGroup;
    return any ? &commands_ : nullptr;
  }
  ShootingFilmstripPart* filmstrip() override {
    if (shownFilmstrip) return shownFilmstrip;
    // Asked before the adapter made earlier is returned, so clearing all three slots brings back
    // null even after the strip has been used.
    if (!filmstripEffectiveColumns && !revealSelection && !filmstripRowDelta) return nullptr;
    if (!filmstrip_) filmstrip_ = std::make_unique<Filmstrip>(*this);
    return filmstrip_.get();
  }
  ShootingViewerPart* viewer() override {
    if (shownViewer) return shownViewer;
    // Any one of the four slots makes the viewer exist. A test that sets only `toggleZoom`
    // therefore also gets a viewer that navigates by moving the selection.
    if (!toggleZoom && !navigateViewer && !assignCompareSide && !compareFocusSide) return nullptr;
    if (!viewer_) viewer_ = std::make_unique<Viewer>(*this);
    return viewer_.get();
  }
  ShootingInspectorPart* inspector() override {
    if (shownInspector) return shownInspector;
    if (!cropEditing && !cropDraftIsDirty && !applyCrop && !cancelCrop) return nullptr;
    // Made at the first request and then kept, so callers get the same pointer as long as a slot
    // is set.
    if (!inspector_) inspector_ = std::make_unique<Inspector>(*this);
    return inspector_.get();
  }
  const ShootingLiveViewParts* parts() const override { return shownParts; }
  ShootingCropSessionLink& cropSessionLink() override { return cropLink; }

 private:
  // The methods bear the names of the slots: `c.requestTrash` is the context's function object,
  // not this method. Each one is tested before the call because calling an empty std::function
  // throws.
  struct Commands final : ShootingLiveViewCommands {
    explicit Commands(StandInLiveViewContext& c) : c(c) {}
    void requestTrash(const std::set<std::string>& ids) override {
      if (c.requestTrash) c.requestTrash(ids);
    }
    // Rename, session delete and summary have no slot, so a test cannot observe them here; they
    // are accepted and dropped.
    void beginRename(const std::string&) override {}
    void requestSessionDelete() override {}
    void beginOriginalExport(const std::set<std::string>& ids) override {
      if (c.beginOriginalExport) c.beginOriginalExport(ids);
    }
    void beginConvertExport(const std::set<std::string>& ids) override {
      if (c.beginConvertExport) c.beginConvertExport(ids);
    }
    void showSummary(const std::string&) override {}
    void presentAttributeEditor() override {
      if (c.presentAttributeEditor) c.presentAttributeEditor();
    }
    void presentCaptureGroup() override {
      if (c.presentCaptureGroup) c.presentCaptureGroup();
    }
    StandInLiveViewContext& c;
  };
  struct Filmstrip final : ShootingFilmstripPart {
    explicit Filmstrip(StandInLiveViewContext& c) : c(c) {}
    void setStrip(FilmstripPlacement, double, int, bool) override {}
    int effectiveColumns() const override {
      // The strip can exist because of another slot alone, so a missing column count answers 1 and
      // not 0, which would leave callers that step by columns without a step.
      return c.filmstripEffectiveColumns ? c.filmstripEffectiveColumns() : 1;
    }
    std::optional<int> rowDelta(int rows) const override {
      // No slot gives the same answer as a strip that is not laid out, so callers take their
      // fallback.
      return c.filmstripRowDelta ? c.filmstripRowDelta(rows) : std::nullopt;
    }
    void revealSelection() override {
      if (c.revealSelection) c.revealSelection();
    }
    StandInLiveViewContext& c;
  };
  struct Viewer final : ShootingViewerPart {
    explicit Viewer(StandInLiveViewContext& c) : c(c) {}
    void toggleZoom() override {
      if (c.toggleZoom) c.toggleZoom();
    }
    void zoomFit() override {}
    QWidget* makeModeChips(QWidget*) override { return nullptr; }
    bool togglePlayback() override { return false; }
    // Without the slot this really moves the selection through the workspace's topics, which lets
    // a test check arrow keys by the photo selected afterwards. That path needs `shownWorkspace`.
    void navigate(int step) override {
      if (c.navigateViewer) {
        c.navigateViewer(step);
      } else {
        c.shownWorkspace->topics().selection()->selectRelative(step);
      }
    }
    // Follows from `assignCompareSide` alone; filling only `compareFocusSide` makes the viewer
    // exist but offers no compare.
    bool offersCompare() const override { return static_cast<bool>(c.assignCompareSide); }
    void assignCompareSide(const std::string& photoID, int side) override {
      if (c.assignCompareSide) c.assignCompareSide(photoID, side);
    }
    std::optional<int> compareFocusSide() const override {
      return c.compareFocusSide ? c.compareFocusSide() : std::nullopt;
    }
    bool leaveCompare() override { return false; }
    StandInLiveViewContext& c;
  };
  struct Inspector final : ShootingInspectorPart {
    explicit Inspector(StandInLiveViewContext& c) : c(c) {}
    // A missing slot reads as no crop being edited, and the next method likewise as a draft
    // without changes, so a test sets only what its case is about.
    bool cropEditing() const override { return c.cropEditing && c.cropEditing(); }
    bool cropDraftIsDirty() const override { return c.cropDraftIsDirty && c.cropDraftIsDirty(); }
    void applyCrop() override {
      if (c.applyCrop) c.applyCrop();
    }
    void cancelCrop() override {
      if (c.cancelCrop) c.cancelCrop();
    }
    StandInLiveViewContext& c;
  };

  // Only binds a reference to the context and calls nothing on it, so handing out `*this` during
  // construction does no harm.
  Commands commands_{*this};
  std::unique_ptr<Filmstrip> filmstrip_;
  std::unique_ptr<Viewer> viewer_;
  std::unique_ptr<Inspector> inspector_;
};

}  // namespace kelmora::test
