// Receiving writer throughput: 64 MiB as 8 MiB files in 1 MiB chunks through IncomingFileWriter (name
// claim, chunk writes, size check, the fsync of each file and its folder), beside a plain sequential
// write of the same bytes in the same run. The fair anchor syncs as the writer does, each file and its
// folder (Arg 1); without syncs (Arg 0) it shows the page cache alone and is no anchor: unfair, it
// skips the durability the writer owes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Mac/Receiver/IncomingFileWriter.hpp"

namespace {

using namespace kelmora;
namespace fs = std::filesystem;

constexpr std::size_t chunkSize = 1 << 20;
constexpr std::size_t chunksPerFile = 8;
constexpr std::size_t files = 8;

const std::vector<std::uint8_t>& chunk() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> out(chunkSize);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i * 131);
    return out;
  }();
  return bytes;
}

fs::path freshFolder(const char* name) {
  const fs::path folder =
      fs::temp_directory_path() / (std::string("kelmora-bench-") + name + "-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

void receiveThroughWriter(benchmark::State& state) {
  const fs::path folder = freshFolder("writer");
  for (auto _ : state) {
    IncomingFileWriter writer(folder);
    for (std::size_t f = 0; f < files; ++f) {
      MediaHeaderPayload header;
      header.assetID = "a";
      header.filename = "IMG.HEIC";
      header.namePrefix = "Bench";
      header.sequenceNumber = 1;
      header.byteCount = chunkSize * chunksPerFile;
      writer.begin(header);
      for (std::size_t c = 0; c < chunksPerFile; ++c) {
        if (writer.append(chunk())) state.SkipWithError("append refused");
      }
      auto done = writer.finish();
      if (!done || !std::holds_alternative<IncomingFileWriter::Success>(*done))
        state.SkipWithError("not saved");
    }
    state.PauseTiming();
    fs::remove_all(folder);
    fs::create_directories(folder);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * files * chunksPerFile * chunkSize));
  fs::remove_all(folder);
}

void plainSequentialWrite(benchmark::State& state) {
  const bool sync = state.range(0) != 0;
  const fs::path folder = freshFolder(sync ? "fsync" : "plain");
  for (auto _ : state) {
    for (std::size_t f = 0; f < files; ++f) {
      const fs::path path = folder / ("plain-" + std::to_string(f));
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      for (std::size_t c = 0; c < chunksPerFile; ++c) {
        if (::write(fd, chunk().data(), chunk().size()) != static_cast<ssize_t>(chunk().size())) {
          state.SkipWithError("write failed");
        }
      }
      if (sync) ::fsync(fd);
      ::close(fd);
      if (sync) {
        const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::fsync(folderFd);
        ::close(folderFd);
      }
    }
    state.PauseTiming();
    fs::remove_all(folder);
    fs::create_directories(folder);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * files * chunksPerFile * chunkSize));
  fs::remove_all(folder);
}

BENCHMARK(receiveThroughWriter)->Unit(benchmark::kMillisecond);
BENCHMARK(plainSequentialWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
