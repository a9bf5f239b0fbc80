# Our own code builds warning-free; third-party headers come in as SYSTEM includes. A warning stops the
# project's own builds; a distribution's build, with a compiler or flags of its own that may warn where ours
# do not, turns that off with -DKELMORA_WERROR=OFF and still sees every warning.
option(KELMORA_WERROR "Stop the build at a compiler warning in the project's code" ON)
function(kelmora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  if(KELMORA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # g++ (12 to 14) takes the move out of `std::string(a) + "b"` for a copy of the short-string buffer
      # past the string's end, which its length rules out, and reports it under -Warray-bounds wherever
      # its inlining at -O2 or -Os reaches one. The warning is still shown, where a genuine one would be,
      # but it does not stop the build.
      target_compile_options(${target} PRIVATE -Wno-error=array-bounds)
    endif()
  endif()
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
