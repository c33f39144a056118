/* The floor of the desktop stack, for tools/measure-sdl.py: the least an SDL2 program can
 * do to show a 1280x960 window, and the least with what the show needs besides.
 *
 *   sdl_floor            a window, its surface filled and shown once, then SDL_WaitEvent
 *   sdl_floor --full     the same with SDL's software renderer, a 640x480 streaming
 *                        texture drawn scaled, and an open audio device playing silence
 *   sdl_floor --full --tones
 *                        the same, the device playing what the show's fade plays: a
 *                        57 ms square wave every 110 ms, at one pitch
 *
 * Each key press shows the window again in another shade, so that the time from a key to
 * its frame can be measured. Escape or closing the window ends it. With FLOOR_TRACE=FILE it
 * writes lines in the form of the show's trace: "<nanos> present" and "<nanos> key down",
 * nanos on CLOCK_MONOTONIC. */
#include <SDL.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

static FILE* trace;

static void note(const char* what) {
    struct timespec now;
    if (trace == NULL) {
        return;
    }
    clock_gettime(CLOCK_MONOTONIC, &now);
    fprintf(trace, "%lld %s\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec, what);
    fflush(trace);
}

static void SDLCALL silence(void* unused, Uint8* stream, int length) {
    (void)unused;
    memset(stream, 0, (size_t)length);
}

/* 600 Hz (40 frames a half period at 48000 Hz) for 2736 frames of every 5280. */
static void SDLCALL tones(void* unused, Uint8* stream, int length) {
    static unsigned frame;
    Sint16* out = (Sint16*)stream;
    (void)unused;
    for (int i = 0; i < length / 2; ++i, ++frame) {
        const unsigned at = frame % 5280;
        out[i] = at >= 2736 ? 0 : (at / 40) % 2 ? -8192 : 8192;
    }
}

static Uint32 pixels[640 * 480];

static void show(SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* texture, Uint8 shade) {
    if (renderer != NULL) {
        for (int i = 0; i < 640 * 480; ++i) {
            pixels[i] = 0xFF000000U | shade;
        }
        SDL_UpdateTexture(texture, NULL, pixels, 640 * 4);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, NULL, NULL);
        SDL_RenderPresent(renderer);
    } else {
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        SDL_FillRect(surface, NULL, SDL_MapRGB(surface->format, 0, 0, shade));
        SDL_UpdateWindowSurface(window);
    }
    note("present");
}

int main(int argc, char** argv) {
    const int full = argc > 1 && strcmp(argv[1], "--full") == 0;
    const int playing = full && argc > 2 && strcmp(argv[2], "--tones") == 0;
    const char* path = SDL_getenv("FLOOR_TRACE");
    trace = path != NULL ? fopen(path, "w") : NULL;
    note("note start");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO | (full ? SDL_INIT_AUDIO : 0)) != 0) {
        fprintf(stderr, "sdl_floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window =
        SDL_CreateWindow("Floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 960, 0);
    if (window == NULL) {
        fprintf(stderr, "sdl_floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Renderer* renderer = NULL;
    SDL_Texture* texture = NULL;
    SDL_AudioDeviceID audio = 0;
    if (full) {
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        texture =
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 640, 480);
        SDL_AudioSpec wanted, obtained;
        SDL_zero(wanted);
        wanted.freq = 48000;
        wanted.format = AUDIO_S16SYS;
        wanted.channels = 1;
        wanted.samples = 512;
        wanted.callback = playing ? tones : silence;
        audio = SDL_OpenAudioDevice(NULL, 0, &wanted, &obtained, 0);
        if (audio != 0) {
            SDL_PauseAudioDevice(audio, 0);
        }
    }
    Uint8 shade = 0;
    show(window, renderer, texture, shade);
    SDL_Event event;
    while (SDL_WaitEvent(&event)) {
        if (event.type == SDL_QUIT) {
            break;
        }
        if (event.type == SDL_KEYDOWN) {
            note("key down");
            if (event.key.keysym.sym == SDLK_ESCAPE) {
                break;
            }
            shade = (Uint8)(shade + 40);
            show(window, renderer, texture, shade);
        }
    }
    if (audio != 0) {
        SDL_CloseAudioDevice(audio);
    }
    SDL_Quit();
    if (trace != NULL) {
        fclose(trace);
    }
    return 0;
}
