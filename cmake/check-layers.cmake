# Fails when a layer includes a header from a layer above it, or when a host library's
# header is included outside its host's folder. The layers, lowest first: the console;
# the picture loader; the show; the hosts (each on its own, sharing only hosts/files);
# the programs. Run as: cmake -DSOURCE_DIR=<tree> -P check-layers.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check-layers.cmake needs -DSOURCE_DIR=<tree>")
endif()

# Each folder and the project folders its files may include from.
set(allowed_console console)
set(allowed_picture console picture)
set(allowed_show console picture show)
set(allowed_hosts_files console hosts/files)
set(allowed_hosts_sim console hosts/files hosts/sim)
set(allowed_hosts_sdl console hosts/files hosts/sdl)
set(allowed_hosts_web console hosts/files hosts/web)
set(allowed_fuzz console picture fuzz)
set(allowed_bench console bench)
set(allowed_tools console picture show app tools)
set(allowed_app console picture show hosts/files hosts/sim hosts/sdl hosts/web app)
# Single headers allowed beyond that. The web host writes the SDL host's trace format
# (hosts/sdl/trace.h holds nothing of SDL).
set(allowed_headers_hosts_web hosts/sdl/trace.h)
set(folders console picture show hosts/files hosts/sim hosts/sdl hosts/web fuzz bench tools app)
# Project folders an include can name; anything else is a system or library header.
set(project_prefixes console picture show hosts/files hosts/sim hosts/sdl hosts/web app tools tests fuzz bench)

set(problems 0)
foreach(folder IN LISTS folders)
  string(REPLACE "/" "_" key "${folder}")
  file(GLOB_RECURSE files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.inc"
       "${SOURCE_DIR}/${folder}/*.c")
  foreach(file IN LISTS files)
    file(RELATIVE_PATH name "${SOURCE_DIR}" "${file}")
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*$" "\\1" header "${line}")
      # The floor benchmark measures SDL itself, without the host.
      if(header MATCHES "^SDL" AND NOT folder STREQUAL "hosts/sdl" AND NOT name MATCHES "^bench/sdl_floor")
        message(SEND_ERROR "${name} includes ${header}: SDL stays inside hosts/sdl")
        math(EXPR problems "${problems} + 1")
        continue()
      endif()
      set(owner "")
      foreach(prefix IN LISTS project_prefixes)
        string(LENGTH "${prefix}/" length)
        string(SUBSTRING "${header}" 0 ${length} start)
        if(start STREQUAL "${prefix}/")
          set(owner "${prefix}")
        endif()
      endforeach()
      if(owner AND NOT owner IN_LIST allowed_${key} AND NOT header IN_LIST allowed_headers_${key})
        message(SEND_ERROR "${name} includes ${header}: ${folder} may include only from ${allowed_${key}}")
        math(EXPR problems "${problems} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()
if(problems GREATER 0)
  message(FATAL_ERROR "${problems} include(s) against the layering")
endif()
message(STATUS "layering kept")
