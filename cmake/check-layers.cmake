# Fails when a layer includes a header from a layer above it, or when a host library's
# header is included outside its host's folder (FFmpeg's, outside the simulated host's
# video module). The layers, lowest first: the console;
# the picture loader; the show; what the hosts share (hosts/common); the hosts, each on its
# own; the programs. Run as: cmake -DSOURCE_DIR=<tree> -P check-layers.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check-layers.cmake needs -DSOURCE_DIR=<tree>")
endif()

# Each folder and the project folders its files may include from.
set(allowed_console console)
set(allowed_picture console picture)
set(allowed_show console picture show)
set(allowed_hosts_common console hosts/common)
set(allowed_hosts_sim console hosts/common hosts/sim)
set(allowed_hosts_sdl console hosts/common hosts/sdl)
set(allowed_hosts_web console hosts/common hosts/web)
set(allowed_programs console picture show hosts/common hosts/sim hosts/sdl hosts/web programs)
set(allowed_fuzz console picture hosts/common hosts/sim programs fuzz)
set(allowed_bench console hosts/common hosts/web bench)
set(folders console picture show hosts/common hosts/sim hosts/sdl hosts/web programs fuzz bench)
# Project folders an include can name; anything else is a system or library header.
set(project_prefixes console picture show hosts/common hosts/sim hosts/sdl hosts/web programs tests fuzz
    bench)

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
      if(header MATCHES "^lib(avformat|avcodec|avutil|swscale|swresample|avfilter|avdevice)/"
         AND NOT name STREQUAL "hosts/sim/video_encoder_ffmpeg.cpp")
        message(SEND_ERROR "${name} includes ${header}: FFmpeg stays inside hosts/sim/video_encoder_ffmpeg.cpp")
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
      if(owner AND NOT owner IN_LIST allowed_${key})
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
