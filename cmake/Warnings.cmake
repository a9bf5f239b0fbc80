# Our own code builds warning-free; third-party headers come in as SYSTEM includes.
function(kelmora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-missing-field-initializers)
  if(KELMORA_SANITIZE STREQUAL "thread")
    # g++ 12 warns that TSan does not model std::atomic_thread_fence wherever asio's inlined headers use
    # one; the fences are asio's, and races through them would still be reported.
    target_compile_options(${target} PRIVATE -Wno-tsan)
  endif()
endfunction()
