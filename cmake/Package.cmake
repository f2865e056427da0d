# Version information and manifests of the shipped binaries, and the release
# package of the Windows build (target qiro_package, ./project.sh package):
#   <QIRO_PACKAGE_DIR>/qiro-<version>-win64.zip        the portable files
#   <QIRO_PACKAGE_DIR>/qiro-<version>-setup-x64.exe    the per-user installer (NSIS)
#   <QIRO_PACKAGE_DIR>/qiro-<version>-symbols.zip      the separate debug information
# The shipped files are the build's binaries with their debug information
# moved into <file>.debug (objcopy --only-keep-debug, --strip-all,
# --add-gnu-debuglink), laid out in <build>/stage/app as the zip and the
# installer hold them.

qiro_windows_resources(waymark FILENAME waymark.exe MANIFEST
  DESCRIPTION "waymark - shows and edits the VR runtime's path registry")
qiro_windows_resources(qiro_sim FILENAME qiro_sim.exe MANIFEST
  DESCRIPTION "qiro_sim - simulated VR runtime host for the QIRO driver")
qiro_windows_resources(driver_qiro FILENAME driver_qiro.dll
  DESCRIPTION "QIRO tracking driver for the PC VR runtime")
qiro_windows_resources(qiro_runtime FILENAME qiroRuntime.dll
  DESCRIPTION "Stand-in for the QIRO kit's qiroRuntime library (synthetic motion, not the kit)")
target_compile_definitions(qiro_sim_core PRIVATE QIRO_VERSION="${PROJECT_VERSION}")

if(NOT (WIN32 AND CMAKE_CROSSCOMPILING))
  return()
endif()

find_program(QIRO_OBJCOPY NAMES x86_64-w64-mingw32-objcopy objcopy)
find_program(QIRO_MAKENSIS makensis)
find_program(QIRO_ZIP zip)
set(QIRO_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package CACHE PATH
    "Where qiro_package writes the two zip files and the installer")
set(QIRO_PACKAGE_NAME qiro-${PROJECT_VERSION})
set(stage ${CMAKE_BINARY_DIR}/stage)
set(app ${stage}/app)
set(symbols ${stage}/symbols)
set(QIRO_STAGE_DIR ${app} CACHE INTERNAL "The shipped files, laid out as installed")

set(staged)
set(debug_files)
foreach(entry
    "waymark|waymark.exe"
    "qiro_sim|qiro_sim.exe"
    "driver_qiro|qiro/bin/${QIRO_DRIVER_BIN_SUBDIR}/driver_qiro.dll"
    "qiro_runtime|qiro/bin/${QIRO_DRIVER_BIN_SUBDIR}/qiroRuntime.dll")
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 target)
  list(GET entry 1 file)
  get_filename_component(dir ${file} DIRECTORY)
  add_custom_command(OUTPUT ${app}/${file} ${symbols}/${file}.debug
    COMMAND ${CMAKE_COMMAND} -E make_directory ${app}/${dir} ${symbols}/${dir}
    COMMAND ${QIRO_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${symbols}/${file}.debug
    COMMAND ${QIRO_OBJCOPY} --strip-all --add-gnu-debuglink=${symbols}/${file}.debug
            $<TARGET_FILE:${target}> ${app}/${file}
    DEPENDS ${target}
    COMMENT "Splitting the debug information off ${file}"
    VERBATIM)
  list(APPEND staged ${app}/${file})
  list(APPEND debug_files ${file}.debug)
endforeach()

set(profile ${PROJECT_SOURCE_DIR}/driver_qiro/resources/input/controller_profile.json)
add_custom_command(OUTPUT ${app}/qiro/resources/input/controller_profile.json
  COMMAND ${CMAKE_COMMAND} -E make_directory ${app}/qiro/resources/input
  COMMAND ${CMAKE_COMMAND} -E copy ${profile} ${app}/qiro/resources/input/
  DEPENDS ${profile}
  VERBATIM)
list(APPEND staged ${app}/qiro/resources/input/controller_profile.json)

# The text for Windows users, with Windows line ends.
configure_file(${PROJECT_SOURCE_DIR}/package/README-windows.txt.in ${app}/README.txt
               @ONLY NEWLINE_STYLE CRLF)
list(APPEND staged ${app}/README.txt)

set(zip ${QIRO_PACKAGE_DIR}/${QIRO_PACKAGE_NAME}-win64.zip)
set(symbols_zip ${QIRO_PACKAGE_DIR}/${QIRO_PACKAGE_NAME}-symbols.zip)
set(setup ${QIRO_PACKAGE_DIR}/${QIRO_PACKAGE_NAME}-setup-x64.exe)
set(nsi ${PROJECT_SOURCE_DIR}/package/qiro.nsi)

add_custom_command(OUTPUT ${zip}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QIRO_PACKAGE_DIR}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${zip}
  COMMAND ${QIRO_ZIP} -X -q -r ${zip} README.txt waymark.exe qiro_sim.exe qiro
  WORKING_DIRECTORY ${app}
  DEPENDS ${staged}
  COMMENT "Writing ${zip}"
  VERBATIM)
add_custom_command(OUTPUT ${symbols_zip}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QIRO_PACKAGE_DIR}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${symbols_zip}
  COMMAND ${QIRO_ZIP} -X -q ${symbols_zip} ${debug_files}
  WORKING_DIRECTORY ${symbols}
  DEPENDS ${staged}
  COMMENT "Writing ${symbols_zip}"
  VERBATIM)
add_custom_command(OUTPUT ${setup}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QIRO_PACKAGE_DIR}
  COMMAND ${QIRO_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DSTAGE=${app} -DOUTFILE=${setup} ${nsi}
  DEPENDS ${staged} ${nsi}
  COMMENT "Writing ${setup}"
  VERBATIM)
add_custom_target(qiro_package DEPENDS ${zip} ${symbols_zip} ${setup})
