# The Windows programs' resources (version information, manifest) and their packages:
# the installer kvarza-ping-<version>-x64.msi (wixl) and kvarza-ping-<version>-x64.zip,
# in the build folder. Both are part of the build (the installer where wixl is found);
# alone: cmake --build BUILD_DIR --target kvarza-ping-msi kvarza-ping-zip
#
# Included before the programs' folders, which add the .rc files made here.
enable_language(RC)

set(KVARZA_WINDOWS_PACKAGING ${PROJECT_SOURCE_DIR}/packaging/windows)
set(KVARZA_WINDOWS_RESOURCES ${CMAKE_BINARY_DIR}/windows)

# Windows versions have four numbers; the project's missing ones are 0.
set(_kvarza_version_parts)
foreach(part MAJOR MINOR PATCH TWEAK)
  if("${PROJECT_VERSION_${part}}" STREQUAL "")
    list(APPEND _kvarza_version_parts 0)
  else()
    list(APPEND _kvarza_version_parts ${PROJECT_VERSION_${part}})
  endif()
endforeach()
list(JOIN _kvarza_version_parts "." KVARZA_VERSION_QUAD)
list(JOIN _kvarza_version_parts "," KVARZA_VERSION_COMMAS)

# NAME.rc for NAME.exe, with its FileDescription.
function(kvarza_windows_resources name description)
  set(KVARZA_RC_NAME ${name})
  set(KVARZA_RC_DESCRIPTION ${description})
  set(KVARZA_RC_MANIFEST ${KVARZA_WINDOWS_RESOURCES}/${name}.manifest)
  configure_file(${KVARZA_WINDOWS_PACKAGING}/kvarza.manifest.in ${KVARZA_RC_MANIFEST} @ONLY)
  configure_file(${KVARZA_WINDOWS_PACKAGING}/version.rc.in ${KVARZA_WINDOWS_RESOURCES}/${name}.rc @ONLY)
endfunction()

# The window's description is its caption (app/Unit1.cpp).
kvarza_windows_resources(kvarza-ping "Проверка пинга серверов Кварзы")
kvarza_windows_resources(kvarza-probe "Kvarza Ping command-line ICMP echo client")

# The packages hold both programs; without the window there is nothing to package.
if(NOT KVARZA_GUI)
  return()
endif()

find_program(KVARZA_WIXL wixl)
set(KVARZA_ICO ${PROJECT_SOURCE_DIR}/packaging/icons/kvarza-ping.ico)
set(KVARZA_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)

# The files both packages ship, stripped of their debugging information, in one folder.
set(KVARZA_WINDOWS_STAGE ${KVARZA_WINDOWS_RESOURCES}/stage)
set(_kvarza_stage_files ${KVARZA_WINDOWS_STAGE}/kvarza-ping.exe ${KVARZA_WINDOWS_STAGE}/kvarza-probe.exe
    ${KVARZA_WINDOWS_STAGE}/README.md)
set(_kvarza_names kvarza-ping.exe kvarza-probe.exe README.md)
set(_kvarza_stage_commands
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${KVARZA_WINDOWS_STAGE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KVARZA_WINDOWS_STAGE}
    COMMAND ${CMAKE_STRIP} -o ${KVARZA_WINDOWS_STAGE}/kvarza-ping.exe $<TARGET_FILE:kvarza-ping>
    COMMAND ${CMAKE_STRIP} -o ${KVARZA_WINDOWS_STAGE}/kvarza-probe.exe $<TARGET_FILE:kvarza-probe>
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/README.md ${KVARZA_WINDOWS_STAGE}/README.md
    COMMAND ${CMAKE_COMMAND} -E copy ${KVARZA_ICO} ${KVARZA_WINDOWS_STAGE}/kvarza-ping.ico)
set(_kvarza_stage_depends kvarza-ping kvarza-probe ${PROJECT_SOURCE_DIR}/README.md ${KVARZA_ICO})
# The licence ships where the tree has one; .txt, so that a double click opens it.
set(_kvarza_license_define)
if(EXISTS ${KVARZA_LICENSE})
  list(APPEND _kvarza_stage_files ${KVARZA_WINDOWS_STAGE}/LICENSE.txt)
  list(APPEND _kvarza_names LICENSE.txt)
  list(APPEND _kvarza_stage_commands
       COMMAND ${CMAKE_COMMAND} -E copy ${KVARZA_LICENSE} ${KVARZA_WINDOWS_STAGE}/LICENSE.txt)
  list(APPEND _kvarza_stage_depends ${KVARZA_LICENSE})
  set(_kvarza_license_define -D License=LICENSE.txt)
endif()
add_custom_command(OUTPUT ${_kvarza_stage_files} ${KVARZA_WINDOWS_STAGE}/kvarza-ping.ico ${_kvarza_stage_commands}
                   DEPENDS ${_kvarza_stage_depends} VERBATIM)
add_custom_target(kvarza-windows-stage ALL DEPENDS ${_kvarza_stage_files})
set(KVARZA_WINDOWS_STAGE_FILES ${_kvarza_stage_files})
# Their names, as both packages hold them.
set(KVARZA_WINDOWS_PACKAGE_NAMES ${_kvarza_names})

# VERSION with its third number one higher, as the installer compares versions: 1.0 -> 1.0.1.
function(kvarza_next_build out version)
  string(REPLACE "." ";" parts "${version}.0.0")
  list(GET parts 0 major)
  list(GET parts 1 minor)
  list(GET parts 2 build)
  math(EXPR build "${build} + 1")
  set(${out} ${major}.${minor}.${build} PARENT_SCOPE)
endfunction()

# An installer of the staged files as VERSION (major.minor[.build]; the tests build one of
# a higher version to upgrade to), written to OUTPUT by the target TARGET.
function(kvarza_add_msi target output version)
  if(NOT KVARZA_WIXL)
    add_custom_target(${target} COMMAND ${CMAKE_COMMAND} -E echo "wixl not found: install the Debian package wixl"
                      COMMAND ${CMAKE_COMMAND} -E false)
    return()
  endif()
  # Everything below the next build number is this version or older (wixl drops
  # IncludeMaximum, so the bound is exclusive).
  kvarza_next_build(below ${version})
  # wixl finds the files relative to the folder it runs in, not by absolute paths.
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${KVARZA_WIXL} --arch x64 -o ${output}
            -D Version=${version} -D UpgradeBelow=${below}
            -D Window=kvarza-ping.exe -D Probe=kvarza-probe.exe -D Readme=README.md -D Icon=kvarza-ping.ico
            ${_kvarza_license_define}
            ${KVARZA_WINDOWS_PACKAGING}/kvarza-ping.wxs
    WORKING_DIRECTORY ${KVARZA_WINDOWS_STAGE}
    DEPENDS ${KVARZA_WINDOWS_STAGE_FILES} ${KVARZA_WINDOWS_STAGE}/kvarza-ping.ico ${KVARZA_WINDOWS_PACKAGING}/kvarza-ping.wxs
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
  add_dependencies(${target} kvarza-windows-stage)
endfunction()

set(KVARZA_MSI ${CMAKE_BINARY_DIR}/kvarza-ping-${PROJECT_VERSION}-x64.msi)
kvarza_add_msi(kvarza-ping-msi ${KVARZA_MSI} ${PROJECT_VERSION})

# The zip for those who do not install: the same files, at its top level.
set(KVARZA_ZIP ${CMAKE_BINARY_DIR}/kvarza-ping-${PROJECT_VERSION}-x64.zip)
add_custom_command(OUTPUT ${KVARZA_ZIP}
                   COMMAND ${CMAKE_COMMAND} -E rm -f ${KVARZA_ZIP}
                   COMMAND ${CMAKE_COMMAND} -E tar cf ${KVARZA_ZIP} --format=zip ${KVARZA_WINDOWS_PACKAGE_NAMES}
                   WORKING_DIRECTORY ${KVARZA_WINDOWS_STAGE}
                   DEPENDS ${KVARZA_WINDOWS_STAGE_FILES} VERBATIM)
add_custom_target(kvarza-ping-zip ALL DEPENDS ${KVARZA_ZIP})
add_dependencies(kvarza-ping-zip kvarza-windows-stage)
