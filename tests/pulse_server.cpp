/*
 * Runs a private PulseAudio server as a child process and polls it with pactl until it answers or
 * the tries run out. Server, probe and recorder share one environment, which leads them all to the
 * same socket. Call unavailable() first: the constructor and record() dereference the program
 * paths without checking them.
 */
#include "tests/pulse_server.h"

#include <sys/wait.h>

#include <chrono>
#include <thread>

namespace mendrix {

using namespace std::chrono_literals;

std::optional<std::string> PulseServer::unavailable() {
#if defined(__SANITIZE_THREAD__)
    return "the sound server's client library synchronises in ways ThreadSanitizer does not see";
#endif
    for (const char* name : {"pulseaudio", "parec", "pactl"}) {
        if (!findProgram(name)) {
            return std::string("needs ") + name +
                   ": pulseaudio and pulseaudio-utils (scripts/install-deps.sh test)";
        }
    }
    return std::nullopt;
}

PulseServer::PulseServer(const fs::path& dir, const std::string& nativeOptions)
    : dir_(dir), runtime_(dir / "run") {
    fs::create_directories(runtime_);
    env_ = {"HOME=" + runtime_.string(), "XDG_RUNTIME_DIR=" + runtime_.string(),
            "PULSE_RUNTIME_PATH=" + runtime_.string(), "PULSE_SERVER=unix:" + socket().string()};
    // Module and options must form a single -L argument, so they are joined by a space.
    const std::string native =
        "module-native-protocol-unix" + (nativeOptions.empty() ? "" : " " + nativeOptions);
    // -n skips the default startup script, leaving just the two modules named here; the idle time
    // of -1 keeps the server running while no client is connected.
    server_ = std::make_unique<Child>(
        std::vector<std::string>{findProgram("pulseaudio")->string(), "-n", "--daemonize=no",
                                 "--exit-idle-time=-1", "--use-pid-file=no", "-L", native, "-L",
                                 "module-null-sink sink_name=test rate=48000 channels=1 norewinds=1"},
        env_, dir_, dir_ / "server.txt");
    const fs::path control = *findProgram("pactl");
    // At most 100 tries with 100 ms before each: 10 s of sleeping, plus the time the probes take.
    // A probe unfinished after 5 s counts as a failed try.
    for (int i = 0; i < 100 && !up_; ++i) {
        std::this_thread::sleep_for(100ms);
        Child info({control.string(), "info"}, env_, dir_, dir_ / "info.txt");
        const auto status = info.wait(5s);
        up_ = status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    }
}

PulseServer::~PulseServer() = default;

// The source name follows from sink_name=test, and rate and channels match the sink's. The caller
// owns the recorder.
std::unique_ptr<Child> PulseServer::record(const fs::path& file) const {
    // A short latency on the monitor holds the null sink to the short blocks of a sound
    // card; left alone it works in blocks of two seconds.
    return std::make_unique<Child>(
        std::vector<std::string>{findProgram("parec")->string(), "-d", "test.monitor", "--format=s16le",
                                 "--rate=48000", "--channels=1", "--raw", "--latency-msec=5", file.string()},
        env_, dir_, dir_ / "recorder.txt");
}

}  // namespace mendrix
