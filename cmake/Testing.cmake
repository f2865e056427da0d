# Tests of both builds go through qiro_add_test().
#
# In the cross build every test runs under wine, in a private prefix inside
# the build tree (never the user's own). A CTest fixture starts a persistent
# wine server and warms it before the first test and stops it after the last:
# without it each test takes ~3 s, because wine's helpers keep CTest's output
# pipe open until they exit. It also brings the prefix's desktop up and keeps
# it up, so that no test's process starts it (scripts/wine-server.sh).

if(CMAKE_CROSSCOMPILING)
  set(QIRO_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "Private wine prefix for the tests")
  # The wine environment of every run, tests and scripts alike (cmake/wine.env,
  # also read by scripts/wine-env.sh), in the test run's own prefix.
  file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/wine.env QIRO_WINE_ENV)
  # Its desktop folders too: where a wine process puts menu entries, icons
  # and file associations (winemenubuilder, which wine.env disables, started
  # by wineboot and by every shortcut written) are folders of the build,
  # never the user's home, whatever runs (scripts/wine-env.sh: the same).
  list(APPEND QIRO_WINE_ENV WINEPREFIX=${QIRO_WINEPREFIX}
       XDG_DATA_HOME=${QIRO_WINEPREFIX}-home/data XDG_CONFIG_HOME=${QIRO_WINEPREFIX}-home/config
       XDG_CACHE_HOME=${QIRO_WINEPREFIX}-home/cache)
  # Every wine process of the tests runs with the kernel's address
  # randomisation off (setarch -R, inherited by every process it starts).
  # Debian's wine64 comes without wine's preloader, which would reserve the
  # addresses Windows programs need before anything else is mapped; so the
  # loader's heap, which the kernel puts anywhere in the GiB above the loader
  # (linked at 0x7d000000), now and then covers the page where wine maps the
  # shared user data (0x7ffe0000). That process dies while it starts: exit
  # status 1 without a word under WINEDEBUG=-all, ERROR_INTERNAL_ERROR (1359)
  # from CreateProcess. Without randomisation the heap starts right after the
  # loader and never gets there (tests/support/fixed_layout_test.sh checks it).
  execute_process(COMMAND setarch -R true RESULT_VARIABLE no_randomisation
                  OUTPUT_QUIET ERROR_QUIET)
  if(no_randomisation EQUAL 0)
    set(QIRO_WINE_LAUNCH setarch -R)
  else()
    set(QIRO_WINE_LAUNCH)
    message(WARNING "setarch -R is refused here: the Windows tests run with address "
                    "randomisation on, and now and then a wine process dies while it starts")
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QIRO_WINE_LAUNCH} /usr/bin/env ${QIRO_WINE_ENV} wine)

  # The desktop is kept up for the whole run (tests/support/keep_desktop.cpp),
  # so that no test's process starts it and leaves its descriptors open in it.
  add_test(NAME wine.start
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-server.sh start ${QIRO_WINEPREFIX}
                   $<TARGET_FILE:keep_desktop>)
  add_test(NAME wine.stop
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-server.sh stop ${QIRO_WINEPREFIX})
  set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine TIMEOUT 600)
  set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine)
endif()

# qiro_add_test(<name> COMMAND <target-or-program> [args...]
#               [LABELS l...] [ENVIRONMENT VAR=value...] [RESOURCE_LOCK r...]
#               [TIMEOUT seconds])
# A COMMAND that names a target of the cross build runs through wine. The
# time-out only ends a hang: tests wait for counts and events, never for
# time, so it is far above any run on a loaded machine (10 minutes).
#
# Kinds of test are labels (ctest -L <label>), never folders:
#   threads   runs threads against each other (the TSan build runs these)
#   stress    long or heavy runs, measured robustness
#   faults    failures injected or made for real
#   keyboard  polls the real keyboard (set by the keyboard lock)
#   wine      runs under wine (every test of the cross build)
function(qiro_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "COMMAND;LABELS;ENVIRONMENT;RESOURCE_LOCK" ${ARGN})
  if("keyboard" IN_LIST T_RESOURCE_LOCK)
    list(APPEND T_LABELS keyboard)
  endif()
  if(CMAKE_CROSSCOMPILING)
    list(APPEND T_LABELS wine)
  endif()
  # A program of the build gets the emulator (which fixes the layout); any
  # other command (a script that runs wine itself) is started under setarch.
  list(GET T_COMMAND 0 first)
  if(CMAKE_CROSSCOMPILING AND NOT TARGET "${first}" AND QIRO_WINE_LAUNCH)
    list(GET QIRO_WINE_LAUNCH 0 launcher)
    if(NOT first STREQUAL launcher)
      list(PREPEND T_COMMAND ${QIRO_WINE_LAUNCH})
    endif()
  endif()
  add_test(NAME ${name} COMMAND ${T_COMMAND})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
  if(T_RESOURCE_LOCK)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${T_RESOURCE_LOCK}")
  endif()
  set(env ${T_ENVIRONMENT})
  if(CMAKE_CROSSCOMPILING)
    list(APPEND env ${QIRO_WINE_ENV})
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine)
  endif()
  if(env)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
  endif()
endfunction()

# qiro_gtest(<name> SOURCES ... [LIBS ...] [LABELS ...] [RESOURCE_LOCK ...])
# A GoogleTest program registered as one test (one wine process per program).
function(qiro_gtest name)
  if(NOT QIRO_HAVE_GTEST)
    return()
  endif()
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;RESOURCE_LOCK;ARGS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  qiro_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  set(extra)
  if(T_TIMEOUT)
    list(APPEND extra TIMEOUT ${T_TIMEOUT})
  endif()
  qiro_add_test(${name} COMMAND ${name} ${T_ARGS}
                LABELS ${T_LABELS} RESOURCE_LOCK ${T_RESOURCE_LOCK}
                ENVIRONMENT ${T_ENVIRONMENT} ${extra})
endfunction()
