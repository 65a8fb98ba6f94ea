# The Windows programs' resources: version information and manifest.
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
