// Encode and decode of a shooting of 10,000 photos with attributes, edits, crops, develop settings and
// versions through the shooting record, beside a plain parse and dump of the same text with
// nlohmann/json measured in the same run. Prints MB/s, the time per 1,000 photos and the ratio to the
// plain reference.
#include "Shared/Json/JsonCoding.hpp"
#include "Shared/Session/LiveShootingSessionDecoding.hpp"
#include "tests/Shared/Session/ShootingFixture.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace kelmora {
namespace {

constexpr unsigned kPhotos = 10'000;

const LiveShootingSession& shooting() {
  static const LiveShootingSession s = fixture::fullShooting(kPhotos);
  return s;
}

const std::string& shootingText() {
  static const std::string text = *encodeJson(shooting());
  return text;
}

void report(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * shootingText().size()));
  state.counters["photos"] = kPhotos;
}

void BM_EncodeShooting(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(encodeJson(shooting()));
  report(state);
}

void BM_DecodeShooting(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(LiveShootingSessionDecoding::decode(shootingText()));
  report(state);
}

void BM_PlainParseAndDump(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(shootingText()).dump());
  report(state);
}

BENCHMARK(BM_EncodeShooting)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeShooting)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainParseAndDump)->Unit(benchmark::kMillisecond);

// Mean wall time of `rounds` runs of `work`, in milliseconds.
template <class Work>
double meanMilliseconds(int rounds, Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) work();
  const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / rounds;
}

void printSummary() {
  const double megabytes = static_cast<double>(shootingText().size()) / 1e6;
  const int rounds = 3;
  const double encode = meanMilliseconds(rounds, [] { benchmark::DoNotOptimize(encodeJson(shooting())); });
  const double decode = meanMilliseconds(
      rounds, [] { benchmark::DoNotOptimize(LiveShootingSessionDecoding::decode(shootingText())); });
  const double plain = meanMilliseconds(
      rounds, [] { benchmark::DoNotOptimize(nlohmann::json::parse(shootingText()).dump()); });
  const double perThousand = 1000.0 / kPhotos;
  fmt::print("shooting.json of {} photos: {:.1f} MB\n", kPhotos, megabytes);
  for (const auto& [what, ms] : {std::pair{"encode", encode}, std::pair{"decode", decode}}) {
    fmt::print(
        "{}: {:.1f} ms, {:.1f} MB/s, {:.2f} ms per 1,000 photos, {:.2f} x plain parse+dump ({:.1f} ms)\n",
        what, ms, megabytes / (ms / 1000), ms * perThousand, ms / plain, plain);
  }
}

}  // namespace
}  // namespace kelmora

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  kelmora::printSummary();
  return EXIT_SUCCESS;
}
