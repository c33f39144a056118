# The constants of the web bridge, from the one table hosts/web/web_bridge.txt: as C++
# (mendrix_web_bridge_header) and as a JavaScript object literal (mendrix_web_bridge_js).
set(MENDRIX_WEB_BRIDGE_TABLE ${CMAKE_CURRENT_LIST_DIR}/web_bridge.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${MENDRIX_WEB_BRIDGE_TABLE})

# Sets `names` and `values` (lists, in the table's order) from the table.
function(mendrix_web_bridge_read names values)
  file(STRINGS ${MENDRIX_WEB_BRIDGE_TABLE} lines)
  set(name_list "")
  set(value_list "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      continue()
    endif()
    if(NOT line MATCHES "^([A-Z][A-Za-z0-9]*)[ \t]+(.+)$")
      message(FATAL_ERROR "${MENDRIX_WEB_BRIDGE_TABLE}: not a name and a value: '${line}'")
    endif()
    set(name ${CMAKE_MATCH_1})
    math(EXPR value "${CMAKE_MATCH_2}")
    if(name IN_LIST name_list)
      message(FATAL_ERROR "${MENDRIX_WEB_BRIDGE_TABLE}: ${name} twice")
    endif()
    list(APPEND name_list ${name})
    list(APPEND value_list ${value})
  endforeach()
  set(${names} ${name_list} PARENT_SCOPE)
  set(${values} ${value_list} PARENT_SCOPE)
endfunction()

# The page's name of a constant: its table name with a lower-case first letter.
function(mendrix_web_bridge_js_name name out)
  string(SUBSTRING ${name} 0 1 first)
  string(SUBSTRING ${name} 1 -1 rest)
  string(TOLOWER ${first} first)
  set(${out} "${first}${rest}" PARENT_SCOPE)
endfunction()

# Writes the C++ header `file`: kWeb<Name> for each, and all of them as a table.
function(mendrix_web_bridge_header file)
  mendrix_web_bridge_read(names values)
  set(constants "")
  set(table "")
  foreach(name value IN ZIP_LISTS names values)
    mendrix_web_bridge_js_name(${name} js)
    string(APPEND constants "inline constexpr std::int32_t kWeb${name} = ${value};\n")
    string(APPEND table "    {\"${js}\", kWeb${name}},\n")
  endforeach()
  file(CONFIGURE OUTPUT ${file} @ONLY CONTENT
"// Written by the build from hosts/web/web_bridge.txt: change that table, not this file.
#pragma once

#include <cstdint>

namespace mendrix {

@constants@
// Every constant under the page's name for it.
struct WebBridgeConstant {
    const char* name;
    std::int32_t value;
};
inline constexpr WebBridgeConstant kWebBridgeConstants[] = {
@table@};

}  // namespace mendrix
")
endfunction()

# Sets `out` to the constants as a JavaScript object literal, one per line.
function(mendrix_web_bridge_js out)
  mendrix_web_bridge_read(names values)
  set(literal "{\n")
  foreach(name value IN ZIP_LISTS names values)
    mendrix_web_bridge_js_name(${name} js)
    string(APPEND literal "  ${js}: ${value},\n")
  endforeach()
  string(APPEND literal "}")
  set(${out} "${literal}" PARENT_SCOPE)
endfunction()
