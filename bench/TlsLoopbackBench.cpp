// TLS 1.3 loopback throughput of our transport (listener, client connection, bounded receives and
// callbacks on serial queues) beside a plain blocking OpenSSL client/server pair over the same kind of
// socket, with the same key, certificate and cipher suite, in the same run and on the same processors.
// The plain pair has no queues, no callbacks and no copies out of its read buffer, so it is the fair
// ceiling of the same work. Both send from
// buffers made before the clock runs (ours takes ownership of each send's bytes) and our receiver
// gives each buffer back once it has looked at it, as the link does.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Network/TlsConnection.hpp"
#include "Platform/Network/TlsListener.hpp"
#include "bench/OurTlsPair.hpp"
#include "bench/PlainTlsPair.hpp"

namespace {

using namespace kelmora;

constexpr std::size_t sendSize = 1 << 20;
constexpr std::size_t sendsPerIteration = 32;
constexpr std::size_t iterationBytes = sendSize * sendsPerIteration;

const bench::BenchIdentity& identity() {
  static const bench::BenchIdentity made = bench::BenchIdentity::make("Bench");
  return made;
}

std::vector<std::uint8_t> payload() {
  std::vector<std::uint8_t> bytes(sendSize);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 131);
  return bytes;
}

// Our pair: both ends run their callbacks on serial queues, as the link does.
void ourTransport(benchmark::State& state) {
  static bench::OurTlsPair pair(identity().der, "app.kelmora.bench", sendSize);
  const auto bytes = payload();
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::vector<std::uint8_t>> sends(sendsPerIteration, bytes);
    state.ResumeTiming();
    std::promise<void> done;
    pair.receive(iterationBytes, done);
    for (auto& send : sends) pair.client->send(std::move(send), {});
    done.get_future().wait();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * iterationBytes));
}

// The plain pair: blocking SSL_read/SSL_write on two threads over a loopback TCP connection.
void plainOpenssl(benchmark::State& state) {
  static bench::PlainTlsPair pair(identity());
  const auto bytes = payload();
  for (auto _ : state) {
    if (!pair.transfer(bytes, iterationBytes)) {
      state.SkipWithError("the plain pair lost bytes");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * iterationBytes));
}

BENCHMARK(ourTransport)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(plainOpenssl)->UseRealTime()->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      const auto found = run.counters.find("bytes_per_second");
      if (found == run.counters.end()) continue;
      const auto name = run.benchmark_name();
      speeds_[name.substr(0, name.find('/'))] = found->second.value / 1e6;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (speeds_.count("ourTransport") && speeds_.count("plainOpenssl")) {
      std::printf("\nours %.0f MB/s, plain OpenSSL %.0f MB/s, ours / plain %.2f\n", speeds_["ourTransport"],
                  speeds_["plainOpenssl"], speeds_["ourTransport"] / speeds_["plainOpenssl"]);
    }
  }

 private:
  std::map<std::string, double> speeds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
