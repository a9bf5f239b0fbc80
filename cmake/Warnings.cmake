# Our own code builds warning-free; third-party headers come in as SYSTEM includes.
function(kelmora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-missing-field-initializers)
  if(KELMORA_SANITIZE STREQUAL "thread")
    # g++ 12 warns that TSan does not model std::atomic_thread_fence wherever asio's inlined headers use
    # one; the fences are asio's, and races through them would still be reported. Its instrumentation also
    # loses track of std::optional's engaged flag as ASan's does (below).
    target_compile_options(${target} PRIVATE -Wno-tsan -Wno-maybe-uninitialized)
  elseif(KELMORA_SANITIZE STREQUAL "address")
    # With ASan's instrumentation g++ 12 loses track of std::optional<std::string>'s engaged flag and of
    # std::string::replace's bounds wherever they are inlined, and warns of uninitialised reads and
    # overlapping copies inside libstdc++ that cannot happen; the plain build keeps both warnings.
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized -Wno-restrict)
  endif()
endfunction()
