# GLib tells the letter and number categories but not Unicode's Other_Alphabetic, which with the
# letters makes the Alphabetic property that safe_name asks for. qlr_other_alphabetic(TARGET) gives
# TARGET the header other_alphabetic.hpp: those ranges, read from Debian's copy of the Unicode data
# (package unicode-data) when CMake configures.
function(qlr_other_alphabetic target)
  find_file(QUILLORY_UNICODE_PROPLIST PropList.txt PATHS /usr/share/unicode NO_DEFAULT_PATH
            REQUIRED DOC "Unicode's PropList.txt (Debian package unicode-data)")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QUILLORY_UNICODE_PROPLIST})
  file(STRINGS ${QUILLORY_UNICODE_PROPLIST} version LIMIT_COUNT 1)
  file(STRINGS ${QUILLORY_UNICODE_PROPLIST} lines REGEX "^[0-9A-F.]+ +; Other_Alphabetic #")
  set(ranges "")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^([0-9A-F]+)(\\.\\.([0-9A-F]+))?" _ "${line}")
    set(last ${CMAKE_MATCH_3})
    if(NOT last)
      set(last ${CMAKE_MATCH_1})
    endif()
    string(APPEND ranges "    {0x${CMAKE_MATCH_1}, 0x${last}},\n")
  endforeach()
  if(ranges STREQUAL "")
    message(FATAL_ERROR "${QUILLORY_UNICODE_PROPLIST} names no Other_Alphabetic ranges")
  endif()
  string(REGEX REPLACE "^# *" "" version "${version}")
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/unicode)
  # Rewritten only when its text changes, so that configuring again compiles nothing.
  file(CONFIGURE OUTPUT ${dir}/other_alphabetic.hpp @ONLY CONTENT
"// Generated from ${version} by native/host/unicode.cmake: Unicode's Other_Alphabetic, in order.
#pragma once

namespace qlr::unicode {

inline constexpr char32_t other_alphabetic[][2] = {
${ranges}};

} // namespace qlr::unicode
")
  target_include_directories(${target} PRIVATE ${dir})
endfunction()
