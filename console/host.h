// What the console needs from a platform. One implementation runs on SDL2 (the real
// program), another on a virtual clock (tests and mendrix-sim). Nothing else of the
// console or the show knows which host it runs on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "console/frame.h"
#include "console/key_event.h"
#include "console/types.h"

namespace mendrix {

class Playback;

// Where the host delivers input. The console implements it.
class HostInput {
public:
    virtual void keyEvent(const KeyEvent& event) = 0;
    // The window was closed or the process was asked to stop: the program ends cleanly.
    virtual void quitRequested() = 0;

protected:
    ~HostInput() = default;
};

// How opening or reading a file failed, in the host's own terms. The picture loader
// turns these into the program's error numbers.
enum class FileError {
    None,
    NotFound,       // no such file, or a failure with no better name
    PathNotFound,   // a directory in the name does not exist
    Locked,         // another program shares or locks the file
    AccessRefused,  // opening refused for any other reason
    NotReady,       // the drive or medium is not ready
    UnknownMedium,  // a medium of a type the drive does not recognise
    NoSuchUnit,     // the unit addressed does not exist
    DeviceError,    // any other failure of the storage device
    ReadFailed,     // the system reports a failed read
};

struct FileRead {
    std::size_t count = 0;  // bytes read; fewer than asked at the end of the file
    FileError error = FileError::None;
};

// A file open for reading; closed when destroyed.
class HostFile {
public:
    virtual ~HostFile() = default;
    virtual FileRead read(std::span<std::uint8_t> into) = 0;
};

struct FileOpen {
    std::unique_ptr<HostFile> file;
    FileError error = FileError::None;
};

// What a fatal error is about, when its caller knows: the file it concerns, by the name
// the console was asked to open, and what is wrong with it, in words for the user. Empty
// for an error that concerns no file.
struct FatalCause {
    std::string_view fileName;
    std::string_view problem;
};

// A platform. Every host tells the time and waits for input; for the rest the base gives
// neutral behaviour (a display that shows nothing, no sound, no files, nobody to tell), so
// a host overrides only what it has, and a new operation is added here once.
class Host {
public:
    virtual ~Host() = default;

    // Display. openDisplay returns false when no 640x480 screen can be had, having told
    // the user why: the program then ends as failed, with no report (there is no screen to
    // write one on).
    virtual bool openDisplay() { return true; }
    // Shows the frame: the screen through the palette, of which only `frame.changed` shows
    // differently from the frame before. Called once something was drawn or the palette
    // written since the frame before.
    virtual void present(const VideoFrame& /*frame*/) {}
    // Gives the display back. Safe to call more than once.
    virtual void closeDisplay() {}

    // Clocks, in nanoseconds: a steady clock for pauses and deadlines, and the local
    // time of day (0 at local midnight), which the console reads once, when it is made,
    // to set its tick count; from then on it counts with the steady clock.
    virtual std::int64_t monotonicNanos() = 0;
    virtual std::int64_t nanosSinceMidnight() = 0;

    // Delivers all pending input to `input`. If there was none, waits until the first
    // input arrives or the steady clock reaches `deadline`, whichever comes first, and
    // delivers that. A deadline in the past only delivers what is pending; the largest
    // value is no deadline at all.
    virtual void waitForInput(std::int64_t deadline, HostInput& input) = 0;

    // Whether a key poll that keeps finding nothing, with no tone sounding, may wait for
    // input with no deadline: true for a host on real time, where the poll's caller can
    // only be waiting for a key; false where time only moves as the console waits.
    virtual bool idlePollsWaitForInput() { return false; }

    // Sound. From startSound on, the host advances `playback` in step with its own time
    // (an audio device, a virtual clock or the steady clock) until stopSound. The base
    // leaves playback where it is, so a tone never ends: enough for a host on which no
    // tone is played.
    virtual void startSound(Playback& /*playback*/) {}
    virtual void stopSound() {}

    // Whether the program's keyboard input or console output goes to a file or a pipe
    // rather than to a person; the fatal error report then does not wait for a key.
    virtual bool consoleRedirected() { return true; }

    // Opens a file for reading by name, the way the program's data files are found.
    virtual FileOpen openFile(std::string_view /*name*/) { return {nullptr, FileError::NotFound}; }

    // A line for the user outside the window (standard error), such as a fatal report.
    virtual void tellUser(std::string_view /*line*/) {}
    // The fatal error report's line, told as any other; a host may also keep it for the
    // end of the program, where the report on the screen is gone with the window, and tell
    // the user where the file of `cause` was found and what is wrong with it.
    virtual void tellFatalReport(std::string_view line, const FatalCause& /*cause*/) { tellUser(line); }
};

}  // namespace mendrix
