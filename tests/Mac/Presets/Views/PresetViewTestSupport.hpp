#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "Mac/LiveShooting/ReceiverLiveSide.hpp"
#include "Mac/Presets/ShootingPresetStore.hpp"
#include "Mac/Shell/MacReceiverShellAdapter.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingLifecycle.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "tests/Support/Paths/BuildTree.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora::test {

// The real receiver adapter (live side, store, library) in a temporary XDG tree, with a preset store
// of the test's own on the default presets.json location of that tree.
struct PresetViewFixture {
  XdgSandbox sandbox;
  std::unique_ptr<ShootingPresetStore> presets;
  std::unique_ptr<MacReceiverShellAdapter> adapter;

  PresetViewFixture() {
    presets =
        std::make_unique<ShootingPresetStore>(std::nullopt, ShootingPresetStore::defaultCopyName(), "en");
    MacReceiverService::Options options;
    options.listenHost = "127.0.0.1";
    options.advertise = false;
    ReceiverLiveSide::Environment live;
    live.presets = presets.get();
    adapter = std::make_unique<MacReceiverShellAdapter>(std::move(options), std::move(live));
    MainQueue::runUntilIdle();
  }
  ~PresetViewFixture() {
    // The application's store outlives the fixture: nothing may stay live for the next test.
    if (auto active = adapter->live().store().currentActive())
      adapter->live().store().lifecycle().end(active->sessionID);
    adapter.reset();
    MainQueue::runUntilIdle();
    presets.reset();
  }

  ReceiverLiveSide& live() { return adapter->live(); }
  std::filesystem::path presetsFile() const { return presets->fileURL(); }
  nlohmann::json shootingFile(const UUID& sessionID) {
    const auto path = live().store().root() / "Shootings" / sessionID.string() / "shooting.json";
    return nlohmann::json::parse(FileSystem::readTextFile(path).value_or("null"));
  }
};

inline void settleEvents() {
  for (int i = 0; i < 5; ++i) {
    MainQueue::runUntilIdle();
    QApplication::processEvents();
  }
}

inline void savePresetScreenshot(QWidget& widget, const std::string& name) {
  const auto folder = buildDirectory() / "artifacts" / "screenshots";
  std::filesystem::create_directories(folder);
  const QPixmap shot = widget.grab();
  ASSERT_FALSE(shot.isNull());
  const auto path = folder / (name + ".png");
  ASSERT_TRUE(shot.save(QString::fromStdString(path.string()), "PNG")) << path;
}

// Clicks the message box's button with that text.
inline bool clickButton(QMessageBox* box, const QString& text) {
  if (box == nullptr) return false;
  for (QAbstractButton* button : box->buttons()) {
    if (button->text() == text) {
      button->click();
      return true;
    }
  }
  return false;
}

}  // namespace kelmora::test
