// Link frame parser throughput over 1 MiB chunk frames, beside a plain memcpy of the same bytes in the
// same run. The parser copies each payload once out of the received bytes and allocates one vector per
// frame, so memcpy into a buffer allocated once is its ceiling.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Shared/Link/FrameCodec.hpp"
#include "Shared/Link/FrameParser.hpp"

namespace {

using namespace kelmora;

constexpr std::size_t chunkSize = 1 << 20;
constexpr std::size_t framesPerStream = 32;

const std::vector<std::uint8_t>& stream() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> payload(chunkSize);
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 131);
    const auto frame = FrameCodec::encode(MessageType::mediaChunk, payload).value();
    std::vector<std::uint8_t> out;
    out.reserve(frame.size() * framesPerStream);
    for (std::size_t i = 0; i < framesPerStream; ++i) out.insert(out.end(), frame.begin(), frame.end());
    return out;
  }();
  return bytes;
}

// The receive size is the benchmark's argument: how many bytes one transport read delivers.
void parseFrames(benchmark::State& state) {
  const auto& bytes = stream();
  const auto receive = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    FrameParser parser;
    std::size_t frames = 0;
    for (std::size_t at = 0; at < bytes.size(); at += receive) {
      const auto n = std::min(receive, bytes.size() - at);
      auto got = parser.append(std::span(bytes).subspan(at, n));
      frames += got.size();
      benchmark::DoNotOptimize(got.data());
    }
    if (frames != framesPerStream) state.SkipWithError("lost frames");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// The same bytes copied with memcpy, in the same receive-sized pieces, into one buffer allocated once.
void copyPayloads(benchmark::State& state) {
  const auto& bytes = stream();
  const auto receive = static_cast<std::size_t>(state.range(0));
  std::vector<std::uint8_t> target(bytes.size());
  for (auto _ : state) {
    for (std::size_t at = 0; at < bytes.size(); at += receive) {
      const auto n = std::min(receive, bytes.size() - at);
      std::memcpy(target.data() + at, bytes.data() + at, n);
    }
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

BENCHMARK(parseFrames)->Arg(16 << 10)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(copyPayloads)->Arg(16 << 10)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// Prints the usual table, then the parser's speed as a share of memcpy's for each receive size.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const auto name = run.benchmark_name();
      const auto slash = name.find('/');
      const double mbPerSecond = static_cast<double>(stream().size()) / run.GetAdjustedRealTime() /
                                 (run.time_unit == benchmark::kMillisecond ? 1e-3 : 1e-9) / 1e6;
      speeds_[std::stol(name.substr(slash + 1))][name.substr(0, slash)] = mbPerSecond;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nreceive bytes   parser MB/s   memcpy MB/s   parser / memcpy\n");
    for (auto& [receive, speed] : speeds_) {
      if (!speed.count("parseFrames") || !speed.count("copyPayloads")) continue;
      std::printf("%13ld   %11.0f   %11.0f   %15.2f\n", receive, speed["parseFrames"], speed["copyPayloads"],
                  speed["parseFrames"] / speed["copyPayloads"]);
    }
  }

 private:
  std::map<long, std::map<std::string, double>> speeds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
