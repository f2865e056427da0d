# waymark's Save under faults, in the Windows build under wine: the old
# registry stays intact and readable, Save fails with the registry's exact
# message (the program exits with -1), and no temporary file remains.
# Conditions that cannot be made for real under wine as root go through a
# seam: waymark's own libraries, with the real file-system layer behind a
# fault-injecting one (faulty_file_system.cpp). The seam and the edit lock's
# tests build in both builds; the tests that start Windows processes only in
# the Windows build.

# waymark's own code and real system layer, with the fault-injecting fs_detail
# between them.
add_library(waymark_faulty STATIC faulty_file_system.cpp)
if(WIN32)
  target_sources(waymark_faulty PRIVATE fault_platform_windows.cpp)
else()
  target_sources(waymark_faulty PRIVATE fault_platform_posix.cpp)
endif()
target_include_directories(waymark_faulty PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(waymark_faulty PUBLIC waymark_registry waymark_system)
qiro_target_defaults(waymark_faulty)

# The edit's lock: lock files that can never be taken (made before the test
# by lock-states.sh: wine makes no links or pipes of its own, and root
# ignores file modes, so chattr makes the unwritable ones), and one budget
# for the whole edit.
set(lock_states ${CMAKE_BINARY_DIR}/lock-states)
if(WIN32)
  set(lock_states_env QIRO_LOCK_STATES=Z:${lock_states})
else()
  set(lock_states_env QIRO_LOCK_STATES=${lock_states})
endif()
qiro_gtest(waymark_lock_test
  SOURCES registry_lock_test.cpp
  LIBS qiro_temp_folder waymark_faulty
  LABELS faults
  ENVIRONMENT ${lock_states_env})
if(TEST waymark_lock_test)
  add_test(NAME faults.lock_states.start
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/lock-states.sh start ${lock_states})
  add_test(NAME faults.lock_states.stop
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/lock-states.sh stop ${lock_states})
  set_tests_properties(faults.lock_states.start PROPERTIES FIXTURES_SETUP lock_states)
  set_tests_properties(faults.lock_states.stop PROPERTIES FIXTURES_CLEANUP lock_states)
  get_test_property(waymark_lock_test FIXTURES_REQUIRED lock_fixtures)
  if(lock_fixtures)
    set_tests_properties(waymark_lock_test PROPERTIES FIXTURES_REQUIRED "${lock_fixtures};lock_states")
  else()
    set_tests_properties(waymark_lock_test PROPERTIES FIXTURES_REQUIRED lock_states)
  endif()
endif()

if(NOT WIN32)
  return()
endif()

# The real program runs against the test run's registry: take turns with the
# other tests that touch it.
qiro_gtest(waymark_fault_test
  SOURCES waymark_fault_test.cpp windows_process.cpp
  LIBS qiro_temp_folder waymark_faulty
  LABELS faults
  RESOURCE_LOCK registry)
if(TARGET waymark_fault_test)
  add_dependencies(waymark_fault_test waymark hold_file)
endif()

# A real full disk: a 64 KiB tmpfs mounted for the test run (skipped where
# mounting is not allowed). Outside the build tree, so that a run that is cut
# short leaves no mount under build/.
if(TARGET waymark_fault_test)
  string(MD5 disk_id "${CMAKE_BINARY_DIR}")
  set(small_disk /tmp/qiro-small-disk-${disk_id})
  add_test(NAME faults.small_disk.start COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/small-disk.sh start ${small_disk})
  add_test(NAME faults.small_disk.stop COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/small-disk.sh stop ${small_disk})
  set_tests_properties(faults.small_disk.start PROPERTIES FIXTURES_SETUP small_disk)
  set_tests_properties(faults.small_disk.stop PROPERTIES FIXTURES_CLEANUP small_disk)
  get_test_property(waymark_fault_test ENVIRONMENT fault_env)
  set_tests_properties(waymark_fault_test PROPERTIES
    FIXTURES_REQUIRED "wine;small_disk"
    ENVIRONMENT "${fault_env};QIRO_SMALL_DISK=Z:${small_disk}")
endif()

# Edits in order (the registry's claim) and edits that meet another writer:
# the seam for the writer between read and replace and the recorded pauses,
# real waymark.exe processes for the rest, and a registry that is a Unix
# symbolic link (wine makes none of its own), made before the test and
# checked to be a link still afterwards.
set(linked_registry ${CMAKE_BINARY_DIR}/linked-registry)
qiro_gtest(waymark_claim_test
  SOURCES waymark_claim_test.cpp windows_process.cpp
  LIBS qiro_temp_folder waymark_faulty
  LABELS faults
  RESOURCE_LOCK registry
  ENVIRONMENT QIRO_LINKED_REGISTRY=Z:${linked_registry}/ambryxpaths.vrpath)
if(TARGET waymark_claim_test)
  add_dependencies(waymark_claim_test waymark hold_file)
  add_test(NAME faults.linked_registry.start
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/linked-registry.sh start ${linked_registry})
  add_test(NAME faults.linked_registry.stop
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/linked-registry.sh stop ${linked_registry})
  set_tests_properties(faults.linked_registry.start PROPERTIES FIXTURES_SETUP linked_registry)
  set_tests_properties(faults.linked_registry.stop PROPERTIES FIXTURES_CLEANUP linked_registry)
  set_tests_properties(waymark_claim_test PROPERTIES FIXTURES_REQUIRED "wine;linked_registry")
endif()
