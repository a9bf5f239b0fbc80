#include "Platform/ImageIO/ImageIORuntime.hpp"

#include <malloc.h>

#include <libheif/heif.h>
#include <vips/vector.h>
#include <vips/vips.h>
#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "Platform/ImageIO/ImageLibraryLog.hpp"
#include "Platform/ImageIO/VectorCodeLock.hpp"
#include "Platform/ImageIO/VipsBlockReadSource.hpp"
#include "Platform/ImageIO/VipsConcurrency.hpp"
#include "Platform/Log/Logger.hpp"
#include "Platform/ProcessInfo/ProcessInfo.hpp"

namespace kelmora::imageio {
namespace {

// glibc's own ceiling for its sliding mmap threshold on 64-bit systems.
constexpr int kMmapThresholdBytes = 32 << 20;

std::mutex xmpToolkitMutex;

// Set once by ensureStarted, before any pipeline runs.
int plainFitThreads = 1;

void lockXmpToolkit(void*, bool lock) {
  if (lock) {
    xmpToolkitMutex.lock();
  } else {
    xmpToolkitMutex.unlock();
  }
}

// Only the decoders of the types we accept may run. Files reach libvips only after our own sniffing,
// but a blocked base class also keeps vips's own format detection (thumbnail loading) from handing
// bytes to a loader nobody reviewed (ImageMagick's many formats, PDF, SVG).
void restrictLoaders() {
  vips_operation_block_set("VipsForeignLoad", TRUE);
  for (const char* loader :
       {"VipsForeignLoadJpeg", "VipsForeignLoadPng", "VipsForeignLoadWebp", "VipsForeignLoadHeif",
        "VipsForeignLoadTiff", "VipsForeignLoadNsgif", "VipsForeignLoadMagick"}) {
    vips_operation_block_set(loader, FALSE);
  }
}

}  // namespace

void ensureStarted() {
  static std::once_flag once;
  std::call_once(once, [] {
    // glibc gives each new thread that allocates an arena of its own, up to eight per core, and an arena
    // keeps what a decode freed in it for its next allocation. libvips' pools and the conversion's
    // workers touch many threads, so a run of 24 MP photos left a heap of freed pixel buffers in each:
    // about as many arenas as processors holds the peak of a 50-photo run to about two thirds.
    // Here, before the libraries start their threads, since an arena once made stays.
    mallopt(M_ARENA_MAX, static_cast<int>(std::max(2u, ProcessInfo::activeProcessorCount())));
    // glibc maps each block above a sliding threshold on its own and gives back a heap's free top once
    // it passes twice that threshold; the threshold rises only as mapped blocks are freed, so where it
    // stands depends on which blocks the process happened to free first. Below it, the strip buffers
    // libvips makes for each picture went back to the system as the picture ended and were faulted in
    // again by the next: a batch of 24 MP conversions took 7,000 to 10,000 page faults a photo instead
    // of about 1,000, and some 5 % more time. Fixed where the sliding threshold ends (glibc's ceiling),
    // freed strips wait for the next picture; larger blocks (full-size bitmaps) are still mapped and
    // unmapped on their own, and a long run hands its surplus back (ImageReader::returnFreedMemoryAbove).
    mallopt(M_MMAP_THRESHOLD, kMmapThresholdBytes);
    mallopt(M_TRIM_THRESHOLD, 2 * kMmapThresholdBytes);
    // Before anything is decoded: a damaged file's warnings belong in our log, not on the terminal.
    routeVipsMessagesToLog();
    if (VIPS_INIT("kelmora") != 0) {
      // Nothing in this layer can work without libvips; failing loudly at first use beats a stream of
      // decodeFailed results with no cause.
      std::abort();
    }
    // Results are never reused between calls (files change under the same name), so the operation
    // cache would only hold memory.
    vips_cache_set_max(0);
    // libvips sizes its worker pools by the machine's processors; the process may be given fewer, and
    // its chains do not run fastest with a thread for each of them (VipsConcurrency::threadsFor). A
    // count in libvips' own VIPS_CONCURRENCY, which VIPS_INIT has read, stands.
    const unsigned processors = ProcessInfo::activeProcessorCount();
    const auto asked = VipsConcurrency::fromEnvironmentValue(std::getenv("VIPS_CONCURRENCY"));
    if (!asked) vips_concurrency_set(static_cast<int>(VipsConcurrency::threadsFor(processors)));
    plainFitThreads =
        asked ? vips_concurrency_get() : static_cast<int>(VipsConcurrency::plainFitThreadsFor(processors));
    Logger("app.kelmora", "imageio")
        .notice("VIPS threads",
                {logPublic("threads", vips_concurrency_get()), logPublic("plainFitThreads", plainFitThreads),
                 logPublic("processors", static_cast<std::int64_t>(processors)),
                 logPublic("fromEnvironment", asked.has_value())});
    restrictLoaders();
    // libvips' resamplers compile vector code that liborc cannot free safely beside another thread's
    // compile (VectorCodeLock.cpp). Where our serialising stand-ins are not what libvips reaches, its
    // plain C loops are slower but safe.
    if (!vectorCodeIsSerialised()) {
      vips_vector_set_enabled(FALSE);
      Logger("app.kelmora", "imageio").notice("VECTOR off reason=unserialised");
    }
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::XmpParser::initialize(lockXmpToolkit, nullptr);
    Exiv2::enableBMFF(true);
    heif_init(nullptr);
    VipsBlockReadSource::prepareType();
  });
}

int plainFitConcurrency() {
  ensureStarted();
  return plainFitThreads;
}

}  // namespace kelmora::imageio
