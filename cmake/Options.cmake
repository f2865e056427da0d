# Build-wide options: sanitizers for the native test builds, warnings for our
# own targets.

set(QIRO_SANITIZE "none" CACHE STRING "Native sanitizer set: none, address (ASan+UBSan) or thread")
set_property(CACHE QIRO_SANITIZE PROPERTY STRINGS none address thread)
option(QIRO_FUZZ "Build the libFuzzer targets (clang only)" OFF)
option(QIRO_BENCH "Build the Google Benchmark programs (native only)" OFF)
option(QIRO_WERROR "Treat warnings in our own code as errors (./project.sh test turns it on)" OFF)

if(NOT CMAKE_CROSSCOMPILING AND NOT MSVC)
  if(QIRO_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
  elseif(QIRO_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
  endif()
  # libFuzzer builds (clang): everything instrumented for coverage and under
  # ASan+UBSan; the fuzz targets add -fsanitize=fuzzer to their own link.
  if(QIRO_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
  endif()
endif()

# qiro_target_defaults(<target>): warnings on, and clean, for code of ours.
function(qiro_target_defaults target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /utf-8)
    target_compile_definitions(${target} PRIVATE _CRT_SECURE_NO_WARNINGS UNICODE _UNICODE)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra)
  endif()
  if(QIRO_WERROR)
    target_compile_options(${target} PRIVATE $<IF:$<BOOL:${MSVC}>,/WX,-Werror>)
  endif()
  if(WIN32)
    target_compile_definitions(${target} PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
  endif()
endfunction()
