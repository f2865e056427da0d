# The release build of the Windows binaries (build/release, made by
# ./project.sh package and test): optimised, and compiled with debug
# information that the package step moves out of the shipped files into
# separate .debug files (cmake/Package.cmake). The test builds keep their own
# build types.
if(WIN32 AND NOT MSVC AND CMAKE_BUILD_TYPE STREQUAL "Release")
  string(APPEND CMAKE_C_FLAGS_RELEASE " -g")
  string(APPEND CMAKE_CXX_FLAGS_RELEASE " -g")
endif()
