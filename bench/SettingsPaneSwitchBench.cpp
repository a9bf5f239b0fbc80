// Switching the settings window's pane with a large library: 200 library folders and 20 paired phones
// that share them, the real window on the offscreen platform. Each switch writes the section key, as any
// part of the interface does, and counts until the new pane has been built and painted. Prints one line
// per section and "case=paneSwitch … maxMs=<ms> budgetMs=16" over every switch, each with the main
// thread's own CPU time beside the wall time (the part of a switch that other load on the machine does
// not stretch). Below each section's line, where its switches went (median/maximum ms): "set" is the
// write of the key (the old pane hidden, the new one made or shown again), "events" the posted events
// that follow (layout, deferred deletes, the paint), "repaint" the forced repaint after them.
// "firstVisitMs" gives the first switch to each section (fonts and styles cold, every pane made).
//
//   bench_SettingsPaneSwitchBench [rounds] [screenshot folder]
// With a folder, each pane is saved there as settings-<section>.png after the last round.

#include <QApplication>
#include <QPixmap>
#include <cstdio>

#include <fmt/format.h>

#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Mac/Folders/MacDeviceTransferLocationPermissions.hpp"
#include "Mac/Folders/MacTransferLocationStore.hpp"
#include "Mac/Folders/ReceiverSaveFolders.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"
#include "Mac/Receiver/PairedDeviceTrustStore.hpp"
#include "Mac/Settings/MacSettingsSection.hpp"
#include "Mac/Settings/Views/MacSettingsWindow.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/ProcessInfo/ProcessInfo.hpp"
#include "Platform/Updater/Updater.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  // The processors this process may run on (its affinity and cgroup quota), which its pools size to.
  std::printf("processors=%u\n", kelmora::ProcessInfo::activeProcessorCount());
  using namespace kelmora;
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
  const std::string screenshots = argc > 2 ? argv[2] : "";
  constexpr int kFolders = 200;
  constexpr int kPhones = 20;
  const fs::path root = fs::temp_directory_path() / fmt::format("kelmora-settings-bench-{}", ::getpid());
  fs::create_directories(root / "home");
  qputenv("QT_QPA_PLATFORM", "offscreen");
  setenv("HOME", (root / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  {
    MacReceiverService::Options options;
    options.listenHost = "127.0.0.1";
    options.advertise = false;
    options.watchVolumes = false;
    auto receiver = MacReceiverService::make(std::move(options));
    MainQueue::runUntilIdle();

    std::vector<UUID> folders;
    receiver->saveFolders().withDefaultAccess([&](SecurityScopedFolderAccess& primary) {
      for (int i = 0; i < kFolders; ++i) {
        const fs::path folder = root / "home" / "Library" / fmt::format("Shoot {:03}", i);
        fs::create_directories(folder);
        folders.push_back(receiver->transferLocations().addGranted(folder, primary).id);
      }
    });
    receiver->refreshTransferLocationRows();
    const auto ids = receiver->transferLocations().allLocationIDs();
    const std::set<UUID> known(ids.begin(), ids.end());
    std::vector<PairedDeviceFolderRow> rows;
    for (int p = 0; p < kPhones; ++p) {
      const std::string device = fmt::format("PHONE-{:02}", p);
      receiver->trustStore().issueToken(device);
      receiver->trustStore().setName(device, fmt::format("iPhone {}", p));
      // Every phone shares a tenth of the library, overlapping its neighbours.
      std::set<UUID> allowed;
      for (int i = p * 5; i < p * 5 + kFolders / 10; ++i) allowed.insert(folders[i % kFolders]);
      receiver->locationPermissions().setAllowedIDs(allowed, device, known);
      const std::string path = (root / "home" / "Received").string();
      rows.push_back({device, fmt::format("iPhone {}", p), path, path, path, false, std::nullopt});
    }
    receiver->pairedDeviceFolders = rows;
    receiver->folderAccessRevision = receiver->folderAccessRevision.value() + 1;

    auto defaults = Defaults::standard();
    auto updater = Updater::make(defaults, "1.0.0", [](const std::string&, std::size_t) {
      return std::expected<std::string, std::string>(std::unexpected("offline"));
    });
    MacSettingsWindow window(*receiver, updater, defaults);
    window.resize(820, 600);
    window.show();
    QApplication::processEvents();

    std::map<std::string, std::vector<double>> bySection, cpuBySection;
    std::vector<double> all, allCpu;
    std::map<std::string, std::array<std::vector<double>, 3>> phases;
    std::string firstVisits;
    for (int r = 0; r < rounds; ++r) {
      for (MacSettingsSection section : MacSettingsSections::all) {
        const std::string raw(MacSettingsSections::rawValue(section));
        const auto begin = Clock::now();
        const double cpuBegin = threadCpuMs();
        defaults->setString(MacSettingsWindow::sectionKey, raw);
        const auto t1 = Clock::now();
        QApplication::processEvents();
        const auto t2 = Clock::now();
        window.repaint();
        if (r > 0) {
          auto& p = phases[raw];
          p[0].push_back(std::chrono::duration<double, std::milli>(t1 - begin).count());
          p[1].push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
          p[2].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t2).count());
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
        const double cpuMs = threadCpuMs() - cpuBegin;
        // The first round warms fonts and styles and makes every pane for the first time; it is not what a
        // user sees on later switches, and is printed on its own.
        if (r == 0) {
          firstVisits += fmt::format(" {}={:.2f}", raw, ms);
          continue;
        }
        bySection[raw].push_back(ms);
        cpuBySection[raw].push_back(cpuMs);
        all.push_back(ms);
        allCpu.push_back(cpuMs);
      }
    }
    if (!screenshots.empty()) {
      for (MacSettingsSection section : MacSettingsSections::all) {
        const std::string raw(MacSettingsSections::rawValue(section));
        defaults->setString(MacSettingsWindow::sectionKey, raw);
        QApplication::processEvents();
        window.grab().save(QString::fromStdString(fmt::format("{}/settings-{}.png", screenshots, raw)));
      }
    }
    auto median = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      return v.empty() ? 0.0 : v[v.size() / 2];
    };
    auto largest = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
    for (const auto& [raw, times] : bySection) {
      const auto& cpu = cpuBySection[raw];
      fmt::print("section={} switches={} medianMs={:.2f} maxMs={:.2f} medianCpuMs={:.2f} maxCpuMs={:.2f}\n",
                 raw, times.size(), median(times), largest(times), median(cpu), largest(cpu));
      const auto& p = phases[raw];
      fmt::print("  set {:.2f}/{:.2f} events {:.2f}/{:.2f} repaint {:.2f}/{:.2f}\n", median(p[0]),
                 largest(p[0]), median(p[1]), largest(p[1]), median(p[2]), largest(p[2]));
    }
    fmt::print("firstVisitMs{}\n", firstVisits);
    if (!all.empty()) {
      fmt::print(
          "case=paneSwitch folders={} phones={} switches={} medianMs={:.2f} maxMs={:.2f} medianCpuMs={:.2f} "
          "maxCpuMs={:.2f} budgetMs=16\n",
          kFolders, kPhones, all.size(), median(all), largest(all), median(allCpu), largest(allCpu));
    }
    receiver.reset();
    MainQueue::runUntilIdle();
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}
