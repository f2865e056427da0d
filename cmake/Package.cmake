# Version information and manifests of the shipped binaries, and the release
# package of the Windows build (target qiro_package, ./project.sh package):
#   <QIRO_PACKAGE_DIR>/qiro-<version>-win64.zip        the portable files
#   <QIRO_PACKAGE_DIR>/qiro-<version>-setup-x64.exe    the per-user installer (NSIS)
#   <QIRO_PACKAGE_DIR>/qiro-<version>-symbols.zip      the separate debug information
#   <QIRO_PACKAGE_DIR>/SHA256SUMS                       their checksums (sha256sum -c)
# The shipped files are the build's binaries with their debug information
# moved into <file>.debug (objcopy --only-keep-debug, --strip-all,
# --add-gnu-debuglink), laid out in <build>/stage/app as the zip and the
# installer hold them. The package is reproducible (cmake/Release.cmake) and,
# with a certificate, signed (scripts/sign.sh).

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
    # objcopy writes the time into the PE header of what it writes, as ld does.
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${QIRO_SOURCE_DATE_EPOCH}
            ${QIRO_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${symbols}/${file}.debug
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${QIRO_SOURCE_DATE_EPOCH}
            ${QIRO_OBJCOPY} --strip-all --add-gnu-debuglink=${symbols}/${file}.debug
            $<TARGET_FILE:${target}> ${app}/${file}
    DEPENDS ${target}
    COMMENT "Splitting the debug information off ${file}"
    VERBATIM)
  list(APPEND staged ${app}/${file})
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

# Signing (scripts/sign.sh): ./project.sh package sets these from the
# environment variables of the same names.
set(QIRO_SIGN_PKCS12 "$ENV{QIRO_SIGN_PKCS12}" CACHE FILEPATH
    "Code-signing certificate with its key (.p12); empty: the package is not signed")
set(QIRO_SIGN_PASSWORD_FILE "$ENV{QIRO_SIGN_PASSWORD_FILE}" CACHE FILEPATH
    "File holding the password of QIRO_SIGN_PKCS12")
set(QIRO_SIGN_TIMESTAMP_URL "$ENV{QIRO_SIGN_TIMESTAMP_URL}" CACHE STRING
    "RFC 3161 time-stamp server for the signatures; empty: none (the signed package is then reproducible)")
set(sign_inputs)
if(QIRO_SIGN_PKCS12)
  foreach(file ${QIRO_SIGN_PKCS12} ${QIRO_SIGN_PASSWORD_FILE})
    if(EXISTS ${file})
      list(APPEND sign_inputs ${file})
    endif()
  endforeach()
endif()

# Zips, installer and SHA256SUMS, all at once (scripts/make-package.sh): the
# package folder holds either a whole package or none.
set(zip ${QIRO_PACKAGE_DIR}/${QIRO_PACKAGE_NAME}-win64.zip)
set(symbols_zip ${QIRO_PACKAGE_DIR}/${QIRO_PACKAGE_NAME}-symbols.zip)
set(setup ${QIRO_PACKAGE_DIR}/${QIRO_PACKAGE_NAME}-setup-x64.exe)
set(sums ${QIRO_PACKAGE_DIR}/SHA256SUMS)
set(nsi ${PROJECT_SOURCE_DIR}/package/qiro.nsi)
add_custom_command(OUTPUT ${zip} ${symbols_zip} ${setup} ${sums}
  COMMAND ${CMAKE_COMMAND} -E env
          SOURCE_DATE_EPOCH=${QIRO_SOURCE_DATE_EPOCH}
          QIRO_MAKENSIS=${QIRO_MAKENSIS} QIRO_ZIP=${QIRO_ZIP}
          QIRO_SIGN_PKCS12=${QIRO_SIGN_PKCS12}
          QIRO_SIGN_PASSWORD_FILE=${QIRO_SIGN_PASSWORD_FILE}
          QIRO_SIGN_TIMESTAMP_URL=${QIRO_SIGN_TIMESTAMP_URL}
          bash ${PROJECT_SOURCE_DIR}/scripts/make-package.sh ${PROJECT_VERSION} ${app} ${symbols}
               ${nsi} ${QIRO_PACKAGE_DIR} ${CMAKE_BINARY_DIR}/package-work
  DEPENDS ${staged} ${nsi} ${sign_inputs}
          ${PROJECT_SOURCE_DIR}/scripts/make-package.sh ${PROJECT_SOURCE_DIR}/scripts/sign.sh
  COMMENT "Writing the package to ${QIRO_PACKAGE_DIR}"
  VERBATIM)
add_custom_target(qiro_package DEPENDS ${zip} ${symbols_zip} ${setup} ${sums})
