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
set(MENDRIX_WINDOWS_PROGRAMS
    "mendrix|The Raved Mendrix number trick"
    "mendrix-sim|The Mendrix show on a simulated host"
    "mendrix-picture|Picture files for the Mendrix show")
foreach(entry IN LISTS MENDRIX_WINDOWS_PROGRAMS)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 MENDRIX_RC_PROGRAM)
  list(GET parts 1 MENDRIX_RC_DESCRIPTION)
  if(NOT TARGET ${MENDRIX_RC_PROGRAM})
    continue()
  endif()
  configure_file(${MENDRIX_WINDOWS_DIST}/program.rc.in ${MENDRIX_WINDOWS_OUT}/${MENDRIX_RC_PROGRAM}.rc @ONLY)
  target_sources(${MENDRIX_RC_PROGRAM} PRIVATE ${MENDRIX_WINDOWS_OUT}/${MENDRIX_RC_PROGRAM}.rc)
  set_property(SOURCE ${MENDRIX_WINDOWS_OUT}/${MENDRIX_RC_PROGRAM}.rc APPEND PROPERTY OBJECT_DEPENDS
               ${MENDRIX_WINDOWS_OUT}/mendrix.ico ${MENDRIX_WINDOWS_OUT}/mendrix.manifest)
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

# The licences as Windows users open them: the program's GPL and the copyright file
# (which also holds the font's licence), with CR LF line ends.
foreach(file LICENSE dist/copyright)
  get_filename_component(name ${file} NAME)
  file(READ ${CMAKE_SOURCE_DIR}/${file} text)
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${MENDRIX_WINDOWS_OUT}/${name}.txt "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${file})
endforeach()
file(READ ${MENDRIX_WINDOWS_DIST}/README.txt text)
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${MENDRIX_WINDOWS_OUT}/README.txt "${text}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${MENDRIX_WINDOWS_DIST}/README.txt)

install(FILES ${MENDRIX_PICTURES} ${MENDRIX_WINDOWS_OUT}/README.txt ${MENDRIX_WINDOWS_OUT}/LICENSE.txt
              ${MENDRIX_WINDOWS_OUT}/copyright.txt
        DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME mendrix)
set(CPACK_PACKAGE_VENDOR "The Mendrix team")
set(CPACK_PACKAGE_FILE_NAME mendrix-${PROJECT_VERSION}-windows-x64)
# The zip holds one folder of that name, so that unpacking it makes a folder of its own.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(${CMAKE_SOURCE_DIR}/cmake/package-reproducible.cmake)
include(CPack)
