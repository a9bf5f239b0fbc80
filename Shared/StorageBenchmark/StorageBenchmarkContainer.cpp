/*
 * Packs files into one container, unpacks it again and compares the results with the originals
 * byte by byte. Contents pass through fixed blocks, so the buffers do not grow with file size.
 * pack and unpack handle the same fields in the same order through put and take, so a change of
 * layout has to be made in both. The first failure or a stop request ends the call with a text,
 * and files created by then stay on disk for the caller to deal with.
 */
#include "Shared/StorageBenchmark/StorageBenchmarkContainer.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace kelmora {

namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;
constexpr std::string_view kMagic = "KBENCHC1";
constexpr std::size_t kBlock = 1 << 20;
// A name longer than any file system takes is a damaged container, not a name.
constexpr std::uint32_t kMaxName = 1024;

// Takes the reason from errno, so it has to be called straight after the failing step. In a return
// statement it is evaluated before the File handles close.
std::string failure(std::string_view step, const std::filesystem::path& path) {
  return std::string(step) + " " + path.string() + ": " + std::strerror(errno);
}

// The handle closes the file on every early return. A null handle means that opening failed, with
// the reason in errno.
File open(const std::filesystem::path& path, const char* mode) {
  return File(std::fopen(path.c_str(), mode), &std::fclose);
}

// Writes the lowest byte first whatever the machine's own byte order: 258 as a 32-bit value
// becomes the bytes 2, 1, 0, 0.
template <class T>
bool put(std::FILE* file, T value) {
  std::array<unsigned char, sizeof(T)> bytes{};
  for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
  return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

// Counterpart of put. A short read leaves `value` untouched. Each byte is widened to T before the
// shift, because shifting a plain int by up to 56 bits would not work for 64-bit values.
template <class T>
bool take(std::FILE* file, T& value) {
  std::array<unsigned char, sizeof(T)> bytes{};
  if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) return false;
  value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(bytes[i]) << (8 * i);
  return true;
}

// unpack appends the name to its folder, so "a.jpg" passes while "../a" and ".." do not. The
// length 3 is given because the set includes a NUL, at which a plain literal would end.
bool plainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// A missing callback means never stop; the test comes first because calling an empty std::function
// throws.
bool stopped(const StorageBenchmarkContainer::Progress& progress, std::int64_t done) {
  return progress && progress(done);
}

}  // namespace

std::expected<std::int64_t, std::string> StorageBenchmarkContainer::pack(
    const std::vector<std::filesystem::path>& sources, const std::filesystem::path& container,
    const Progress& progress) {
  File out = open(container, "wbx");
  if (!out) return std::unexpected(failure("create", container));
  if (std::fwrite(kMagic.data(), 1, kMagic.size(), out.get()) != kMagic.size() ||
      !put<std::uint64_t>(out.get(), sources.size()))
    return std::unexpected(failure("write", container));
  std::vector<unsigned char> block(kBlock);
  std::int64_t done = 0;
  for (const auto& source : sources) {
    const std::string name = source.filename().string();
    std::error_code error;
    // The size is written ahead of the bytes, so exactly this many must follow. A source that has
    // become shorter ends the call at the read below.
    const auto size = std::filesystem::file_size(source, error);
    if (error) return std::unexpected("size " + source.string() + ": " + error.message());
    File in = open(source, "rb");
    if (!in) return std::unexpected(failure("open", source));
    if (!put<std::uint32_t>(out.get(), static_cast<std::uint32_t>(name.size())) ||
        std::fwrite(name.data(), 1, name.size(), out.get()) != name.size() ||
        !put<std::uint64_t>(out.get(), size))
      return std::unexpected(failure("write", container));
    std::uint64_t left = size;
    while (left > 0) {
      // A file of 2.5 MiB goes through as 1, 1 and 0.5 MiB. An empty file skips the loop and
      // leaves just its name and size.
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
      if (std::fread(block.data(), 1, want, in.get()) != want)
        return std::unexpected("read " + source.string() + ": the file changed while it was packed");
      if (std::fwrite(block.data(), 1, want, out.get()) != want)
        return std::unexpected(failure("write", container));
      left -= want;
      // Runs on across all sources and counts contents only, so the last figure reported is below
      // the container size that is returned.
      done += static_cast<std::int64_t>(want);
      if (stopped(progress, done)) return std::unexpected(cancelledText);
    }
  }
  // Closed by hand because buffered bytes may fail to be written only now, and the handle's
  // destructor would drop that result. It must also precede the size query, which would otherwise
  // miss bytes still in the buffer.
  if (std::fclose(out.release()) != 0) return std::unexpected(failure("close", container));
  std::error_code error;
  const auto size = std::filesystem::file_size(container, error);
  if (error) return std::unexpected("size " + container.string() + ": " + error.message());
  return static_cast<std::int64_t>(size);
}

std::expected<std::vector<std::filesystem::path>, std::string> StorageBenchmarkContainer::unpack(
    const std::filesystem::path& container, const std::filesystem::path& folder, const Progress& progress) {
  File in = open(container, "rb");
  if (!in) return std::unexpected(failure("open", container));
  const auto damaged = [&](std::string_view why) {
    return std::unexpected("container " + container.string() + " is damaged: " + std::string(why));
  };
  std::array<char, kMagic.size()> magic{};
  std::uint64_t count = 0;
  // The order of the conditions matters: the count is taken from the bytes right after the magic,
  // and only once the magic has matched.
  if (std::fread(magic.data(), 1, magic.size(), in.get()) != magic.size() ||
      std::string_view(magic.data(), magic.size()) != kMagic || !take(in.get(), count))
    return damaged("no header");
  std::vector<std::filesystem::path> made;
  std::vector<unsigned char> block(kBlock);
  std::int64_t done = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint32_t nameLength = 0;
    // The length is checked before the string is allocated, so a damaged value cannot demand
    // gigabytes of memory.
    if (!take(in.get(), nameLength) || nameLength > kMaxName) return damaged("bad name length");
    std::string name(nameLength, '\0');
    std::uint64_t size = 0;
    if (std::fread(name.data(), 1, name.size(), in.get()) != name.size() || !take(in.get(), size))
      return damaged("cut in an entry");
    if (!plainName(name)) return damaged("a name that is not a plain file name");
    const auto target = folder / name;
    // An existing file is refused, so two entries with the same name fail at the second one.
    // Sources from different folders therefore need distinct file names.
    File out = open(target, "wbx");
    if (!out) return std::unexpected(failure("create", target));
    std::uint64_t left = size;
    while (left > 0) {
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
      if (std::fread(block.data(), 1, want, in.get()) != want) return damaged("cut in a file");
      if (std::fwrite(block.data(), 1, want, out.get()) != want)
        return std::unexpected(failure("write", target));
      left -= want;
      done += static_cast<std::int64_t>(want);
      if (stopped(progress, done)) return std::unexpected(cancelledText);
    }
    if (std::fclose(out.release()) != 0) return std::unexpected(failure("close", target));
    // Added only after a successful close and in container order, which lets validate pair the
    // files with their originals by index.
    made.push_back(target);
  }
  if (std::fgetc(in.get()) != EOF) return damaged("bytes after the last file");
  return made;
}

std::expected<void, std::string> StorageBenchmarkContainer::validate(
    const std::vector<std::filesystem::path>& originals, const std::vector<std::filesystem::path>& unpacked) {
  // Files are paired by position, so the counts must agree before `unpacked` is indexed below.
  if (originals.size() != unpacked.size())
    return std::unexpected("the container holds another number of files");
  std::vector<unsigned char> a(kBlock), b(kBlock);
  for (std::size_t i = 0; i < originals.size(); ++i) {
    File left = open(originals[i], "rb");
    File right = open(unpacked[i], "rb");
    if (!left) return std::unexpected(failure("open", originals[i]));
    if (!right) return std::unexpected(failure("open", unpacked[i]));
    for (;;) {
      // Comparing the counts also catches a file that is a prefix of the other: 1 MiB against 2
      // MiB match in the first round, then read 0 against 1 MiB in the second.
      const auto n = std::fread(a.data(), 1, a.size(), left.get());
      const auto m = std::fread(b.data(), 1, b.size(), right.get());
      if (n != m || !std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n), b.begin()))
        return std::unexpected(unpacked[i].string() + " differs from " + originals[i].string());
      if (n == 0) break;
    }
  }
  return {};
}

}  // namespace kelmora
