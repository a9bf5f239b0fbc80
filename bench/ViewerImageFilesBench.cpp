// Times the viewer's file work beside references on the same files: a 360-px thumbnail of a
// 24-megapixel JPEG beside libvips' thumbnail of it in this process, written and synced as ours is (the
// fair anchor), and a video's poster frame beside `ffmpeg -frames:v 1` (labelled unfair: a process of
// its own, its start included). Prints "case=<name> ours=<s> reference=<s> ratio=<ours/ref>".
//
//   bench_ViewerImageFilesBench [repetitions]

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Mac/ImagePipeline/ShootingThumbnailStore.hpp"
#include "Platform/ImageIO/ImageEncoder.hpp"
#include "Platform/ProcessInfo/ProcessInfo.hpp"
#include "bench/BenchVipsAnchor.hpp"

// Each case wraps its work in a callable that medianSeconds times, and report sets the two medians
// side by side. Photo, clip and outputs share one scratch folder, which main makes first and
// removes last, so the inputs must exist before a case that reads them is timed. Failure travels
// as a value: a false from the callable becomes a median of -1, which report prints as a failed
// case. The environ declared here passes this process's environment on to the ffmpeg that run
// starts.
extern char** environ;

namespace {

using namespace kelmora;
namespace fs = std::filesystem;

// Starts a program found through PATH, waits for it and returns true only for a normal exit with
// code 0. A program that can't be started, exits with another code or dies from a signal gives
// false.
bool run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // The pointers lead into argv's own strings, so argv must stay unchanged until the spawn call
  // returns. The null added after the loop ends the list, as posix_spawnp requires.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  // A signal can interrupt the wait before the child ends, so only EINTR repeats it.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The first failed run ends the measurement with -1, a value no real duration can take. The count
// must be at least 1, because the median is read from a list that must not be empty.
template <typename F>
double medianSeconds(int repetitions, F&& once) {
  std::vector<double> seconds;
  for (int i = 0; i < repetitions; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (!once()) return -1;
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  // With 7 runs this is index 3, the fourth fastest; an even count takes the upper of the two
  // middle values.
  return seconds[seconds.size() / 2];
}

void report(const char* name, double ours, double reference, const char* anchor) {
  if (ours < 0 || reference < 0) {
    std::printf("case=%s failed (ours=%g reference=%g)\n", name, ours, reference);
    return;
  }
  std::printf("case=%s ours=%.4f reference=%.4f ratio=%.2f processors=%u anchor=%s\n", name, ours, reference,
              ours / reference, ProcessInfo::activeProcessorCount(), anchor);
}

// A 6000 x 4000 JPEG with a gradient and fixed-seed noise, so that it decodes like a photo.
fs::path makePhoto(const fs::path& folder) {
  // At four bytes a pixel the buffer takes 96,000,000 bytes.
  constexpr int w = 6000, h = 4000;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
  std::uint32_t state = 7;
  for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i) {
    state = state * 1103515245u + 12345u;
    // Pixels lie row by row, so i % w is the column and i / w the row. Column 3000 gives 3000 *
    // 255 / 6000 = 127 in red.
    rgba[i * 4] = static_cast<std::uint8_t>(static_cast<int>(i % w) * 255 / w);
    rgba[i * 4 + 1] = static_cast<std::uint8_t>(static_cast<int>(i / w) * 255 / h);
    // The top five bits of the state add 0 to 31, which keeps blue between 112 and 143.
    rgba[i * 4 + 2] = static_cast<std::uint8_t>(112 + (state >> 27));
    rgba[i * 4 + 3] = 255;
  }
  auto bitmap = ImageBitmap::fromStraightRGBA(w, h, rgba);
  // An empty path tells main that there is no photo, and main then stops with exit code 1.
  if (!bitmap) return {};
  ImageEncodeOptions options;
  options.quality = 0.9;
  auto bytes = ImageEncoder::encode(**bitmap, options);
  const fs::path path = folder / "photo.jpg";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!bytes || f == nullptr) return {};
  std::fwrite(bytes->data(), 1, bytes->size(), f);
  std::fclose(f);
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number reads as 0 and is raised to 1, so medianSeconds has at least one
  // sample.
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  // The process id in the name keeps benches running at the same time out of each other's files.
  const fs::path scratch =
      fs::temp_directory_path() / ("kelmora-viewer-files-bench-" + std::to_string(::getpid()));
  fs::create_directories(scratch);
  const fs::path photo = makePhoto(scratch);
  if (photo.empty()) return 1;

  const fs::path ours = scratch / "ours.jpg";
  const double thumbOurs = medianSeconds(repetitions, [&] {
    // Removing the last output makes each run create its file anew; the removal is timed here and
    // in the libvips case alike.
    fs::remove(ours);
    return ShootingThumbnailStore::writeJPEG(photo, ours, ShootingThumbnailStore::kFilmstripMaxPixel);
  });
  const double thumbVips = medianSeconds(repetitions, [&] {
    fs::remove(scratch / "vips.jpg");
    // The returned time serves only as a success flag, since medianSeconds measures both sides
    // with the same clock.
    return bench::vipsThumbnailDurableMs(photo, 360, scratch / "vips.jpg", 72, true) >= 0;
  });
  report("thumbnail-24mp-to-360", thumbOurs, thumbVips,
         "in-process libvips thumbnail, the same JPEG written and synced as ours is");

  // A 1080p H.264 clip of four seconds (MPEG-4 part 2 where the x264 encoder is missing).
  const fs::path video = scratch / "clip.mp4";
  // The second command runs only if the first fails, and -y lets it overwrite a partial clip.
  const bool made =
      run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-t", "4",
           "-c:v", "libx264", "-pix_fmt", "yuv420p", video.string()}) ||
      run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-t", "4",
           "-c:v", "mpeg4", "-q:v", "3", video.string()});
  if (made) {
    const double posterOurs = medianSeconds(repetitions, [&] {
      fs::remove(ours);
      return ShootingThumbnailStore::writeJPEG(video, ours, ShootingThumbnailStore::kFilmstripMaxPixel);
    });
    const double posterFfmpeg = medianSeconds(repetitions, [&] {
      // The -2 keeps the aspect ratio with an even height, so 1920x1080 becomes 360x202.
      return run({"ffmpeg", "-v", "error", "-y", "-i", video.string(), "-frames:v", "1", "-vf",
                  "scale=360:-2", (scratch / "ffmpeg.jpg").string()});
    });
    report("poster-1080p-to-360", posterOurs, posterFfmpeg,
           "unfair: ffmpeg is a program of its own, its start and file write included, and not synced; "
           "a reference only");
  } else {
    std::printf("case=poster-1080p-to-360 skipped (ffmpeg cannot make the clip)\n");
  }
  std::error_code ec;
  // The error code overload keeps a failed cleanup from throwing after the results are printed.
  fs::remove_all(scratch, ec);
  return 0;
}
