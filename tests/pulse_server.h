// A PulseAudio server of a test's own, in a private runtime folder, with one null sink
// ("test", 48000 Hz mono) whose monitor can be recorded. Nothing of it outlives the object.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/xvfb_fixture.h"

namespace mendrix {

class PulseServer {
public:
    // Why a test cannot have the server here (a program missing, or the build's sanitizer),
    // if it cannot.
    static std::optional<std::string> unavailable();

    // Starts the server with its runtime folder in `dir`/run; `nativeOptions` go to its
    // native protocol's module. up() tells whether it answered within 10 s.
    explicit PulseServer(const fs::path& dir, const std::string& nativeOptions = "");
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    bool up() const { return up_; }
    const fs::path& runtime() const { return runtime_; }
    fs::path socket() const { return runtime_ / "native"; }
    // HOME, XDG_RUNTIME_DIR, PULSE_RUNTIME_PATH and PULSE_SERVER for the server's clients.
    const std::vector<std::string>& env() const { return env_; }
    // Records the sink's monitor, raw 16-bit mono at 48000 Hz, into `file` until it goes.
    std::unique_ptr<Child> record(const fs::path& file) const;

private:
    fs::path dir_;
    fs::path runtime_;
    std::vector<std::string> env_;
    std::unique_ptr<Child> server_;
    bool up_ = false;
};

}  // namespace mendrix
