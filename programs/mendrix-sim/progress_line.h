// How far a long write has come, on one line of standard error that rewrites itself; only
// when standard error is a terminal, and only once the write has taken a second.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace mendrix {

class ProgressLine {
public:
    explicit ProgressLine(std::string doing);

    // The show written up to virtual time `nanos`; called as often as it comes, it
    // rewrites the line a few times a second at most.
    void at(std::int64_t nanos);
    // The whole show written, up to `nanos`: the line's last state and its line break.
    void finish(std::int64_t nanos);

private:
    void show(std::int64_t nanos);

    using Clock = std::chrono::steady_clock;
    std::string doing_;
    bool terminal_ = false;
    bool shown_ = false;
    Clock::time_point started_ = Clock::now();
    Clock::time_point lastShown_ = started_;
};

}  // namespace mendrix
