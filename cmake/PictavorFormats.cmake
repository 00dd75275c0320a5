# The formats' fuzz targets, read from the descriptor blocks in the codecs'
# files: a ".format = kFormatX" line followed by ".fuzzName = "x"" makes the
# pair x:kFormatX. Editing a codec's file configures again, so the list
# follows the descriptors.
function(pictavor_fuzz_formats out)
  file(GLOB sources ${PROJECT_SOURCE_DIR}/src/imaging/codecs/*.cpp)
  set(pairs "")
  foreach(source ${sources})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    file(STRINGS ${source} fields REGEX "^    \\.(format|fuzzName) = ")
    foreach(field ${fields})
      if(field MATCHES "\\.format = (kFormat[A-Za-z0-9]+)")
        set(format ${CMAKE_MATCH_1})
      elseif(field MATCHES "\\.fuzzName = \"([a-z0-9]+)\"")
        list(APPEND pairs "${CMAKE_MATCH_1}:${format}")
      endif()
    endforeach()
  endforeach()
  set(${out} ${pairs} PARENT_SCOPE)
endfunction()
