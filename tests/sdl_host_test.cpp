// The SDL host on SDL's dummy video driver and its disk audio driver: input delivery,
// quitting, waits, clocks, sound with and without a device, and the picture's placement.
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/palette.h"
#include "console/playback.h"
#include "console/screen.h"
#include "hosts/sdl/sdl_host_impl.h"
#include "hosts/sdl/sdl_signals.h"
#include "hosts/sdl/window_place.h"
#include "tests/file_bytes.h"
#include "tests/sdl_test_events.h"

namespace mendrix {
namespace {

// Drives a real SdlHost from outside: events are pushed into SDL's queue, waitForInput hands them
// to an Input that records keys and counts quits, and the outcome is read from the window's
// pixels, the playback's frame count or the trace. The fixture gives a test its own directory and
// makes the host at the first call of host(), so the sound driver is chosen before that call and
// the render driver before openDisplay. The trace is read last, since reading it ends the host.
// The two tests at the end check sizes by arithmetic alone.
struct Input final : HostInput {
    std::vector<KeyEvent> keys;
    int quits = 0;
    void keyEvent(const KeyEvent& event) override { keys.push_back(event); }
    void quitRequested() override { ++quits; }
};

// Nanoseconds in a millisecond, as the host's clock and deadlines count in nanoseconds: 30 *
// kMillis is 30 ms.
constexpr std::int64_t kMillis = 1'000'000;

class SdlHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number and the test's name keep tests that run at the same time out of one
        // another's files.
        dir_ = std::filesystem::temp_directory_path() /
               ("mendrix-sdl-host-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", (dir_ / "sound.raw").c_str(), 1);
    }
    void TearDown() override {
        // The host goes before the directory, because its trace and the disk driver's sound file
        // are written there.
        host_.reset();
        std::filesystem::remove_all(dir_);
    }

    // Made on first use, so that a test can change the environment first or put a host of its own
    // into host_. A call after endAndReadTrace would make a second host and empty the trace file,
    // for it is opened with "w".
    SdlHost& host() {
        if (!host_) {
            std::FILE* file = std::fopen(tracePath().c_str(), "w");
            EXPECT_NE(file, nullptr);
            host_ = std::make_unique<SdlHost>(std::make_unique<FileTrace>(file));
        }
        return *host_;
    }
    std::filesystem::path tracePath() const { return dir_ / "trace.txt"; }
    // The trace so far, written out by ending the host.
    std::string endAndReadTrace() {
        host_.reset();
        return fileBytes(tracePath());
    }

    // Static, so that a thread can push a key without touching the fixture.
    static void pushKey(Uint32 type, SDL_Scancode scancode, SDL_Keycode sym, std::uint16_t mod) {
        SDL_Event event{};
        event.type = type;
        event.key.keysym.scancode = scancode;
        event.key.keysym.sym = sym;
        event.key.keysym.mod = mod;
        // SDL_PushEvent gives 1 for an event queued, 0 for one filtered out and a negative number
        // on failure. A failed ASSERT here leaves this helper, not the test that called it.
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    static void pushText(const char* text) { pushSdlText(text); }

    // Waits (in the host's own waits) until `done` or ten seconds have passed.
    template <typename Done>
    bool waitUntil(Input& input, Done done) {
        const std::int64_t giveUp = host().monotonicNanos() + 10'000 * kMillis;
        while (!done()) {
            if (host().monotonicNanos() > giveUp) {
                return false;
            }
            // Waits in slices of 5 ms: events are delivered meanwhile, and a condition that
            // changes without an event, such as the count of frames played, is still noticed soon.
            host().waitForInput(host().monotonicNanos() + 5 * kMillis, input);
        }
        return true;
    }

    std::filesystem::path dir_;
    std::unique_ptr<SdlHost> host_;
};

TEST_F(SdlHostTest, OpensItsWindowOnceAndShowsFrames) {
    ASSERT_TRUE(host().openDisplay());
    // Opening an open display succeeds again, and the second closeDisplay below must do no harm
    // either.
    EXPECT_TRUE(host().openDisplay());
    EXPECT_TRUE(host().video().isOpen());
    Screen screen;
    screen.drawBox(0, 0, 639, 479, 9);
    host().present(VideoFrame{screen, kDefaultPalette, screen.takeChanged()});
    host().closeDisplay();
    host().closeDisplay();
    EXPECT_FALSE(host().video().isOpen());
    const std::string trace = endAndReadTrace();
    EXPECT_NE(trace.find(" present\n"), std::string::npos) << trace;
}

TEST_F(SdlHostTest, TheWindowIsNeverSmallerThanTheScreenItShows) {
    ASSERT_TRUE(host().openDisplay());
    SDL_Window* window = host().video().window();
    int w = 0;
    int h = 0;
    SDL_GetWindowMinimumSize(window, &w, &h);
    EXPECT_EQ(std::pair(w, h), std::pair(640, 480));
    // Both sides too small, both one short of the least size, and a width that is fine with a
    // height that is not: the sides are held to their minimum separately.
    for (auto [askW, askH] : {std::pair{320, 200}, {639, 479}, {1000, 300}}) {
        SDL_SetWindowSize(window, askW, askH);
        SDL_GetWindowSize(window, &w, &h);
        EXPECT_GE(w, 640) << askW << "x" << askH;
        EXPECT_GE(h, 480) << askW << "x" << askH;
    }
}

TEST_F(SdlHostTest, WithoutAGpuTheCpuDrawsIntoTheWindowItself) {
    // The machine with a GPU and the one without, whichever this one is; SDL's software
    // renderer asked for draws on the CPU on both.
    struct Case {
        const char* named;
        bool gpu;
        bool surface;
    } const cases[] = {{"software", true, true}, {nullptr, false, true}, {nullptr, true, false}};
    // Asking for "software" gives "surface" even with a GPU; with nothing asked for, the probe's
    // answer decides.
    for (const Case& c : cases) {
        if (c.named != nullptr) {
            ::setenv("SDL_RENDER_DRIVER", c.named, 1);
        } else {
            ::unsetenv("SDL_RENDER_DRIVER");
        }
        // The unary plus turns the captureless lambdas into plain function pointers, so both arms
        // have one type. The probe and the variable are set before openDisplay, and the display is
        // closed at the end of a round, so that the next one chooses afresh.
        host().video().setGpuProbe(c.gpu ? +[] { return true; } : +[] { return false; });
        ASSERT_TRUE(host().openDisplay());
        EXPECT_EQ(host().video().rendererName() == "surface", c.surface)
            << (c.named ? c.named : "none named") << (c.gpu ? ", a GPU" : ", no GPU");
        Screen screen;
        screen.drawBox(0, 0, 639, 479, 9);
        host().present(VideoFrame{screen, kDefaultPalette, screen.takeChanged()});
        host().closeDisplay();
    }
    ::unsetenv("SDL_RENDER_DRIVER");
}

TEST_F(SdlHostTest, EachPresentShowsEveryPixelInItsColourAlsoWhenOnlyPartIsDrawn) {
    // The CPU's drawing redraws only the frame's changed part: pixels renumbered, and pixels
    // of an entry that changed colour, wherever they came from (the first frame, a later
    // one); the window then holds what a whole redraw gives.
    ::setenv("SDL_RENDER_DRIVER", "software", 1);
    // The variable has done its work once the display is open, and is cleared at once so that it
    // does not reach later tests.
    ASSERT_TRUE(host().openDisplay());
    ::unsetenv("SDL_RENDER_DRIVER");
    ASSERT_EQ(host().video().rendererName(), "surface");
    const auto fill = [](Screen& screen, int x0, int y0, std::uint8_t color) {
        for (int y = y0; y < y0 + 40; ++y) {
            for (int x = x0; x < x0 + 40; ++x) {
                screen.setPixel(x, y, color);
            }
        }
    };
    // The colour shown in the window at the middle of a screen pixel.
    const auto shown = [this](int x, int y) {
        // Asked for anew at each look, because SDL replaces a window's surface when the window
        // changes size.
        SDL_Surface* surface = SDL_GetWindowSurface(host().video().window());
        const SDL_Rect where = host().video().currentPictureRect();
        // Twice the pixel number plus one, over twice the screen's width, is the pixel's middle.
        // In a picture 1280 wide starting at column 0, screen pixel 10 covers columns 20 and 21,
        // and 21 * 1280 / 1280 gives 21.
        const int wx = where.x + (2 * x + 1) * where.w / (2 * kScreenWidth);
        const int wy = where.y + (2 * y + 1) * where.h / (2 * kScreenHeight);
        // Rows are pitch bytes apart, which may be more than the width times the bytes of a pixel.
        const auto* row = static_cast<const std::uint8_t*>(surface->pixels) +
                          static_cast<std::ptrdiff_t>(wy) * surface->pitch;
        Uint32 value = 0;
        // Copies just the bytes the format has; a pixel of fewer than four leaves the rest of
        // value zero.
        std::memcpy(&value, row + static_cast<std::ptrdiff_t>(wx) * surface->format->BytesPerPixel,
                    surface->format->BytesPerPixel);
        std::uint8_t r = 0;
        std::uint8_t g = 0;
        std::uint8_t b = 0;
        SDL_GetRGB(value, surface->format, &r, &g, &b);
        return std::vector<int>{r, g, b};
    };
    // Palette components here run up to 63, so they are expanded before they are compared with
    // SDL's, which run up to 255.
    const auto rgb = [](DacColor c) {
        return std::vector<int>{expandComponent(c.red), expandComponent(c.green), expandComponent(c.blue)};
    };
    // The window's pixels, to compare a part drawn again with the whole drawn again.
    const auto windowPixels = [this] {
        SDL_Surface* surface = SDL_GetWindowSurface(host().video().window());
        const auto* bytes = static_cast<const std::uint8_t*>(surface->pixels);
        return std::vector<std::uint8_t>(bytes,
                                         bytes + static_cast<std::ptrdiff_t>(surface->h) * surface->pitch);
    };
    Screen screen;
    Palette palette = kDefaultPalette;
    // The palette as of the last present. The difference between it and the current one tells
    // which entries were recoloured, so it must be brought up to date after each present and not
    // before.
    Palette presented = palette;
    // As the console presents: what was drawn, and the pixels of the entries recoloured.
    const auto present = [&] {
        host().present(VideoFrame{screen, palette, takeShownChanges(screen, presented, palette)});
        presented = palette;
    };
    // Covers 100 to 139 both ways, so the probe at (120, 120) lies in it; the block of the steps,
    // from 300 to 339, holds (320, 320).
    fill(screen, 100, 100, 4);  // there from the first frame
    present();
    // A step renumbers pixels, recolours an entry or does both before one present. Among them are
    // a change of a single unit per component, a step that changes nothing, and one that recolours
    // entry 12 just as its last pixels go back to 0.
    struct Step {
        const char* what;
        int renumberX, renumberY;  // a block given `renumberTo`, when x >= 0
        std::uint8_t renumberTo;
        int entry;  // recoloured to `color`, when >= 0
        DacColor color;
    } const steps[] = {
        {"a block renumbered", 300, 300, 12, -1, {}},
        {"the renumbered block's entry recoloured", -1, -1, 0, 12, {63, 0, 25}},
        {"the first frame's entry recoloured", -1, -1, 0, 4, {10, 40, 20}},
        {"both again, one step on", -1, -1, 0, 12, {62, 1, 26}},
        {"the same colours again", -1, -1, 0, 12, {62, 1, 26}},
        {"the block back to the background", 300, 300, 0, 12, {5, 5, 5}},
        {"the background recoloured", -1, -1, 0, 0, {0, 0, 30}},
    };
    for (const Step& step : steps) {
        if (step.renumberX >= 0) {
            fill(screen, step.renumberX, step.renumberY, step.renumberTo);
        }
        if (step.entry >= 0) {
            palette[static_cast<std::size_t>(step.entry)] = step.color;
        }
        present();
        // One point in each block and two on the background, near opposite corners, so that a part
        // left undrawn shows wherever it lies.
        for (auto [x, y] : {std::pair{120, 120}, {320, 320}, {10, 10}, {630, 470}}) {
            EXPECT_EQ(shown(x, y), rgb(palette[screen.pixel(x, y)])) << step.what << ", at " << x << "," << y;
        }
        // Taken before the exposure below makes the host draw the whole window, which would hide
        // what the partial drawing missed.
        const std::vector<std::uint8_t> inPart = windowPixels();
        SDL_Event exposed{};
        exposed.type = SDL_WINDOWEVENT;
        exposed.window.windowID = host().video().windowId();
        exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
        // Given straight to the video side, past the queue, so that no other event comes between
        // the two pictures.
        host().video().handleEvent(exposed);
        host().video().redrawIfNeeded();
        EXPECT_TRUE(windowPixels() == inPart) << step.what << ": drawn in part, not as drawn whole";
    }
}

TEST_F(SdlHostTest, DeliversAKeyWithItsTextAsOneEvent) {
    ASSERT_TRUE(host().openDisplay());
    // Three SDL events must come out as two key events, the text joined to the press. The key
    // follows the scancode, Digit2, and not the symbol 0xE9; the UTF-8 bytes C3 A9 are that same
    // U+00E9.
    pushKey(SDL_KEYDOWN, SDL_SCANCODE_2, 0xE9, KMOD_NONE);
    pushText("\xC3\xA9");
    pushKey(SDL_KEYUP, SDL_SCANCODE_2, 0xE9, KMOD_NONE);
    Input input;
    // A deadline of 0 has long passed, so the call takes what is queued and returns without
    // sleeping.
    host().waitForInput(0, input);
    ASSERT_EQ(input.keys.size(), 2U);
    EXPECT_EQ(input.keys[0].key, Key::Digit2);
    EXPECT_TRUE(input.keys[0].down);
    EXPECT_EQ(input.keys[0].text, U'\u00E9');
    EXPECT_FALSE(input.keys[1].down);
    const std::string trace = endAndReadTrace();
    EXPECT_NE(trace.find(" key down key=16 code=2 mods=none text=U+00E9\n"), std::string::npos) << trace;
}

TEST_F(SdlHostTest, WaitsForTheDeadlineWhenNothingComes) {
    ASSERT_TRUE(host().openDisplay());
    Input input;
    host().waitForInput(0, input);  // whatever the window said on opening
    const std::int64_t deadline = host().monotonicNanos() + 30 * kMillis;
    host().waitForInput(deadline, input);
    // The wait may run over its deadline on a busy machine but must not end early, so just the
    // lower bound is checked.
    EXPECT_GE(host().monotonicNanos(), deadline);
    EXPECT_TRUE(input.keys.empty());
    EXPECT_EQ(input.quits, 0);
}

TEST_F(SdlHostTest, InputEndsAWaitBeforeItsDeadline) {
    ASSERT_TRUE(host().openDisplay());
    Input input;
    host().waitForInput(0, input);
    const std::int64_t start = host().monotonicNanos();
    // Pushes the key some 20 ms later, from another thread, so that it normally finds the host
    // already waiting.
    std::thread typist([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pushKey(SDL_KEYDOWN, SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_NONE);
    });
    host().waitForInput(start + 60'000 * kMillis, input);
    // Joined before the assertions: an early return with the thread still joinable would end the
    // whole program.
    typist.join();
    ASSERT_EQ(input.keys.size(), 1U);
    EXPECT_EQ(input.keys[0].key, Key::Space);
    // Half the deadline leaves a slow machine ample time and still tells a wait ended by the key
    // from one that ran out.
    EXPECT_LT(host().monotonicNanos() - start, 30'000 * kMillis);
}

TEST_F(SdlHostTest, ClosingTheWindowOrQuittingAsksTheProgramToEnd) {
    ASSERT_TRUE(host().openDisplay());
    const std::uint32_t window = host().video().windowId();
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    // SDL's window events name their window by its id, so the event carries that of the host's
    // own.
    close.window.windowID = window;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // A new Input for each of the two events starts its count of quits from zero.
    for (SDL_Event event : {close, quit}) {
        Input input;
        host().waitForInput(0, input);
        ASSERT_EQ(SDL_PushEvent(&event), 1);
        host().waitForInput(host().monotonicNanos() + 60'000 * kMillis, input);
        EXPECT_GE(input.quits, 1) << "event type " << event.type;
    }
}

TEST_F(SdlHostTest, AltEnterSwitchesFullScreenAndTheShowNeverSeesIt) {
    ASSERT_TRUE(host().openDisplay());
    Input input;
    host().waitForInput(0, input);
    ASSERT_FALSE(host().video().fullScreen());
    // The first press turns full screen on and the second turns it off again.
    for (bool expectFull : {true, false}) {
        pushKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
        pushKey(SDL_KEYUP, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
        host().waitForInput(0, input);
        EXPECT_EQ(host().video().fullScreen(), expectFull);
    }
    // Alt is given just as a modifier of Enter, with no key event of its own, so an empty list
    // shows that both the press and the release of Enter were held back.
    EXPECT_TRUE(input.keys.empty());
}

TEST_F(SdlHostTest, FocusLossReleasesHeldModifiers) {
    ASSERT_TRUE(host().openDisplay());
    Input input;
    host().waitForInput(0, input);
    // No release of Alt is pushed. The second key event checked below is therefore one the host
    // made itself when the focus went; without it Alt would seem held on return.
    pushKey(SDL_KEYDOWN, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT);
    SDL_Event lost{};
    lost.type = SDL_WINDOWEVENT;
    lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    lost.window.windowID = host().video().windowId();
    ASSERT_EQ(SDL_PushEvent(&lost), 1);
    host().waitForInput(0, input);
    ASSERT_EQ(input.keys.size(), 2U);
    EXPECT_EQ(input.keys[1].key, Key::LeftAlt);
    EXPECT_FALSE(input.keys[1].down);
}

TEST_F(SdlHostTest, QuitSignalEndsAWaitLikeClosingTheWindow) {
    // In this style the child process runs the test program anew instead of going on from a bare
    // fork, which matters where threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int number : {SIGINT, SIGTERM}) {
        // The handlers are installed and the signal raised in the child alone. It leaves with code
        // 0 just when the wait brought exactly one quit; a wait that runs out its 60 seconds gives
        // 1.
        EXPECT_EXIT(
            {
                installQuitSignals();
                ::raise(number);
                Input input;
                host().waitForInput(host().monotonicNanos() + 60'000 * kMillis, input);
                std::_Exit(input.quits == 1 ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << "signal " << number;
    }
}

TEST_F(SdlHostTest, ASecondQuitSignalEndsTheProgramAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child must die of the signal itself. If the second raise returned, _Exit(0) would be an
    // ordinary exit and the test would fail.
    EXPECT_EXIT(
        {
            installQuitSignals();
            ::raise(SIGTERM);
            ::raise(SIGTERM);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

TEST_F(SdlHostTest, TimeOfDayIsTheLocalClockSinceMidnight) {
    // The same clock as the host's: time() reads a coarser one, which may still show the
    // second before when the host's has passed into the next.
    const auto realSeconds = [] {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        return now.tv_sec;
    };
    // The host's reading is taken between two of the test's own, so its whole seconds must lie
    // between theirs, however long the calls take.
    const std::time_t before = realSeconds();
    const std::int64_t since = host().nanosSinceMidnight();
    const std::time_t after = realSeconds();
    ASSERT_GE(since, 0);
    ASSERT_LT(since, 86400LL * 1'000'000'000);
    std::tm local{};
    localtime_r(&before, &local);
    const std::int64_t lo = local.tm_hour * 3600LL + local.tm_min * 60LL + local.tm_sec;
    localtime_r(&after, &local);
    const std::int64_t hi = local.tm_hour * 3600LL + local.tm_min * 60LL + local.tm_sec;
    const std::int64_t seconds = since / 1'000'000'000;
    // If midnight falls between the readings, lo may be 86399 and hi 0, and the bounds say
    // nothing.
    if (lo <= hi) {  // not across midnight
        EXPECT_GE(seconds, lo);
        EXPECT_LE(seconds, hi);
    }
    const std::int64_t a = host().monotonicNanos();
    EXPECT_LE(a, host().monotonicNanos());
}

TEST_F(SdlHostTest, SoundPlaysThroughTheDeviceAndStopsForGood) {
    Playback playback;
    host().startSound(playback);
    Input input;
    // The device comes from the keeper's thread; the show's thread does not wait for it.
    ASSERT_TRUE(waitUntil(input, [&] { return host().audio().hasDevice(); }));
    EXPECT_EQ(playback.sampleRate(), 48000);
    playback.accept({700, 20});
    // A fifth of a second at 48000 frames a second, that is 9600 frames.
    ASSERT_TRUE(waitUntil(input, [&] { return playback.framesPlayed() > 48000 / 5; }));
    host().stopSound();
    EXPECT_FALSE(host().audio().started());
    const std::uint64_t stopped = playback.framesPlayed();
    // Fifty milliseconds would add about 2400 frames if anything still played, so an unchanged
    // count shows that the sound has stopped.
    host().waitForInput(host().monotonicNanos() + 50 * kMillis, input);
    EXPECT_EQ(playback.framesPlayed(), stopped);
    const std::string trace = endAndReadTrace();
    EXPECT_NE(trace.find(" note sound driver=disk rate=48000"), std::string::npos) << trace;
    EXPECT_NE(trace.find(" tone frequency=700 steps=20 "), std::string::npos) << trace;
    EXPECT_GT(std::filesystem::file_size(dir_ / "sound.raw"), 0U);
}

TEST_F(SdlHostTest, ALostDeviceLeavesPlaybackRunningOnTheClockFromWhereItWas) {
    Playback playback;
    host().startSound(playback);
    Input input;
    ASSERT_TRUE(waitUntil(input, [&] { return host().audio().hasDevice(); }));
    // More than a tenth of a second is played on the device first, so that there is a position to
    // go on from when it is lost.
    ASSERT_TRUE(waitUntil(input, [&] { return playback.framesPlayed() > 4800; }));

    SDL_Event removed{};
    removed.type = SDL_AUDIODEVICEREMOVED;
    // For a removal SDL puts the id of the opened device here, not an index into the list of
    // devices.
    removed.adevice.which = host().audio().device();
    removed.adevice.iscapture = 0;
    ASSERT_EQ(SDL_PushEvent(&removed), 1);
    host().waitForInput(0, input);
    EXPECT_FALSE(host().audio().hasDevice());
    // Losing the device is not the same as stopping: the sound still counts as started, now
    // without a device.
    EXPECT_TRUE(host().audio().started());

    const std::uint64_t atLoss = playback.framesPlayed();
    playback.accept({600, 10});
    // The count must grow on from its value at the loss, by more than 9600 frames, or a fifth of a
    // second at 48000 a second.
    ASSERT_TRUE(waitUntil(input, [&] { return playback.framesPlayed() > atLoss + 9600; }));
    ASSERT_TRUE(waitUntil(input, [&] { return playback.silent(); }));
    const std::string trace = endAndReadTrace();
    EXPECT_NE(trace.find(" note told mendrix: the sound device went away"), std::string::npos) << trace;
    EXPECT_NE(trace.find(" tone frequency=600 steps=10 "), std::string::npos) << trace;
}

TEST_F(SdlHostTest, WithoutASoundDevicePlaybackRunsOnTheClock) {
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    Playback playback;
    host().startSound(playback);
    // Checked with no wait in between: playback counts as started as soon as startSound returns,
    // device or not.
    EXPECT_FALSE(host().audio().hasDevice());
    EXPECT_TRUE(host().audio().started());
    playback.accept({500, 5});
    Input input;
    ASSERT_TRUE(waitUntil(input, [&] { return playback.silent() && playback.framesPlayed() > 4800; }));
    const std::string trace = endAndReadTrace();
    EXPECT_NE(trace.find(" note told mendrix: no sound device ("), std::string::npos) << trace;
    EXPECT_NE(trace.find(" tone frequency=500 steps=5 "), std::string::npos) << trace;
}

// With tracing off (MENDRIX_TRACE unset) the host does all that it does with a trace:
// frames, keys, sound from the audio thread, a lost device, the user told, quitting; and
// it writes nothing on standard output.
TEST_F(SdlHostTest, WithTracingOffTheHostWorksAlikeAndWritesNoTrace) {
    ::unsetenv("MENDRIX_TRACE");
    ::testing::internal::CaptureStdout();
    // Put in place before host() is first called, which then returns this host instead of making
    // one with a FileTrace.
    host_ = std::make_unique<SdlHost>();
    ASSERT_TRUE(host().openDisplay());
    Screen screen;
    screen.drawBox(0, 0, 639, 479, 9);
    host().present(VideoFrame{screen, kDefaultPalette, screen.takeChanged()});
    pushKey(SDL_KEYDOWN, SDL_SCANCODE_2, 0xE9, KMOD_NONE);
    pushText("\xC3\xA9");
    pushKey(SDL_KEYUP, SDL_SCANCODE_2, 0xE9, KMOD_NONE);
    Input input;
    ASSERT_TRUE(waitUntil(input, [&] { return input.keys.size() == 2; }));
    EXPECT_EQ(input.keys[0].text, U'\u00E9');

    Playback playback;
    host().startSound(playback);
    ASSERT_TRUE(waitUntil(input, [&] { return host().audio().hasDevice(); }));
    playback.accept({700, 20});
    ASSERT_TRUE(waitUntil(input, [&] { return playback.framesPlayed() > 48000 / 5; }));
    SDL_Event removed{};
    removed.type = SDL_AUDIODEVICEREMOVED;
    removed.adevice.which = host().audio().device();
    ASSERT_EQ(SDL_PushEvent(&removed), 1);
    // Handed over before the host has taken the removal from the queue, so the tone may meet the
    // change from device to clock; the wait below asks for both the loss and the silence.
    playback.accept({600, 10});
    ASSERT_TRUE(waitUntil(input, [&] { return !host().audio().hasDevice() && playback.silent(); }));
    EXPECT_TRUE(host().audio().started());

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    ASSERT_TRUE(waitUntil(input, [&] { return input.quits == 1; }));
    host().stopSound();
    // Ended while standard output is still captured, so that whatever it might write at its end
    // would be seen too.
    host_.reset();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_GT(std::filesystem::file_size(dir_ / "sound.raw"), 0U);
}

TEST_F(SdlHostTest, ConsoleIsRedirectedWhenInputOrOutputIsAFileOrAPipe) {
    // Copies of the real input and output, which the cases below replace and which are put back
    // after them.
    const int savedIn = ::dup(STDIN_FILENO);
    const int savedOut = ::dup(STDOUT_FILENO);
    // A character device, neither a file nor a pipe, so it stands for a console that is not
    // redirected.
    const int null = ::open("/dev/null", O_RDWR);
    const std::string file = (dir_ / "out.txt").string();
    const int regular = ::open(file.c_str(), O_RDWR | O_CREAT, 0600);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    struct Case {
        int in, out;
        bool redirected;
    } const cases[] = {
        {null, null, false}, {null, regular, true}, {pipeEnds[0], null, true}, {regular, null, true}};
    // Answers are gathered first and checked once standard output is back, because a failure
    // reported in between would go into the file or /dev/null.
    std::vector<bool> seen;
    for (const Case& c : cases) {
        ::dup2(c.in, STDIN_FILENO);
        ::dup2(c.out, STDOUT_FILENO);
        seen.push_back(host().consoleRedirected());
    }
    ::dup2(savedIn, STDIN_FILENO);
    ::dup2(savedOut, STDOUT_FILENO);
    for (int fd : {savedIn, savedOut, null, regular, pipeEnds[0], pipeEnds[1]}) {
        ::close(fd);
    }
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i], cases[i].redirected) << "case " << i;
    }
}

// Borders come off the desktop first. Sharp then takes the largest 4:3 size: 1050 less 30 leaves
// 1020 rows, hence 1360x1020. Integer takes whole multiples of 640x480, here 2, hence 1280x960. A
// desktop of 600x400 still gives 640x480.
TEST(SdlPicture, WindowOpensAsLargeAsTheScalingAllowsAndNoSmallerThan640x480) {
    struct Case {
        Scaling scaling;
        int w, h, borderW, borderH;
        std::pair<int, int> size;
    } const cases[] = {
        {Scaling::Sharp, 1366, 768, 0, 0, {1024, 768}},    {Scaling::Integer, 1366, 768, 0, 0, {640, 480}},
        {Scaling::Sharp, 1920, 1050, 2, 30, {1360, 1020}}, {Scaling::Integer, 1920, 1050, 2, 30, {1280, 960}},
        {Scaling::Sharp, 800, 600, 0, 0, {800, 600}},      {Scaling::Sharp, 600, 400, 0, 0, {640, 480}},
        {Scaling::Integer, 600, 400, 0, 0, {640, 480}},    {Scaling::Sharp, 3840, 2160, 0, 0, {2880, 2160}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(windowSizeFor(c.scaling, c.w, c.h, c.borderW, c.borderH), c.size)
            << (c.scaling == Scaling::Sharp ? "sharp " : "integer ") << c.w << "x" << c.h;
    }
    EXPECT_EQ(scalingNamed("sharp"), Scaling::Sharp);
    EXPECT_EQ(scalingNamed("integer"), Scaling::Integer);
    // Names are matched with their letter case, and an unknown one gives no scaling rather than a
    // default.
    EXPECT_EQ(scalingNamed("Integer"), std::nullopt);
    EXPECT_EQ(scalingNamed(""), std::nullopt);
}

// The scale is the smaller of the two whole quotients, and at least 1. For 2560x1440 they are 4
// and 3, giving 3; a border of 30 leaves 1410 rows, and the scale drops to 2. At 320x200 both
// quotients are 0, and 1 is used.
TEST(SdlPicture, WindowScaleIsTheLargestThatFitsTheUsableDesktop) {
    struct Case {
        int w, h, borderW, borderH, scale;
    } const cases[] = {
        {1280, 1024, 0, 0, 2}, {1920, 1050, 0, 0, 2}, {1920, 1050, 2, 30, 2},
        {2560, 1400, 0, 0, 2}, {2560, 1440, 0, 0, 3}, {2560, 1440, 0, 30, 2},
        {800, 600, 0, 0, 1},   {320, 200, 0, 0, 1},   {3840, 2100, 4, 40, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(windowScaleFor(c.w, c.h, c.borderW, c.borderH), c.scale)
            << c.w << "x" << c.h << " borders " << c.borderW << "x" << c.borderH;
    }
}

}  // namespace
}  // namespace mendrix
