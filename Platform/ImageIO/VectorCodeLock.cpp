#include "Platform/ImageIO/VectorCodeLock.hpp"

#include <dlfcn.h>

#include <orc/orc.h>

#include <mutex>

// liborc 0.4.33 (Debian 12) keeps the executable memory of every compiled program in one list of
// chunks. Its compile takes liborc's lock only to find a free chunk and splits and claims that chunk
// after letting go; its free merges neighbouring chunks (and frees their records) with no lock at all.
// libvips serialises its compiles under a lock of its own but frees a program, from the dispose of the
// operation that made it (each resampler compiles its own at build), under none. So a resampler
// disposed on one thread while another thread builds one tears the chunk list apart under the compile:
// a walk through a freed record, or two programs given the same code. Threads making many small
// thumbnails at once hit that every few hundred thousand decodes.
//
// The two functions below take the names libvips calls, stand in front of liborc's by symbol order
// (an executable's definitions of a name a linked library uses come first), and run liborc's own
// functions one at a time. Compiles take tens of microseconds, a few per decode; the vector code they
// make runs unserialised.

namespace {

std::mutex codeMemoryMutex;

struct OrcFunctions {
  OrcCompileResult (*compile)(OrcProgram*) = nullptr;
  void (*free)(OrcProgram*) = nullptr;
};

// liborc's own definitions, looked up in liborc itself so that the search never finds ours.
const OrcFunctions& orcFunctions() {
  static const OrcFunctions functions = [] {
    OrcFunctions found;
    if (void* library = dlopen("liborc-0.4.so.0", RTLD_NOW | RTLD_NOLOAD)) {
      found.compile =
          reinterpret_cast<OrcCompileResult (*)(OrcProgram*)>(dlsym(library, "orc_program_compile"));
      found.free = reinterpret_cast<void (*)(OrcProgram*)>(dlsym(library, "orc_program_free"));
      // liborc stays loaded with libvips; the handle only counts a reference.
      dlclose(library);
    }
    return found;
  }();
  return functions;
}

}  // namespace

extern "C" {

OrcCompileResult orc_program_compile(OrcProgram* program) {
  const auto& functions = orcFunctions();
  // A failed compile makes libvips take its plain C loops, which is always safe.
  if (!functions.compile) return ORC_COMPILE_RESULT_UNKNOWN_COMPILE;
  std::lock_guard lock(codeMemoryMutex);
  return functions.compile(program);
}

void orc_program_free(OrcProgram* program) {
  const auto& functions = orcFunctions();
  // Without liborc's free a program is left allocated rather than freed unserialised.
  if (!functions.free) return;
  std::lock_guard lock(codeMemoryMutex);
  functions.free(program);
}

}  // extern "C"

namespace kelmora::imageio {

bool vectorCodeIsSerialised() {
  const auto& functions = orcFunctions();
  return functions.compile && functions.free &&
         reinterpret_cast<void*>(functions.compile) != reinterpret_cast<void*>(&orc_program_compile) &&
         reinterpret_cast<void*>(functions.free) != reinterpret_cast<void*>(&orc_program_free) &&
         dlsym(RTLD_DEFAULT, "orc_program_compile") == reinterpret_cast<void*>(&orc_program_compile) &&
         dlsym(RTLD_DEFAULT, "orc_program_free") == reinterpret_cast<void*>(&orc_program_free);
}

}  // namespace kelmora::imageio
