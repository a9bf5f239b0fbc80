// Times the P key in a shooting of 10,000 photos over the real workspace window (the installed
// filmstrip, viewer, inspector and key monitor on the offscreen platform, the assembled model, the real
// review-flag store writing its file), from the key press until the mark is stored and painted, and
// prints one "case=<name> ..." line per figure (median and p99 in ms, against one 16.7 ms frame):
// - pick: P on the selected photo without advance, until the flag store holds the pick, the filmstrip
//   has painted the photo's cell with its mark and the inspector has painted its pick button checked;
//   between two presses (untimed) Right moves to the next photo;
// - pick-advance: P with advance after rating, until the flag store holds the pick and the filmstrip
//   has painted the marked cell with the selection on the next photo, and the inspector has painted its
//   pick button for that next photo (between two presses, untimed, the strip scrolls the selection into
//   view, which an advance does not);
// - handled: for both cases, the time until the key event returned (what runs before the event loop);
// - filmstrip-painted, inspector-painted: over both cases, when each of the two paints landed (frames
//   are paced by the platform window's update timer, so a paint asked for after a frame waits a frame);
// - reference: the flag store's setPick alone for one photo, in the same run.
// The event loop and the main queue run between the press and the paint as the application runs them:
// the main queue's wake-ups are queued calls on the event loop, as the application's pump makes them.
//
//   bench_ShootingWorkspacePickBench [photos] [presses]

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QToolButton>

#include <fmt/format.h>

#include "Mac/App/MainQueuePump.hpp"
#include "Mac/Filmstrip/Views/ShootingFilmstripView.hpp"
#include "Mac/Workspace/Views/ShootingReviewMarkControls.hpp"
#include "Platform/ProcessInfo/ProcessInfo.hpp"
#include "bench/BenchWorkspaceWindow.hpp"

namespace {

using namespace kelmora;
using namespace kelmora::bench;

// XKB keycodes of the keys pressed.
constexpr quint32 kRight = 114, kP = 33;
constexpr double kFrameMs = 1000.0 / 60.0;

// Reports every paint once the widget has painted, so that a figure ends when the pixels are drawn.
class PaintTimingApplication : public QApplication {
 public:
  using QApplication::QApplication;
  std::function<void(QObject*, const QPaintEvent&)> painted;

  bool notify(QObject* receiver, QEvent* event) override {
    const bool paint = event->type() == QEvent::Paint;
    const bool handled = QApplication::notify(receiver, event);
    if (paint && painted) painted(receiver, *static_cast<QPaintEvent*>(event));
    return handled;
  }
};

void press(QWidget* to, int key, quint32 scanCode, const QString& text) {
  QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, scanCode, 0, 0, text);
  QApplication::sendEvent(to, &event);
}

// Presses P and runs the event loop and the main queue until `painted` holds: the timed window, kept out
// of line so that a profiler can collect it alone (callgrind --toggle-collect=pressPickUntilPainted*).
[[gnu::noinline]] Clock::duration pressPickUntilPainted(QWidget* to, const std::function<bool()>& painted,
                                                        Clock::time_point start, Clock::duration& handled) {
  press(to, Qt::Key_P, kP, QStringLiteral("p"));
  handled = Clock::now() - start;
  for (int turn = 0; turn < 1000 && !painted(); ++turn) {
    QApplication::processEvents();
    MainQueue::runUntilIdle();
  }
  return Clock::now() - start;
}

std::string line(const std::string& name, const std::vector<double>& values) {
  const double median = percentile(values, 0.5);
  return fmt::format("case={} samples={} median_ms={:.3f} p99_ms={:.3f} frame_share={:.2f}", name,
                     values.size(), median, percentile(values, 0.99), median / kFrameMs);
}

}  // namespace

int main(int argc, char** argv) {
  // The processors this process may run on (its affinity and cgroup quota), which its pools size to.
  std::printf("processors=%u\n", kelmora::ProcessInfo::activeProcessorCount());
  const int photos = argc > 1 ? std::atoi(argv[1]) : 10'000;
  const int presses = argc > 2 ? std::atoi(argv[2]) : 200;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  PaintTimingApplication app(argc, argv);
  // The application drains the main queue from its event loop through its pump's queued call, which Qt
  // delivers ahead of the window's repaint (posted at a lower priority); the bench runs the same pump,
  // besides draining the queue itself between two turns of the loop.
  MainQueuePump pump;
  auto window = BenchWorkspaceWindow::open(photos, "pick");
  if (!window) return 1;
  auto& model = window->model();
  auto& flags = window->flags;
  auto& view = window->view;
  auto* strip = view->findChild<ShootingFilmstripView*>();
  auto* controls = view->findChild<ShootingReviewMarkControls*>();
  if (!strip || !controls) {
    std::fprintf(stderr, "expected the filmstrip and the inspector's marks\n");
    return 1;
  }

  // What the last paints showed, since the press.
  struct Shown {
    std::string marked;
    bool advance = false;
    std::optional<Clock::time_point> strip;
    std::optional<Clock::time_point> inspector;
  } shown;
  app.painted = [&](QObject* receiver, const QPaintEvent& event) {
    if (shown.marked.empty()) return;
    if (receiver == strip->viewport()) {
      const auto cell = strip->cellRect(shown.marked);
      const bool showsCell = cell && event.region().intersects(cell->toAlignedRect());
      const bool selectionRight = strip->isSelectedPhoto(shown.marked) != shown.advance;
      if (showsCell && strip->carriesMark(shown.marked, ShootingFilmstripView::Mark::pick) && selectionRight)
        shown.strip = Clock::now();
    } else if (receiver == controls->pickButton()) {
      const auto selected = model.selection().selectedPhotoID.value();
      const bool onPhoto = selected && (*selected == shown.marked) != shown.advance;
      if (onPhoto && controls->pickButton()->isChecked() != shown.advance) shown.inspector = Clock::now();
    }
  };

  std::vector<double> stripPainted, inspectorPainted;
  const auto run = [&](bool advance, std::vector<double>& toPainted, std::vector<double>& handled) {
    model.setAdvanceAfterRating(advance);
    settle();
    for (int i = 0; i < presses; ++i) {
      const auto selected = model.selection().selectedPhotoID.value();
      if (!selected) break;
      const auto serial = flags->changesSince(0).serial;
      shown = Shown{*selected, advance, std::nullopt, std::nullopt};
      const auto start = Clock::now();
      Clock::duration handledIn{};
      pressPickUntilPainted(
          view.get(), [&] { return shown.strip && shown.inspector; }, start, handledIn);
      handled.push_back(ms(handledIn));
      const bool stored = !flags->changesSince(serial).ids.empty();
      if (!stored || !shown.strip || !shown.inspector) {
        const auto cell = strip->cellRect(shown.marked);
        std::fprintf(stderr,
                     "press %d on %s: stored=%d filmstrip=%d inspector=%d cell=%d,%d marked=%d selected=%d\n",
                     i, shown.marked.c_str(), stored, bool(shown.strip), bool(shown.inspector),
                     cell ? int(cell->y()) : -1, strip->viewport()->height(),
                     strip->carriesMark(shown.marked, ShootingFilmstripView::Mark::pick),
                     strip->isSelectedPhoto(shown.marked));
        std::exit(1);
      }
      toPainted.push_back(ms(std::max(*shown.strip, *shown.inspector) - start));
      stripPainted.push_back(ms(*shown.strip - start));
      inspectorPainted.push_back(ms(*shown.inspector - start));
      shown = Shown{};
      settle();
      if (!advance) {
        press(view.get(), Qt::Key_Right, kRight, {});
      } else {
        // An advance does not scroll the strip; the next marked cell is brought into view untimed.
        strip->revealSelection();
      }
      settle();
    }
  };
  std::vector<double> pick, pickHandled, pickAdvance, advanceHandled;
  run(false, pick, pickHandled);
  run(true, pickAdvance, advanceHandled);

  std::vector<double> reference;
  for (int i = 0; i < presses; ++i) {
    const std::set<std::string> keys{fmt::format("ref{}", i)};
    const auto start = Clock::now();
    flags->setPick(keys, true);
    reference.push_back(ms(Clock::now() - start));
  }

  std::printf("%s\n", line(fmt::format("pick photos={}", photos), pick).c_str());
  std::printf("%s\n", line("pick-handled", pickHandled).c_str());
  std::printf("%s\n", line(fmt::format("pick-advance photos={}", photos), pickAdvance).c_str());
  std::printf("%s\n", line("pick-advance-handled", advanceHandled).c_str());
  std::printf("%s\n", line("filmstrip-painted (both cases)", stripPainted).c_str());
  std::printf("%s\n", line("inspector-painted (both cases)", inspectorPainted).c_str());
  std::printf("%s\n", line("reference setPick", reference).c_str());
  app.painted = nullptr;
  return 0;
}
