#include "hosts/sdl/sound_library.h"

#ifdef __linux__
#include <dlfcn.h>
#endif

namespace mendrix {

#ifdef __linux__
namespace {

// ALSA's error handler type: snd_lib_error_handler_t.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt,
                                  ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler handler);

extern "C" void sayNothing(const char* /*file*/, int /*line*/, const char* /*function*/, int /*err*/,
                           const char* /*fmt*/, ...) {}

}  // namespace

void quietenSoundLibrary() {
    // The same library that SDL loads for its ALSA driver, kept loaded so that the handler
    // stays set; not linked, so the program runs where ALSA is not installed.
    static void* const alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (alsa == nullptr) {
        return;
    }
    if (auto* set = reinterpret_cast<SetAlsaErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) {
        set(&sayNothing);
    }
}
#else
void quietenSoundLibrary() {}
#endif

}  // namespace mendrix
