# Hardening for every normal build: both programs parse files from anywhere,
# so a fault in a decoder should stop the process rather than hand it over.
#
# The flags are Debian's, as dpkg-buildflags gives them with every hardening
# feature on (bind-now included), where it is installed; the optimisation,
# debug and path-mapping flags it also gives are left to the build type.
# Debian 12's dpkg does not yet give stack-clash and control-flow protection,
# so they are added wherever the compiler takes them. Position-independent
# executables come from CMake's own switch, checked against the linker.
#
# Sanitizer and fuzzing builds keep their own flags: the sanitizers replace
# what fortification checks, and the fuzzer's coverage must see plain code.

option(PICTAVOR_HARDENING "Build with the distribution's hardening flags" ON)

if(NOT PICTAVOR_HARDENING OR PICTAVOR_FUZZ OR PICTAVOR_TSAN OR PICTAVOR_ASAN)
  message(STATUS "Hardening: off")
  return()
endif()

include(CheckCXXCompilerFlag)
include(CheckPIESupported)

set(hardening_compile)
set(hardening_define)
set(hardening_link)

find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(DPKG_BUILDFLAGS)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
    if(failed)
      continue()
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    foreach(flag IN LISTS flags)
      if(flag MATCHES "^-D_FORTIFY_SOURCE=")
        list(APPEND hardening_define ${flag})
      elseif(flag MATCHES "^-(fstack-protector|fstack-clash-protection|fcf-protection|mbranch-protection|Wformat|Werror=format-security)")
        list(APPEND hardening_compile ${flag})
      elseif(flag MATCHES "^-Wl,-z,(relro|now)$")
        list(APPEND hardening_link ${flag})
      endif()
    endforeach()
  endforeach()
endif()

# What dpkg-buildflags did not give (an older dpkg, or none at all).
if(NOT hardening_define)
  list(APPEND hardening_define -D_FORTIFY_SOURCE=2)
endif()
foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection -Wformat
             -Werror=format-security)
  if(NOT flag IN_LIST hardening_compile)
    string(MAKE_C_IDENTIFIER "PICTAVOR_CXX_HAS${flag}" supported)
    check_cxx_compiler_flag(${flag} ${supported})
    if(${supported})
      list(APPEND hardening_compile ${flag})
    endif()
  endif()
endforeach()
foreach(flag -Wl,-z,relro -Wl,-z,now)
  if(NOT flag IN_LIST hardening_link)
    list(APPEND hardening_link ${flag})
  endif()
endforeach()
list(REMOVE_DUPLICATES hardening_compile)

add_compile_options(${hardening_compile})
# Fortification needs the optimiser; an unoptimised build would only warn.
foreach(define IN LISTS hardening_define)
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:${define}>)
endforeach()
add_link_options(${hardening_link})

check_pie_supported(OUTPUT_VARIABLE pie_output LANGUAGES C CXX)
if(CMAKE_CXX_LINK_PIE_SUPPORTED)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  set(hardening_pie "PIE")
else()
  set(hardening_pie "no PIE (the linker refuses it)")
endif()

list(JOIN hardening_compile " " shown_compile)
list(JOIN hardening_link " " shown_link)
message(STATUS "Hardening: ${hardening_define} ${shown_compile} ${shown_link}, ${hardening_pie}")
