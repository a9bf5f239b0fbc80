// Times the shooting workspace's keys in a shooting of 10,000 photos, over the real workspace window (the
// installed filmstrip, viewer, inspector and key monitor on the offscreen platform, the assembled model,
// the review-flag store writing its file), and prints one "case=<name> ..." line per figure:
// - key-to-selection: a Right arrow key event sent to the window until the model publishes the next
//   selected photo (through the application's key monitor, the key handler and the viewer's
//   navigation), median and p99 in ms, against one 16 ms frame; the event loop runs between presses;
// - key-handled: the same presses until the key event returned (everything the main thread does at once);
// - mark: a P key press on the selected photo without advance until the pick is written through the
//   flag store and published (ms per mark);
// - mark-all: Ctrl+A then P over every visible photo, in ms per photo marked;
// - reference: the flag store's setPick alone for one photo, in the same run.
//
//   bench_ShootingWorkspaceKeyBench [photos] [presses]

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QKeyEvent>

#include <fmt/format.h>

#include "Platform/ProcessInfo/ProcessInfo.hpp"
#include "bench/BenchWorkspaceWindow.hpp"

namespace {

using namespace kelmora;
using namespace kelmora::bench;

// XKB keycodes of the keys pressed.
constexpr quint32 kRight = 114, kP = 33, kA = 38;

void press(QWidget* to, int key, quint32 scanCode, Qt::KeyboardModifiers modifiers, const QString& text) {
  QKeyEvent event(QEvent::KeyPress, key, modifiers, scanCode, 0, 0, text);
  QApplication::sendEvent(to, &event);
}

std::string line(const std::string& name, const std::vector<double>& values) {
  const double median = percentile(values, 0.5);
  return fmt::format("case={} samples={} median_ms={:.3f} p99_ms={:.3f} frame_share={:.2f}", name,
                     values.size(), median, percentile(values, 0.99), median / 16.0);
}

}  // namespace

int main(int argc, char** argv) {
  // The processors this process may run on (its affinity and cgroup quota), which its pools size to.
  std::printf("processors=%u\n", kelmora::ProcessInfo::activeProcessorCount());
  const int photos = argc > 1 ? std::atoi(argv[1]) : 10'000;
  const int presses = argc > 2 ? std::atoi(argv[2]) : 200;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  auto window = BenchWorkspaceWindow::open(photos, "key");
  if (!window) return 1;
  auto& model = window->model();
  auto& flags = window->flags;
  auto& view = window->view;

  std::optional<Clock::time_point> published;
  auto watch = model.selection().selectedPhotoID.subscribe([&](const auto&) { published = Clock::now(); },
                                                           {.skipFirst = true});

  std::vector<double> toSelection, handled;
  for (int i = 0; i < presses; ++i) {
    published.reset();
    const auto start = Clock::now();
    press(view.get(), Qt::Key_Right, kRight, {}, {});
    handled.push_back(ms(Clock::now() - start));
    if (published) toSelection.push_back(ms(*published - start));
    settle();  // what the event loop runs between two key presses
  }

  std::vector<double> mark;
  for (int i = 0; i < presses; ++i) {
    const auto selected = model.selection().selectedPhotoID.value();
    if (!selected) break;
    const auto start = Clock::now();
    press(view.get(), Qt::Key_P, kP, {}, QStringLiteral("p"));
    mark.push_back(ms(Clock::now() - start));
    settle();
    press(view.get(), Qt::Key_Right, kRight, {}, {});
    settle();
  }

  press(view.get(), Qt::Key_A, kA, Qt::ControlModifier, QStringLiteral("a"));
  settle();
  const std::size_t all = model.selection().selectedPhotoIDs->size();
  const auto allStart = Clock::now();
  press(view.get(), Qt::Key_P, kP, {}, QStringLiteral("p"));
  const double allMs = ms(Clock::now() - allStart);
  settle();

  std::vector<double> reference;
  for (int i = 0; i < presses; ++i) {
    const std::set<std::string> keys{fmt::format("ref{}", i)};
    const auto start = Clock::now();
    flags->setPick(keys, true);
    reference.push_back(ms(Clock::now() - start));
  }

  std::printf("%s\n", line(fmt::format("key-to-selection photos={} published={}", photos, toSelection.size()),
                           toSelection)
                          .c_str());
  std::printf("%s\n", line("key-handled", handled).c_str());
  std::printf("%s\n", line("mark", mark).c_str());
  std::printf("%s\n", fmt::format("case=mark-all photos={} total_ms={:.1f} ms_per_mark={:.4f}", all, allMs,
                                  all > 0 ? allMs / double(all) : 0.0)
                          .c_str());
  std::printf("%s\n", line("reference setPick", reference).c_str());
  watch = {};
  return 0;
}
