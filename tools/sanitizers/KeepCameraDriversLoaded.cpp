// Linked into the test programs of the ASan build only. libgphoto2 loads its camera and port drivers
// with libltdl and unloads them again, so LeakSanitizer, which reports at exit, finds their allocations
// in unmapped code it cannot name, and no suppression can match them. Loading every driver once more,
// never to be unloaded, keeps their code mapped and their frames named.

#include <dlfcn.h>

#include <filesystem>

namespace {

const bool kDriversKept = [] {
  for (const char* folder : {KELMORA_GPHOTO_CAMLIBS, KELMORA_GPHOTO_IOLIBS}) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      if (entry.path().extension() == ".so") dlopen(entry.path().c_str(), RTLD_NOW | RTLD_NODELETE);
    }
  }
  return true;
}();

}  // namespace
