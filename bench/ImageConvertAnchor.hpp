#pragma once
// The in-process references the conversion benches set beside our runs: the same work written directly
// against libvips (and libheif, LibRaw) in this process, with the library settings the application
// starts with (imageio::ensureStarted: libvips' own threads sized to the processors we may use), the
// same output format, quality and encoder options and the same durability (a temporary file, fsync,
// rename, a sync of the folder), one image at a time as our batch converts its jobs. Also our side's
// common set-up (the 2048 px settings, a run of files through the conversion batch) and the process's
// own peak memory and thread count, which both sides print.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <glib.h>
#include <vips/vips.h>

#include "Mac/Conversion/ImageConvertBatchController.hpp"
#include "Mac/Conversion/ImageConvertJobSource.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Shared/Conversion/ImageConvertSettings.hpp"

namespace kelmora::bench {

// Writes `bytes` to `path` as our publication does: a temporary file beside it, fsync, rename, and a sync
// of the folder so that the new name outlives a crash, as each of our published outputs does.
inline bool writeDurably(const std::filesystem::path& path, const void* data, std::size_t size) {
  const std::filesystem::path temp = path.string() + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, p + done, size - done);
    if (n <= 0) {
      ::close(fd);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  const bool synced = ::fsync(fd) == 0;
  if (::close(fd) != 0 || !synced) return false;
  if (std::rename(temp.c_str(), path.c_str()) != 0) return false;
  const int folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  const bool folderSynced = ::fsync(folder) == 0;
  return ::close(folder) == 0 && folderSynced;
}

// The process's peak resident memory so far, in MiB.
inline double processPeakMiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The processor time the whole process has used so far, user and system, in seconds: beside the wall
// time, a figure that the machine's other load moves much less.
inline double processCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A number field of /proc/self/status ("Threads:", "VmRSS:" in KiB); 0 when absent.
inline long statusField(const char* name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = name;
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
  }
  return 0;
}

inline int currentThreadCount() {
  return static_cast<int>(statusField("Threads:"));
}

// The process's resident memory now, in MiB: subtracted from the peak, what a run added to it.
inline double residentMiB() {
  return static_cast<double>(statusField("VmRSS:")) / 1024.0;
}

// Samples the process's thread count every few milliseconds while it lives; `peak()` is the most seen.
class ThreadCountSampler {
 public:
  ThreadCountSampler()
      : thread_([this] {
          while (!stop_) {
            const int now = currentThreadCount() - 1;  // not counting the sampler itself
            if (now > peak_) peak_ = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
        }) {}
  ~ThreadCountSampler() {
    stop_ = true;
    thread_.join();
  }
  int peak() const { return peak_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> peak_{0};
  std::thread thread_;
};

// Runs `work(i)` for i in [0, count) one after another, as our batch converts its jobs; the wall time in
// seconds, negative when any call failed.
inline double runOneAtATime(std::size_t count, const std::function<bool(std::size_t)>& work) {
  bool failed = false;
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < count; ++i) {
    if (!work(i)) failed = true;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return failed ? -seconds : seconds;
}

// Saves `image` as our JPEG jobs do (the quality given, optimised Huffman tables) with a durable write;
// unrefs it.
inline bool saveJpegDurably(VipsImage* image, const std::filesystem::path& output, int quality = 85) {
  if (image == nullptr) return false;
  void* data = nullptr;
  std::size_t size = 0;
  const int saved = vips_jpegsave_buffer(image, &data, &size, "Q", quality, "optimize_coding", TRUE, nullptr);
  g_object_unref(image);
  const bool ok = saved == 0 && writeDurably(output, data, size);
  g_free(data);
  if (!ok) vips_error_clear();
  return ok;
}

// libvips' plainest calls for a JPEG fitted into `box` x `box` pixels after keeping the part of the upright
// picture between the fractions `left`, `top`, `right` and `bottom` of its sides: jpegload (sequential
// access for an upright picture) at the largest shrink-on-load (1, 2, 4 or 8) that still covers that part
// at the output size, autorot, extract_area and one vips_resize (Lanczos3) to the exact output size. Not
// vips_thumbnail, which decodes at full size below a reduction of 4 and costs a quarter more processor
// time for the same size. A new image, or null.
inline VipsImage* plainFittedJpeg(const std::filesystem::path& input, int box, double left = 0,
                                  double top = 0, double right = 1, double bottom = 1) {
  VipsImage* header = vips_image_new_from_file(input.c_str(), nullptr);
  if (header == nullptr) return nullptr;
  const int orientation = vips_image_get_orientation(header);
  const bool swapped = orientation >= 5;
  const int storedWidth = header->Xsize, storedHeight = header->Ysize;
  g_object_unref(header);
  const double partWidth = (right - left) * (swapped ? storedHeight : storedWidth);
  const double partHeight = (bottom - top) * (swapped ? storedWidth : storedHeight);
  const double factor = std::min(1.0, box / std::max(partWidth, partHeight));
  const double outWidth = std::max(1.0, std::round(partWidth * factor));
  const double outHeight = std::max(1.0, std::round(partHeight * factor));
  int shrink = 1;
  while (shrink < 8 && partWidth / (shrink * 2) >= outWidth && partHeight / (shrink * 2) >= outHeight)
    shrink *= 2;
  VipsImage* loaded = nullptr;
  // Streamed as libvips' own thumbnailer loads: a band of lines at a time. A picture that must be turned
  // needs all its lines at once.
  const VipsAccess access = orientation <= 1 ? VIPS_ACCESS_SEQUENTIAL : VIPS_ACCESS_RANDOM;
  if (vips_jpegload(input.c_str(), &loaded, "shrink", shrink, "access", access, nullptr) != 0) return nullptr;
  VipsImage* upright = nullptr;
  const int turned = vips_autorot(loaded, &upright, nullptr);
  g_object_unref(loaded);
  if (turned != 0) return nullptr;
  const int w = upright->Xsize, h = upright->Ysize;
  const int x = static_cast<int>(std::lround(left * w)), y = static_cast<int>(std::lround(top * h));
  const int cw = std::max(1, static_cast<int>(std::lround((right - left) * w)));
  const int ch = std::max(1, static_cast<int>(std::lround((bottom - top) * h)));
  VipsImage* part = upright;
  if (cw != w || ch != h) {
    const int cut = vips_extract_area(upright, &part, x, y, cw, ch, nullptr);
    g_object_unref(upright);
    if (cut != 0) return nullptr;
  }
  VipsImage* resized = nullptr;
  const int failed = vips_resize(part, &resized, outWidth / cw, "vscale", outHeight / ch, "kernel",
                                 VIPS_KERNEL_LANCZOS3, nullptr);
  g_object_unref(part);
  return failed == 0 ? resized : nullptr;
}

// Our settings of the benches: `format` at a custom `quality`, within 2048 x 2048.
inline ImageConvertSettings settings2048(ImageConvertOutputFormat format, double quality) {
  auto settings = ImageConvertSettings::highQuality();
  settings.format = format;
  settings.maxWidth = 2048;
  settings.maxHeight = 2048;
  settings.qualityStrategy = ImageConvertQualityStrategy::custom;
  settings.customQuality = quality;
  return settings;
}

// Drains the main queue until `done` holds (true) or `timeout` passes (false), sleeping until the queue
// says work is ready, as the application's event loop is woken by it. MainQueue::runUntil also looks
// again every 2 ms, for tests whose predicates hang on other queues; over a run of conversions those
// are hundreds of wake-ups a second that the application's main thread never has. `done` must change
// only on the main queue. Main thread only.
inline bool runMainQueueAsTheAppDoes(const std::function<bool()>& done,
                                     std::chrono::steady_clock::duration timeout) {
  struct Wake {
    std::mutex mutex;
    std::condition_variable changed;
    bool ready = false;
  };
  auto wake = std::make_shared<Wake>();
  MainQueue::setWakeHandler([wake] {
    {
      std::lock_guard lock(wake->mutex);
      wake->ready = true;
    }
    wake->changed.notify_one();
  });
  const auto end = std::chrono::steady_clock::now() + timeout;
  bool held = false;
  for (;;) {
    {
      // Cleared before the drain: what is queued while it runs wakes the wait below at once.
      std::lock_guard lock(wake->mutex);
      wake->ready = false;
    }
    MainQueue::drain();
    if (done()) {
      held = true;
      break;
    }
    std::unique_lock lock(wake->mutex);
    if (!wake->changed.wait_until(lock, end, [&] { return wake->ready; })) break;
  }
  MainQueue::setWakeHandler(nullptr);
  return held;
}

// What a run of files through the conversion batch gave: its wall time (from the start of the run,
// once the files are listed with their thumbnails) and how many jobs succeeded; negative seconds when
// the files could not be listed or the run did not end.
struct BatchRun {
  double seconds = -1;
  std::int64_t succeeded = 0;
};

// Lists `files` in a new conversion batch as the section does, waits for their list thumbnails (made
// when files are added, before anyone converts: not part of the run), then converts them into `out`
// as one run. `started` is called just before the run starts.
inline BatchRun convertFilesAsBatch(const std::vector<std::filesystem::path>& files,
                                    const std::filesystem::path& out, const ImageConvertSettings& settings,
                                    const std::function<void()>& started = {}) {
  BatchRun run;
  auto batch = ImageConvertBatchController::create();
  batch->addURLs(files);
  if (!runMainQueueAsTheAppDoes([&] { return !*batch->isAddingFiles; }, std::chrono::minutes(5))) return run;
  runMainQueueAsTheAppDoes([&] { return batch->listThumbnails().count() >= files.size(); },
                           std::chrono::minutes(2));
  std::filesystem::create_directories(out);
  std::vector<ImageConvertJobSource> jobs;
  for (const auto& item : *batch->items)
    jobs.push_back(ImageConvertJobSource::standalone(item.url, out, settings));
  if (started) started();
  const auto start = std::chrono::steady_clock::now();
  batch->runBatch(std::move(jobs));
  if (!runMainQueueAsTheAppDoes([&] { return !*batch->isRunning; }, std::chrono::minutes(30))) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.succeeded = batch->progress->succeeded;
  return run;
}

}  // namespace kelmora::bench
