# Our own code builds warning-free; third-party headers come in as SYSTEM includes.
function(kelmora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-missing-field-initializers)
  if(KELMORA_SANITIZE STREQUAL "thread")
    # Warnings g++ 12 gives wrongly or to no use under -fsanitize=thread; the plain build keeps them all.
    target_compile_options(${target} PRIVATE
      # TSan does not model std::atomic_thread_fence (asio's inlined headers); races past them still show.
      -Wno-tsan
      # The instrumentation loses track of std::optional's engaged flag where inlined, as ASan's does.
      -Wno-maybe-uninitialized
      # At -O1 the instrumented move of a short string (`std::string(a) + "b"`) reads as an access past its
      # end, reported as the first of these three that is on:
      -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
  elseif(KELMORA_SANITIZE STREQUAL "address")
    # With ASan's instrumentation g++ 12 loses track of std::optional<std::string>'s engaged flag and of
    # std::string::replace's bounds wherever they are inlined, and warns of uninitialised reads and
    # overlapping copies inside libstdc++ that cannot happen; the plain build keeps both warnings.
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized -Wno-restrict)
  endif()
endfunction()
