# The release build of the Windows binaries (build/release, made by
# ./project.sh package and test): optimised, and compiled with debug
# information that the package step moves out of the shipped files into
# separate .debug files (cmake/Package.cmake). The test builds keep their own
# build types.
#
# The release is reproducible: the same commit gives the same bytes from any
# clone, in any folder, at any time. Included before the third-party sources
# are added (cmake/Dependencies.cmake), so that jsoncpp is built the same way.
#  - Time: QIRO_SOURCE_DATE_EPOCH, the time of the last commit (or
#    $SOURCE_DATE_EPOCH when the caller sets it, the convention of
#    reproducible-builds.org), is what the linker writes into the PE headers
#    (ld reads SOURCE_DATE_EPOCH), and what the package step gives every file
#    in the zips and the installer, and the signatures (scripts/sign.sh).
#  - Paths: the folder of the sources (jsoncpp's included: build/deps) is
#    recorded as /qiro in the debug information and in __FILE__, a build
#    folder outside it as /qiro-build.
if(NOT (WIN32 AND CMAKE_CROSSCOMPILING))
  return()
endif()

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  execute_process(COMMAND git log -1 --format=%ct
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE git_status ERROR_QUIET)
  if(NOT git_status EQUAL 0)
    # No history (e.g. a source archive): 1980-01-01, the earliest time a
    # zip file can hold. Set SOURCE_DATE_EPOCH to give the archive's own.
    message(WARNING "no git history and no SOURCE_DATE_EPOCH: the release's time stamps are 1980-01-01")
    set(epoch 315532800)
  endif()
endif()
if(NOT epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH must be seconds since 1970, not '${epoch}'")
endif()
set(QIRO_SOURCE_DATE_EPOCH ${epoch})

if(NOT CMAKE_BUILD_TYPE STREQUAL "Release")
  return()
endif()
message(STATUS "Release time stamps: ${epoch} (SOURCE_DATE_EPOCH)")
string(APPEND CMAKE_C_FLAGS_RELEASE " -g")
string(APPEND CMAKE_CXX_FLAGS_RELEASE " -g")

# On the link command line, so that a new commit relinks.
set(CMAKE_C_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${epoch})
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${epoch})

# Build paths out of the binaries. The source folder holds build/ and
# build/deps/ (jsoncpp's sources) in a normal checkout; a build folder
# outside it gets a name of its own.
set(prefix_maps "${PROJECT_SOURCE_DIR}=/qiro")
file(RELATIVE_PATH inside ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR})
if(inside MATCHES "^\\.\\./")
  list(APPEND prefix_maps "${CMAKE_BINARY_DIR}=/qiro-build")
endif()
foreach(map IN LISTS prefix_maps)
  add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${map}>)
endforeach()
