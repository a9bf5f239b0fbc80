// The one libgomp call the RAW decoder makes, for the fuzz build only. gcc's own omp.h uses attributes
// that clang refuses, and clang's belongs to libomp, another runtime than the libgomp whose team LibRaw
// runs; the call is resolved against libgomp itself.
#pragma once

extern "C" void omp_set_num_threads(int threads) noexcept;
