# Sanitizer builds, configured in a build folder of their own:
#   -DMOXICAM_SANITIZER=address   AddressSanitizer with UndefinedBehaviorSanitizer (vptr checks on)
#   -DMOXICAM_SANITIZER=thread    ThreadSanitizer
# A report stops the program (no recovery), so a test that runs into one fails.
#
# With clang the sanitizer runtime lives in each program (clang's shared thread runtime does
# not start here), so the frameworks and plug-ins leave the runtime's own symbols to the program
# that loads them. Those names, and only those, may stay unresolved when a shared object links:
# any other call to a symbol that no library exports still fails the link, as in every build.
# Under clang the address build also makes the fuzz targets (fuzz/), which give the coverage
# instrumentation they feed on to the libraries they fuzz only: on everything else it would slow
# the instrumented tests down tenfold in their inner loops.

set(MOXICAM_SANITIZER "" CACHE STRING "Sanitizers to build with: address (ASan+UBSan) or thread (TSan)")
set_property(CACHE MOXICAM_SANITIZER PROPERTY STRINGS "" address thread)

set(MOXICAM_LIBFUZZER OFF)
if(MOXICAM_SANITIZER STREQUAL "address")
  set(moxicam_sanitizer_flags -fsanitize=address,undefined,vptr -fno-sanitize-recover=all)
elseif(MOXICAM_SANITIZER STREQUAL "thread")
  set(moxicam_sanitizer_flags -fsanitize=thread)
elseif(MOXICAM_SANITIZER)
  message(FATAL_ERROR "MOXICAM_SANITIZER is '${MOXICAM_SANITIZER}'; use address or thread")
endif()

# Writes the names that clang's sanitizer runtime defines for instrumented code (the __asan_,
# __ubsan_, __tsan_, __lsan_, __sanitizer_ and __sancov_ families) to a linker response file
# that lets shared objects leave them unresolved.
function(moxicam_sanitizer_runtime_names)
  if(MOXICAM_SANITIZER STREQUAL "address")
    set(runtime asan)
  else()
    set(runtime tsan)
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-runtime-dir OUTPUT_VARIABLE dir
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  # The runtime and its parts (the C++ handlers among them), and UBSan's own.
  file(GLOB archives ${dir}/libclang_rt.${runtime}*-${CMAKE_SYSTEM_PROCESSOR}.a
                     ${dir}/libclang_rt.ubsan_standalone*-${CMAKE_SYSTEM_PROCESSOR}.a)
  if(NOT archives)
    message(FATAL_ERROR "the sanitizer runtime is missing from ${dir}")
  endif()
  # nm names the archives' empty members (other systems' sources) on its error output.
  execute_process(COMMAND ${CMAKE_NM} -g --defined-only ${archives} OUTPUT_VARIABLE symbols
                  RESULT_VARIABLE failed ERROR_QUIET)
  if(failed)
    message(FATAL_ERROR "cannot read the symbols of ${archives}")
  endif()
  string(REGEX MATCHALL "[ \t](__(asan|ubsan|tsan|lsan|sanitizer|sancov)_[A-Za-z0-9_]+)" names "${symbols}")
  list(TRANSFORM names STRIP)
  list(REMOVE_DUPLICATES names)
  list(SORT names)
  list(TRANSFORM names PREPEND "--ignore-unresolved-symbol=")
  list(JOIN names "\n" body)
  set(file ${CMAKE_BINARY_DIR}/sanitizer-runtime-names.rsp)
  moxicam_write_if_changed(${file} "${body}\n")
  foreach(kind SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS "${CMAKE_${kind}_LINKER_FLAGS} -Wl,@${file}" PARENT_SCOPE)
  endforeach()
endfunction()

if(MOXICAM_SANITIZER)
  add_compile_options(${moxicam_sanitizer_flags} -fno-omit-frame-pointer)
  add_link_options(${moxicam_sanitizer_flags})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    moxicam_sanitizer_runtime_names()
    if(MOXICAM_SANITIZER STREQUAL "address")
      set(MOXICAM_LIBFUZZER ON)
    endif()
  endif()
endif()
