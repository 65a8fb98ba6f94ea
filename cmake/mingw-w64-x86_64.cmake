# Cross build for Windows x64 with MinGW-w64 on Linux; the executables run under Wine.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

# The posix thread model: GoogleTest needs std::thread and std::mutex, which the win32
# model of this compiler generation lacks.
set(_kvarza_target x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_kvarza_target}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_kvarza_target}-g++-posix)
set(CMAKE_RC_COMPILER ${_kvarza_target}-windres)
set(CMAKE_AR ${_kvarza_target}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_kvarza_target}-gcc-ranlib-posix CACHE FILEPATH "")

# Every executable carries the compiler's run time, so that it needs no DLL of ours.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Only the target's own root: no host library or header may leak into the build.
set(CMAKE_FIND_ROOT_PATH /usr/${_kvarza_target})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# nlohmann-json is header-only and the same on every target, so the host's copy serves.
# Its own package file would put the host's whole /usr/include on the include path
# (glibc's headers ahead of the target's); instead a root of its own in the build tree
# holds just its headers and a package file pointing there.
if(NOT CMAKE_IN_TRY_COMPILE AND EXISTS /usr/include/nlohmann/json.hpp)
  set(_kvarza_json_root ${CMAKE_BINARY_DIR}/host-json)
  set(_kvarza_json_cmake ${_kvarza_json_root}/lib/cmake/nlohmann_json)
  if(NOT EXISTS ${_kvarza_json_root}/include/nlohmann)
    file(MAKE_DIRECTORY ${_kvarza_json_root}/include)
    file(CREATE_LINK /usr/include/nlohmann ${_kvarza_json_root}/include/nlohmann SYMBOLIC)
  endif()
  file(WRITE ${_kvarza_json_cmake}/nlohmann_jsonConfig.cmake
"if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES \"${_kvarza_json_root}/include\")
endif()
")
  set(_kvarza_json_version /usr/share/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake)
  if(EXISTS ${_kvarza_json_version})
    file(WRITE ${_kvarza_json_cmake}/nlohmann_jsonConfigVersion.cmake "include(\"${_kvarza_json_version}\")\n")
  endif()
  list(APPEND CMAKE_FIND_ROOT_PATH ${_kvarza_json_root})
endif()

# ctest, test discovery and try_run start the executables through Wine, in the build's
# own prefix unless WINEPREFIX says otherwise.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix)
