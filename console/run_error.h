// The run-time errors the program can meet, by number, with their messages: the one list
// that the console, the picture loader, the hosts and the tests use.
#pragma once

#include <array>
#include <string_view>

namespace mendrix {

enum class RunError : int {
    IllegalFunctionCall = 5,  // an argument out of range; an image that does not fit
    Overflow = 6,             // an image width word of 8000h
    FileNotFound = 53,
    BadFileMode = 54,  // a picture file shorter than its header or data, or a failed read
    DeviceIoError = 57,
    DeviceUnavailable = 68,
    PermissionDenied = 70,
    DiskNotReady = 71,
    DiskMediaError = 72,
    PathFileAccessError = 75,
    PathNotFound = 76,
};

struct RunErrorMessage {
    RunError error;
    std::string_view message;
};

inline constexpr std::array<RunErrorMessage, 11> kRunErrorMessages = {{
    {RunError::IllegalFunctionCall, "Illegal function call"},
    {RunError::Overflow, "Overflow"},
    {RunError::FileNotFound, "File not found"},
    {RunError::BadFileMode, "Bad file mode"},
    {RunError::DeviceIoError, "Device I/O error"},
    {RunError::DeviceUnavailable, "Device unavailable"},
    {RunError::PermissionDenied, "Permission denied"},
    {RunError::DiskNotReady, "Disk not ready"},
    {RunError::DiskMediaError, "Disk-media error"},
    {RunError::PathFileAccessError, "Path/File access error"},
    {RunError::PathNotFound, "Path not found"},
}};

// The message of an error, or "Unprintable error" for a number without one.
constexpr std::string_view runErrorMessage(RunError error) {
    for (const RunErrorMessage& known : kRunErrorMessages) {
        if (known.error == error) {
            return known.message;
        }
    }
    return "Unprintable error";
}

}  // namespace mendrix
