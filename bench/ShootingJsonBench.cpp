// Reading and writing shooting.json at 1,000 / 10,000 / 50,000 photos, plain and with attribute
// catalogs, beside Python's json.loads and json.dumps of the same bytes run from this program (the file
// is written to a temporary folder and handed to python3). Those are labelled unfair beside their
// figures: another process and another language's values, not the same library in-process; the fair
// anchor of opening a shooting is in ShootingStoreBench --open-only. Prints medians and where the time goes:
// parsing the text vs. building records; and, for the route through one JSON value of the whole
// shooting (which the file writer no longer takes), building that value vs. writing its text.
//   --photos=N     one size only        --plain / --catalogs   one kind only
//   --rounds=N     rounds per figure (default 5; 3 at 50,000 photos)
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Mac/Store/ShootingStorageEngine.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Shared/Json/JsonCoding.hpp"
#include "Shared/Session/LiveShootingSessionDecoding.hpp"
#include "tests/Shared/Session/ShootingFixture.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Groups, catalogs and per photo its assignments, review, edits, crop, develop settings and versions.
LiveShootingSession catalogShootingOf(unsigned photos) {
  auto session = fixture::fullShooting(photos);
  session.sessionID = UUID::random();
  for (auto& photo : session.photos) photo.sessionID = session.sessionID;
  return session;
}

template <class Work>
double medianMilliseconds(int rounds, Work&& work) {
  std::vector<double> times;
  work();  // one unmeasured round first, as the Python side has read the file once before timing
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

struct PythonFigures {
  double loadsMs = 0;
  double dumpsMs = 0;        // json.dumps(value), its defaults
  double dumpsSortedMs = 0;  // sorted keys, compact separators: the form our files have
};

// The script reads the file once, then times loads of its bytes and dumps of the value it gave.
constexpr std::string_view kPythonScript = R"PY(
import json, sys, time, statistics
data = open(sys.argv[1], "rb").read()
rounds = int(sys.argv[2])
def median(work):
    times = []
    for _ in range(rounds):
        start = time.perf_counter(); work(); times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)
value = json.loads(data)
print(median(lambda: json.loads(data)), median(lambda: json.dumps(value)),
      median(lambda: json.dumps(value, sort_keys=True, separators=(",", ":"), ensure_ascii=False)))
)PY";

std::optional<PythonFigures> python(const fs::path& script, const fs::path& file, int rounds) {
  const std::string command = fmt::format("python3 '{}' '{}' {}", script.string(), file.string(), rounds);
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  PythonFigures figures;
  const int read =
      std::fscanf(pipe, "%lf %lf %lf", &figures.loadsMs, &figures.dumpsMs, &figures.dumpsSortedMs);
  const int status = ::pclose(pipe);
  if (read != 3 || status != 0) return std::nullopt;
  return figures;
}

struct Options {
  std::vector<unsigned> sizes{1'000, 10'000, 50'000};
  std::vector<bool> kinds{false, true};  // plain, with catalogs
  int rounds = 0;                        // 0: by size
};

void measure(const fs::path& temp, unsigned photos, bool catalogs, int rounds) {
  const auto session = catalogs ? catalogShootingOf(photos) : fixture::plainShooting(photos);
  const auto encoded = ShootingStorageEngine::encode(session);
  if (!encoded) {
    fmt::print("{} photos: encode failed\n", photos);
    return;
  }
  const std::string& text = *encoded;
  const fs::path file = temp / "shooting.json";
  (void)FileSystem::writeAtomically(file, text);

  const double decodeMs = medianMilliseconds(rounds, [&] {
    const auto decoded = LiveShootingSessionDecoding::decode(text);
    if (!decoded) fmt::print("decode failed: {}\n", decoded.error().message);
  });
  const double parseMs = medianMilliseconds(rounds, [&] { (void)parseJsonText(text); });
  const auto parsed = parseJsonText(text);
  const double recordsMs =
      medianMilliseconds(rounds, [&] { (void)decodeJsonValue<LiveShootingSession>(*parsed); });
  const double encodeMs = medianMilliseconds(rounds, [&] { (void)ShootingStorageEngine::encode(session); });
  const double valueMs = medianMilliseconds(rounds, [&] { (void)encodeJsonValue(session); });
  const auto value = encodeJsonValue(session);
  const double writeMs = medianMilliseconds(rounds, [&] { (void)writeJsonText(*value); });

  const auto py = python(temp / "anchor.py", file, rounds);
  fmt::print("{:>6} photos {:<8} {:6.1f} MB | decode {:7.1f} ms (parse {:6.1f}, records {:6.1f})", photos,
             catalogs ? "catalogs" : "plain", static_cast<double>(text.size()) / 1e6, decodeMs, parseMs,
             recordsMs);
  if (py)
    fmt::print(" {:5.2f}x json.loads {:7.1f} ms (unfair: python3 in another process)", decodeMs / py->loadsMs,
               py->loadsMs);
  fmt::print(" | encode {:7.1f} ms (whole value {:6.1f} + text {:6.1f})", encodeMs, valueMs, writeMs);
  if (py) {
    fmt::print(
        " {:5.2f}x json.dumps {:7.1f} ms (sorted, compact {:7.1f} ms; unfair: python3 in another process)",
        encodeMs / py->dumpsMs, py->dumpsMs, py->dumpsSortedMs);
  } else {
    fmt::print(" | python3 not run");
  }
  fmt::print("\n");
  std::fflush(stdout);
}

}  // namespace
}  // namespace kelmora

int main(int argc, char** argv) {
  using namespace kelmora;
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--photos="))
      options.sizes = {static_cast<unsigned>(std::stoul(std::string(arg.substr(9))))};
    if (arg.starts_with("--rounds=")) options.rounds = std::stoi(std::string(arg.substr(9)));
    if (arg == "--plain") options.kinds = {false};
    if (arg == "--catalogs") options.kinds = {true};
  }
  const fs::path temp = fs::temp_directory_path() / fmt::format("kelmora-json-bench-{}", ::getpid());
  fs::create_directories(temp);
  (void)FileSystem::writeAtomically(temp / "anchor.py", std::string(kPythonScript));
  for (const unsigned photos : options.sizes) {
    for (const bool catalogs : options.kinds) {
      measure(temp, photos, catalogs, options.rounds > 0 ? options.rounds : (photos >= 50'000 ? 3 : 5));
    }
  }
  std::error_code ignored;
  fs::remove_all(temp, ignored);
  return 0;
}
