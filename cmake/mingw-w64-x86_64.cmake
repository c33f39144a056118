# Cross-building for 64-bit Windows with Debian's mingw-w64 compilers, the posix-threads
# variant (the win32-threads one has no std::thread or std::mutex). Libraries are looked
# for only in mingw-w64's own tree and in the dependencies that
# scripts/build-windows-deps.sh builds (MENDRIX_WINDOWS_DEPS, by default
# build-windows/deps/prefix of this tree); programs are the build machine's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MENDRIX_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MENDRIX_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MENDRIX_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MENDRIX_MINGW_TRIPLET}-windres)

if(NOT MENDRIX_WINDOWS_DEPS)
  if(DEFINED ENV{MENDRIX_WINDOWS_DEPS})
    set(MENDRIX_WINDOWS_DEPS "$ENV{MENDRIX_WINDOWS_DEPS}")
  else()
    get_filename_component(MENDRIX_WINDOWS_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build-windows/deps/prefix" ABSOLUTE)
  endif()
endif()
# try_compile projects read this file again: hand the folder on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MENDRIX_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${MENDRIX_MINGW_TRIPLET} "${MENDRIX_WINDOWS_DEPS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config sees only the dependencies' .pc files, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} "${MENDRIX_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
