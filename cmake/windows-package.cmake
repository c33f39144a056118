# The Windows programs' resources (icon, manifest, version) and the zip that
# `cpack --preset windows` makes: the three programs, the two pictures, a README for
# Windows users and the licences, all in one folder.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(MENDRIX_WINDOWS_DIST ${CMAKE_SOURCE_DIR}/dist/windows)
set(MENDRIX_WINDOWS_OUT ${CMAKE_BINARY_DIR}/windows)

add_custom_command(OUTPUT ${MENDRIX_WINDOWS_OUT}/mendrix.ico
  COMMAND ${CMAKE_COMMAND} -E make_directory ${MENDRIX_WINDOWS_OUT}
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/make_icon.py --ico ${CMAKE_SOURCE_DIR}/dist/mendrix.svg
          ${MENDRIX_WINDOWS_OUT}/mendrix.ico
  DEPENDS ${CMAKE_SOURCE_DIR}/dist/mendrix.svg ${CMAKE_SOURCE_DIR}/tools/make_icon.py
  COMMENT "Drawing the Windows icon from dist/mendrix.svg")
configure_file(${MENDRIX_WINDOWS_DIST}/mendrix.manifest.in ${MENDRIX_WINDOWS_OUT}/mendrix.manifest @ONLY)

# One resource file for each program: its description and file name in the version
# information; the icon and the manifest are the same for all three.
# mendrix-picture holds libimagequant, whose GPL version 3 or later it then takes on.
file(STRINGS ${CMAKE_SOURCE_DIR}/dist/copyright copyright_lines REGEX "^Copyright: [0-9]" LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright: " "Copyright (C) " MENDRIX_RC_COPYRIGHT "${copyright_lines}")
set(MENDRIX_WINDOWS_PROGRAMS
    "mendrix|The Raved Mendrix number trick|2"
    "mendrix-sim|The Mendrix show on a simulated host|2"
    "mendrix-picture|Picture files for the Mendrix show|3")
foreach(entry IN LISTS MENDRIX_WINDOWS_PROGRAMS)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 MENDRIX_RC_PROGRAM)
  list(GET parts 1 MENDRIX_RC_DESCRIPTION)
  list(GET parts 2 gpl_version)
  set(MENDRIX_RC_LICENCE "Free software under the GNU General Public License, version ${gpl_version} or later")
  if(NOT TARGET ${MENDRIX_RC_PROGRAM})
    continue()
  endif()
  configure_file(${MENDRIX_WINDOWS_DIST}/program.rc.in ${MENDRIX_WINDOWS_OUT}/${MENDRIX_RC_PROGRAM}.rc @ONLY)
  target_sources(${MENDRIX_RC_PROGRAM} PRIVATE ${MENDRIX_WINDOWS_OUT}/${MENDRIX_RC_PROGRAM}.rc)
  set_property(SOURCE ${MENDRIX_WINDOWS_OUT}/${MENDRIX_RC_PROGRAM}.rc APPEND PROPERTY OBJECT_DEPENDS
               ${MENDRIX_WINDOWS_OUT}/mendrix.ico ${MENDRIX_WINDOWS_OUT}/mendrix.manifest)
endforeach()
# A link map for each program: the test of the zip's licences reads from it every
# library the program holds.
foreach(program mendrix mendrix-sim mendrix-picture)
  if(TARGET ${program})
    target_link_options(${program} PRIVATE "LINKER:-Map=${MENDRIX_WINDOWS_OUT}/${program}.map")
  endif()
endforeach()
add_custom_target(mendrix_windows_icon DEPENDS ${MENDRIX_WINDOWS_OUT}/mendrix.ico)
foreach(program mendrix mendrix-sim mendrix-picture)
  if(TARGET ${program})
    add_dependencies(${program} mendrix_windows_icon)
  endif()
endforeach()
if(TARGET mendrix)
  # A window of its own and no console window behind it.
  set_target_properties(mendrix PROPERTIES WIN32_EXECUTABLE TRUE)
endif()

# Windows users' text files: CR LF line ends, and the licence texts Debian keeps in
# /usr/share/common-licenses named as the zip holds them (the GPL version 2 is LICENSE.txt,
# every other one is copied into licenses).
set(MENDRIX_COMMON_LICENSES "")
function(mendrix_windows_text text out)
  string(REGEX REPLACE "On Debian systems,?[ \n]+the" "The" text "${text}")
  string(REGEX REPLACE "On Debian systems,?[ \n]+a " "A " text "${text}")
  string(REGEX MATCHALL "/usr/share/common-licenses/[A-Za-z0-9+-]+(\\.[0-9]+)?" named "${text}")
  list(REMOVE_DUPLICATES named)
  # Longest first, so that GPL-3 is not taken for GPL followed by "-3".
  list(SORT named)
  list(REVERSE named)
  foreach(path IN LISTS named)
    get_filename_component(name ${path} NAME)
    if(name STREQUAL "GPL-2")
      string(REPLACE "${path}" "LICENSE.txt" text "${text}")
    else()
      string(REPLACE "${path}" "licenses\\${name}.txt" text "${text}")
      list(APPEND MENDRIX_COMMON_LICENSES ${name})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES MENDRIX_COMMON_LICENSES)
  set(MENDRIX_COMMON_LICENSES ${MENDRIX_COMMON_LICENSES} PARENT_SCOPE)
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${out} "${text}")
endfunction()
function(mendrix_windows_file from out)
  file(READ ${from} text)
  mendrix_windows_text("${text}" ${out})
  set(MENDRIX_COMMON_LICENSES ${MENDRIX_COMMON_LICENSES} PARENT_SCOPE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${from})
endfunction()

# The parts the programs hold, each by its Debian package: the libraries that
# scripts/build-windows-deps.sh built (its list: package, version built, newest version
# the lists name, static libraries), and the compiler's and mingw-w64's runtime.
set(MENDRIX_WINDOWS_VERSIONS_LIST ${MENDRIX_WINDOWS_DEPS}/versions)
if(NOT EXISTS ${MENDRIX_WINDOWS_VERSIONS_LIST})
  message(FATAL_ERROR "${MENDRIX_WINDOWS_VERSIONS_LIST} is missing: run scripts/build-windows-deps.sh")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${MENDRIX_WINDOWS_VERSIONS_LIST})
file(STRINGS ${MENDRIX_WINDOWS_VERSIONS_LIST} built_libraries)
set(MENDRIX_WINDOWS_LICENSES ${MENDRIX_WINDOWS_OUT}/licenses)
file(REMOVE_RECURSE ${MENDRIX_WINDOWS_LICENSES})
set(version_lines "")
set(older_lines "")
foreach(line IN LISTS built_libraries)
  string(REPLACE " " ";" fields "${line}")
  list(GET fields 0 package)
  list(GET fields 1 version)
  list(GET fields 2 newest)
  string(MAKE_C_IDENTIFIER "MENDRIX_PART_${package}" variable)
  set(${variable} ${version})
  string(APPEND version_lines "  ${package} ${version}\n")
  if(NOT newest STREQUAL version)
    string(APPEND older_lines "  ${package} ${version}, where the lists name ${newest}\n")
  endif()
  mendrix_windows_file(${MENDRIX_WINDOWS_DEPS}/licenses/${package}.txt ${MENDRIX_WINDOWS_LICENSES}/${package}.txt)
endforeach()
# package|what of it the programs hold
set(MENDRIX_WINDOWS_RUNTIME
    "g++-mingw-w64-x86-64-posix|libstdc++"
    "gcc-mingw-w64-x86-64-posix|libgcc"
    "mingw-w64-x86-64-dev|the C runtime and winpthreads")
foreach(entry IN LISTS MENDRIX_WINDOWS_RUNTIME)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 package)
  list(GET parts 1 held)
  execute_process(COMMAND dpkg-query -W -f=\${Version} ${package} OUTPUT_VARIABLE version RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-query does not know ${package}, whose runtime the programs hold")
  endif()
  string(MAKE_C_IDENTIFIER "MENDRIX_PART_${package}" variable)
  set(${variable} ${version})
  string(APPEND version_lines "  ${package} ${version} (${held})\n")
endforeach()
# The two GCC packages share one copyright file.
mendrix_windows_file(/usr/share/doc/gcc-mingw-w64-base/copyright ${MENDRIX_WINDOWS_LICENSES}/gcc.txt)
mendrix_windows_file(/usr/share/doc/mingw-w64-x86-64-dev/copyright ${MENDRIX_WINDOWS_LICENSES}/mingw-w64.txt)

# copyright.txt: the parts, then Mendrix's own copyright file (the font's terms among them).
file(READ ${CMAKE_SOURCE_DIR}/dist/copyright MENDRIX_OWN_COPYRIGHT)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/dist/copyright
                                                             ${MENDRIX_WINDOWS_DIST}/copyright.txt.in)
file(READ ${MENDRIX_WINDOWS_DIST}/copyright.txt.in text)
string(CONFIGURE "${text}" text @ONLY)
mendrix_windows_text("${text}" ${MENDRIX_WINDOWS_OUT}/copyright.txt)
mendrix_windows_file(${CMAKE_SOURCE_DIR}/LICENSE ${MENDRIX_WINDOWS_OUT}/LICENSE.txt)
foreach(name IN LISTS MENDRIX_COMMON_LICENSES)
  mendrix_windows_file(/usr/share/common-licenses/${name} ${MENDRIX_WINDOWS_LICENSES}/${name}.txt)
endforeach()

# versions.txt: each part's Debian version, and a plain word on those older than Debian's
# lists name (a security update the mirror did not carry yet, say).
string(CONCAT text "The parts of Mendrix ${PROJECT_VERSION} for Windows, by the Debian packages they were built\n"
         "from (the libraries cross-built from their source packages by\n"
         "scripts/build-windows-deps.sh, the runtime as the compiler's packages hold it):\n\n"
         "${version_lines}\n")
if(older_lines)
  string(APPEND text "Older than Debian's lists name, as the archive the zip was built from did not carry\n"
                     "the newer version (a security update among them, it may be):\n${older_lines}")
else()
  string(APPEND text "Each library is the newest version Debian's lists named when the zip was built.\n")
endif()
mendrix_windows_text("${text}" ${MENDRIX_WINDOWS_OUT}/versions.txt)

file(READ ${MENDRIX_WINDOWS_DIST}/README.txt text)
string(CONFIGURE "${text}" text @ONLY)
mendrix_windows_text("${text}" ${MENDRIX_WINDOWS_OUT}/README.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${MENDRIX_WINDOWS_DIST}/README.txt)

install(FILES ${MENDRIX_PICTURES} ${MENDRIX_WINDOWS_OUT}/README.txt ${MENDRIX_WINDOWS_OUT}/LICENSE.txt
              ${MENDRIX_WINDOWS_OUT}/copyright.txt ${MENDRIX_WINDOWS_OUT}/versions.txt
        DESTINATION .)
install(DIRECTORY ${MENDRIX_WINDOWS_LICENSES} DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME mendrix)
set(CPACK_PACKAGE_VENDOR "The Mendrix team")
set(CPACK_PACKAGE_FILE_NAME mendrix-${PROJECT_VERSION}-windows-x64)
# The zip holds one folder of that name, so that unpacking it makes a folder of its own.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(${CMAKE_SOURCE_DIR}/cmake/package-reproducible.cmake)
include(CPack)
