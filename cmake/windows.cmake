# The Windows build (the windows preset): every program linked statically, so that it needs
# only Windows' own DLLs, with SDL2 the static library that scripts/build-windows-deps.sh
# builds.
add_link_options(-static -static-libgcc -static-libstdc++)
# No WinMain of SDL's: the programs' own main() starts them, as on the other systems.
add_compile_definitions(SDL_MAIN_HANDLED)
# C99 formats (%zu, %lld) in printf and friends: mingw-w64's own stdio, not msvcrt's.
add_compile_definitions(__USE_MINGW_ANSI_STDIO=1)
# <windows.h> without its min and max macros, which std::min and std::max would meet.
add_compile_definitions(NOMINMAX WIN32_LEAN_AND_MEAN)
if(MENDRIX_BUILD_SDL AND NOT TARGET SDL2::SDL2 AND TARGET SDL2::SDL2-static)
  add_library(SDL2::SDL2 ALIAS SDL2::SDL2-static)
endif()

# The floor of the stack that tools/measure-wine-cpu.py sets mendrix.exe against: the bare
# SDL2 window of bench/sdl_floor.c, built the same way (`--target sdl_floor`; not in the zip).
enable_language(C)
add_executable(sdl_floor EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/sdl_floor.c)
target_link_libraries(sdl_floor PRIVATE SDL2::SDL2)
set_target_properties(sdl_floor PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR} C_STANDARD 11
                                           WIN32_EXECUTABLE TRUE)
