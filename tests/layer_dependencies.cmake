cmake_minimum_required(VERSION 3.25)
# Fails when a core folder includes a header of a folder above it, so the
# libraries keep depending downward only: platform at the bottom, then
# imaging and settings, then conversion, then jobs; nothing in the core
# reaches the user interface.
set(allowed_platform platform)
set(allowed_imaging imaging platform)
set(allowed_settings settings platform)
set(allowed_conversion conversion imaging settings platform)
set(allowed_jobs jobs conversion imaging settings platform)

set(violations "")
foreach(folder platform imaging settings conversion jobs)
  file(GLOB_RECURSE sources ${SOURCE_ROOT}/src/${folder}/*.h ${SOURCE_ROOT}/src/${folder}/*.cpp)
  foreach(source ${sources})
    file(STRINGS ${source} includes REGEX "^#include \"[a-z_]+/")
    foreach(line ${includes})
      string(REGEX REPLACE "^#include \"([a-z_]+)/.*" "\\1" target "${line}")
      if(NOT target IN_LIST allowed_${folder})
        list(APPEND violations "${source}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n" text)
  message(FATAL_ERROR "upward includes:\n${text}")
endif()
