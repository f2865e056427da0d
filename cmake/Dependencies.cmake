# Third-party code comes from Debian's packages only:
#  - jsoncpp: libjsoncpp-dev natively; for the cross build, the source of
#    Debian's source package (scripts/fetch-jsoncpp.sh) built here as a
#    static library.
#  - GoogleTest: the sources Debian ships under /usr/src/googletest, built
#    with the same compiler and sanitizer flags as our code in both builds.

if(CMAKE_CROSSCOMPILING)
  set(QIRO_JSONCPP_SOURCE "${CMAKE_SOURCE_DIR}/build/deps/jsoncpp-1.9.5"
      CACHE PATH "jsoncpp source tree for the cross build")
  if(NOT EXISTS "${QIRO_JSONCPP_SOURCE}/CMakeLists.txt")
    message(FATAL_ERROR "jsoncpp source not found in ${QIRO_JSONCPP_SOURCE}; run scripts/fetch-jsoncpp.sh")
  endif()
  set(BUILD_SHARED_LIBS OFF CACHE BOOL "" FORCE)
  set(BUILD_STATIC_LIBS ON CACHE BOOL "" FORCE)
  set(BUILD_OBJECT_LIBS OFF CACHE BOOL "" FORCE)
  set(JSONCPP_WITH_TESTS OFF CACHE BOOL "" FORCE)
  set(JSONCPP_WITH_POST_BUILD_UNITTEST OFF CACHE BOOL "" FORCE)
  set(JSONCPP_WITH_PKGCONFIG_SUPPORT OFF CACHE BOOL "" FORCE)
  set(JSONCPP_WITH_CMAKE_PACKAGE OFF CACHE BOOL "" FORCE)
  add_subdirectory(${QIRO_JSONCPP_SOURCE} ${CMAKE_BINARY_DIR}/_deps/jsoncpp EXCLUDE_FROM_ALL)
  add_library(JsonCpp::JsonCpp ALIAS jsoncpp_static)
else()
  find_package(jsoncpp CONFIG REQUIRED)
endif()

set(QIRO_GTEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest sources (Debian's googletest package)")
if(EXISTS "${QIRO_GTEST_SOURCE}/CMakeLists.txt")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(${QIRO_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL)
  foreach(lib gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
  set(QIRO_HAVE_GTEST ON)
else()
  # Elsewhere (e.g. Microsoft's toolchain with vcpkg) an installed GoogleTest
  # serves; without one the product builds and the tests are left out.
  find_package(GTest CONFIG QUIET)
  set(QIRO_HAVE_GTEST ${GTest_FOUND})
endif()

if(QIRO_BENCH AND NOT CMAKE_CROSSCOMPILING)
  find_package(benchmark REQUIRED)
endif()
