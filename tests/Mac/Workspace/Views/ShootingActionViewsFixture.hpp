#pragma once

#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewInputs.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Mac/Workspace/Views/StandInLiveViewContext.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/Paths/BuildTree.hpp"
#include "tests/Support/Workspace/ShootingWorkspaceFixture.hpp"

namespace kelmora::test {

// A library in a temporary XDG tree with the real store, review-flag store and transfer ledger, one
// shooting of four JPEGs committed through the store and opened for review in the assembled workspace,
// and the view context a part gets, over a host value the test fills.
class ShootingActionViewsTest : public ::testing::Test,
                                protected MainQueueTestClockFirst,
                                protected ShootingWorkspaceFixture {
 protected:
  std::vector<std::string> ids;  // the committed photos, in filmstrip order
  ShootingLiveViewInputs inputs;
  kelmora::test::StandInLiveViewContext context;
  std::unique_ptr<QWidget> window;

  ShootingActionViewsTest() : ShootingWorkspaceFixture("Wedding") {}

  void SetUp() override {
    for (int i = 1; i <= 4; ++i) {
      const std::string name = "photo-" + std::to_string(i) + ".jpg";
      ids.push_back(commit("id-" + std::to_string(i), name, fixtures.twoTone(name)));
    }
    ASSERT_TRUE(open());
    inputs.workspace = assembly.get();
    inputs.sessionIndex = index.get();
    context.shownWorkspace = assembly.get();
    context.shownInputs = [this]() -> const ShootingLiveViewInputs& { return inputs; };
    window = std::make_unique<QWidget>();
    window->resize(640, 360);
  }

  void TearDown() override {
    window.reset();
    closeWorkspace();
  }

  const ShootingFilmstripItem& item(const std::string& id) {
    for (const auto& entry : model().selection().filmstripItems.value()) {
      if (entry.id == id) return entry;
    }
    throw std::runtime_error("no item " + id);
  }

  void select(const std::set<std::string>& chosen) {
    topics().selection()->selectOnlyPhoto(*chosen.begin(), FilmstripSelectionOrigin::programmatic);
    topics().selection()->keepSelected(chosen);
  }

  // The shown dialog of type T over the window, if any (closed ones may linger until deleted).
  template <class T>
  T* shown() const {
    for (T* candidate : window->findChildren<T*>()) {
      if (candidate->isVisible()) return candidate;
    }
    return nullptr;
  }

  // Saves `widget` as build/artifacts/screenshots/<name>.png.
  static void screenshot(QWidget& widget, const std::string& name) {
    const auto folder = buildDirectory() / "artifacts" / "screenshots";
    std::filesystem::create_directories(folder);
    const QPixmap shot = widget.grab();
    ASSERT_FALSE(shot.isNull());
    const auto path = folder / (name + ".png");
    ASSERT_TRUE(shot.save(QString::fromStdString(path.string()), "PNG")) << path;
  }
};

}  // namespace kelmora::test
