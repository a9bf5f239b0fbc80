#include "Platform/ImageIO/HevcEncoderThreads.hpp"

#include <dlfcn.h>
#include <sched.h>

#include "Platform/ProcessInfo/ProcessInfo.hpp"

// x265 (3.5, Debian 12) places each thread it starts, its pool's workers and its frame encoders alike,
// on every processor of a NUMA node through libnuma's numa_run_on_node_mask. That replaces the
// processors the thread inherited, so a process held to four of fifteen processors encoded a HEIC on
// all fifteen, beside whatever else had been given them.
//
// The function below takes the name x265 calls and stands in front of libnuma's by symbol order (an
// executable's definitions of a name a linked library uses come first). It runs libnuma's own and then
// narrows the thread to the processors it had before: still on its node where the two meet, and on its
// own processors where they do not.

struct bitmask;

namespace {

using RunOnNodeMask = int (*)(bitmask*);

// libnuma's own definition, looked up in libnuma itself so that the search never finds ours. The
// version is the one x265 was linked against (libnuma's older one takes a different mask).
RunOnNodeMask libnumaRunOnNodeMask() {
  static const RunOnNodeMask function = [] {
    RunOnNodeMask found = nullptr;
    if (void* library = dlopen("libnuma.so.1", RTLD_NOW | RTLD_NOLOAD)) {
      found = reinterpret_cast<RunOnNodeMask>(dlvsym(library, "numa_run_on_node_mask", "libnuma_1.2"));
      // libnuma stays loaded with x265; the handle only counts a reference.
      dlclose(library);
    }
    return found;
  }();
  return function;
}

}  // namespace

extern "C" int numa_run_on_node_mask(bitmask* nodes) {
  const RunOnNodeMask libnuma = libnumaRunOnNodeMask();
  // Only code linked against libnuma calls this, so libnuma is loaded whenever it is called.
  if (!libnuma) return -1;
  cpu_set_t given;
  CPU_ZERO(&given);
  const bool givenKnown = ::sched_getaffinity(0, sizeof given, &given) == 0;
  const int result = libnuma(nodes);
  if (result != 0 || !givenKnown) return result;
  cpu_set_t placed;
  CPU_ZERO(&placed);
  if (::sched_getaffinity(0, sizeof placed, &placed) != 0) return result;
  cpu_set_t narrowed;
  CPU_AND(&narrowed, &given, &placed);
  ::sched_setaffinity(0, sizeof given, CPU_COUNT(&narrowed) > 0 ? &narrowed : &given);
  return result;
}

namespace kelmora::imageio {

std::string hevcEncoderPools() {
  return std::to_string(ProcessInfo::activeProcessorCount());
}

bool hevcEncoderThreadsKeepTheirProcessors() {
  const RunOnNodeMask libnuma = libnumaRunOnNodeMask();
  return libnuma && reinterpret_cast<void*>(libnuma) != reinterpret_cast<void*>(&numa_run_on_node_mask) &&
         dlsym(RTLD_DEFAULT, "numa_run_on_node_mask") == reinterpret_cast<void*>(&numa_run_on_node_mask);
}

}  // namespace kelmora::imageio
