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
