# Version information (VERSIONINFO) and, for programs, an application
# manifest, compiled into Windows binaries from the templates in
# cmake/windows/. The version is the project's (project() in the top
# CMakeLists.txt).
if(WIN32)
  enable_language(RC)
endif()

# qiro_windows_resources(<target> FILENAME <name.exe|name.dll>
#                        DESCRIPTION <text> [MANIFEST])
function(qiro_windows_resources target)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(R "MANIFEST" "FILENAME;DESCRIPTION" "" ${ARGN})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(QIRO_RC_FILETYPE VFT_APP)
  else()
    set(QIRO_RC_FILETYPE VFT_DLL)
  endif()
  set(QIRO_RC_NAME ${target})
  set(QIRO_RC_FILENAME ${R_FILENAME})
  set(QIRO_RC_DESCRIPTION ${R_DESCRIPTION})
  set(out ${CMAKE_BINARY_DIR}/resources/${target})
  set(QIRO_RC_MANIFEST "")
  if(R_MANIFEST)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/app.manifest.in ${out}/${target}.manifest @ONLY)
    if(MSVC)
      # Microsoft's linker merges a .manifest source into the one it embeds.
      target_sources(${target} PRIVATE ${out}/${target}.manifest)
    else()
      set(QIRO_RC_MANIFEST "1 24 \"${target}.manifest\"")
    endif()
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/version.rc.in ${out}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${out}/${target}.rc)
  if(QIRO_RC_MANIFEST)
    set_property(SOURCE ${out}/${target}.rc TARGET_DIRECTORY ${target} APPEND PROPERTY
                 OBJECT_DEPENDS ${out}/${target}.manifest)
  endif()
endfunction()
