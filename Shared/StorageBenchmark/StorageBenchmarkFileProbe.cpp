/*
 * Copies one file block by block and times each step on a steady clock. Most steps start at the
 * stamp that ended the step before, so little time falls between them. The optional hooks gate the
 * creation, track overlapping creates and closes, ask for cancellation and report progress. A
 * failure or cancellation returns a text instead of the sample, and a destination already created
 * stays on disk.
 */
#include "Shared/StorageBenchmark/StorageBenchmarkFileProbe.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace kelmora {

namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// The comparison guards the unsigned subtraction, which would wrap to a huge value if `to` were
// the smaller stamp.
double seconds(std::uint64_t from, std::uint64_t to) {
  return to > from ? static_cast<double>(to - from) / 1e9 : 0.0;
}

// The error number is passed in because hook calls may change errno between the failing step and
// the message.
std::string failure(std::string_view step, const std::filesystem::path& path, int error) {
  return std::string(step) + " " + path.string() + ": " + std::strerror(error);
}

}  // namespace

// Only the difference between two readings has a meaning; adjusting the system's wall clock does
// not disturb it.
std::uint64_t StorageBenchmarkFileProbe::now() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

std::expected<StorageBenchmarkFileSample, std::string> StorageBenchmarkFileProbe::copy(
    const std::filesystem::path& source, const std::filesystem::path& destination, std::int64_t blockBytes,
    const Hooks& hooks) {
  StorageBenchmarkFileSample sample;
  if (blockBytes <= 0) return std::unexpected("block size must be positive");

  sample.sourceOpenStart = now();
  File in(std::fopen(source.c_str(), "rb"), &std::fclose);
  if (!in) return std::unexpected(failure("open", source, errno));
  const auto sourceOpened = now();
  sample.sourceOpen = seconds(sample.sourceOpenStart, sourceOpened);
  // Unbuffered, so that each timed read and write is one call to the system with one block.
  std::setvbuf(in.get(), nullptr, _IONBF, 0);

  // The wait is timed apart from the creation, so a limit on simultaneous creates does not inflate
  // destinationOpen.
  if (hooks.createGate) hooks.createGate->acquire();
  const auto gatePassed = now();
  sample.createGateWait = seconds(sourceOpened, gatePassed);
  if (hooks.overlap) hooks.overlap->enter(StorageBenchmarkOverlap::Kind::create);
  // "x": the benchmark's own file is created, whatever stands at that name is never replaced.
  File out(std::fopen(destination.c_str(), "wbx"), &std::fclose);
  // Saved before leave and release, which may change errno. Both run before the null check, so a
  // failed create still gives its place at the gate back.
  const int createError = errno;
  if (hooks.overlap) hooks.overlap->leave(StorageBenchmarkOverlap::Kind::create);
  if (hooks.createGate) hooks.createGate->release();
  if (!out) return std::unexpected(failure("create", destination, createError));
  const auto destinationOpened = now();
  sample.destinationOpen = seconds(gatePassed, destinationOpened);
  std::setvbuf(out.get(), nullptr, _IONBF, 0);

  std::vector<unsigned char> block(static_cast<std::size_t>(blockBytes));
  bool firstWrite = true;
  for (;;) {
    // Asked once per block before the read, so a cancellation takes effect after the current block
    // is written.
    if (hooks.isCancelled && hooks.isCancelled()) return std::unexpected(cancelledText);
    const auto readStart = now();
    const auto got = std::fread(block.data(), 1, block.size(), in.get());
    const auto readEnd = now();
    // The last read, which finds the end of the file, counts as read time too.
    sample.read += seconds(readStart, readEnd);
    if (got == 0) {
      if (std::ferror(in.get())) return std::unexpected(failure("read", source, errno));
      break;
    }
    const auto put = std::fwrite(block.data(), 1, got, out.get());
    const auto writeEnd = now();
    if (put != got) return std::unexpected(failure("write", destination, errno));
    sample.writeDurations.push_back(seconds(readEnd, writeEnd));
    sample.write += sample.writeDurations.back();
    // Measured from the start of opening the source, so it includes the gate wait, the creation
    // and the first read. An empty file never sets it.
    if (firstWrite) sample.timeToFirstWrite = seconds(sample.sourceOpenStart, writeEnd);
    firstWrite = false;
    sample.bytes += static_cast<std::int64_t>(got);
    if (hooks.onDelta) hooks.onDelta(static_cast<std::int64_t>(got));
  }

  const auto closeStart = now();
  if (hooks.overlap) hooks.overlap->enter(StorageBenchmarkOverlap::Kind::close);
  // A network volume may report a failed write only when the file is closed.
  const int closed = std::fclose(out.release());
  const int closeError = errno;
  if (hooks.overlap) hooks.overlap->leave(StorageBenchmarkOverlap::Kind::close);
  if (closed != 0) return std::unexpected(failure("close", destination, closeError));
  const auto destinationClosed = now();
  sample.destinationClose = seconds(closeStart, destinationClosed);
  // Closed by hand so that the closing falls between the two stamps; the handle's destructor would
  // run only after the sample is complete.
  std::fclose(in.release());
  sample.sourceCloseEnd = now();
  sample.sourceClose = seconds(destinationClosed, sample.sourceCloseEnd);
  return sample;
}

}  // namespace kelmora
