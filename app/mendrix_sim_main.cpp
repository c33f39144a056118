// mendrix-sim: the whole show on the simulated host, for looking at it and recording it
// without a display.
#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/sim_options.h"
#include "hosts/files/data_files.h"
#include "hosts/sim/media_files.h"
#include "hosts/sim/sim_host.h"
#include "show/show.h"

namespace {

constexpr std::string_view kProgram = "mendrix-sim";

// Tells a file that was not written; counts it among the failures.
void tellUnwritten(const mendrix::Outcome<void>& written, int& failures) {
    if (!written) {
        std::cerr << "mendrix-sim: " << written.error() << "\n";
        ++failures;
    }
}

}  // namespace

int main(int argc, char** argv) {
    using namespace mendrix;
    std::vector<std::string_view> args(argv + 1, argv + argc);
    Outcome<SimCommandLine> line = parseSimCommandLine(args);
    if (!line) {
        return cli::commandLineError(kProgram, line.error());
    }
    if (line->help) {
        return cli::printHelp(kSimUsage);
    }
    if (line->version) {
        return cli::printVersion(kProgram);
    }
    line->host.dataDirs = defaultDataDirs();
    // Tones are kept only for the log: a run of hours keeps nothing it does not write.
    line->host.logTones = !line->tonesFile.empty();
    SimHost host(line->host);

    int failures = 0;
    for (const ShotRequest& shot : line->shots) {
        host.snapshotAt(shot.at, [&failures, file = shot.file](std::int64_t, const Screen& screen,
                                                               const Palette& palette) {
            tellUnwritten(writeScreenPng(file, screen, palette), failures);
        });
    }

    const int status = runShow(host);

    for (const std::string& told : host.toldUser()) {
        std::cerr << told << "\n";
    }
    for (const ShotRequest& shot : line->shots) {
        if (shot.at > host.now()) {
            std::cerr << "mendrix-sim: the show ended at " << static_cast<double>(host.now()) / 1e9
                      << " s, before the shot at " << static_cast<double>(shot.at) / 1e9 << " s\n";
            ++failures;
        }
    }
    if (!line->tonesFile.empty()) {
        tellUnwritten(writeToneLog(line->tonesFile, host.tones()), failures);
    }
    if (!line->wavFile.empty()) {
        tellUnwritten(writeWav(line->wavFile, host.sound(), host.soundRate()), failures);
    }
    if (host.timedOut()) {
        std::cerr << "mendrix-sim: the show was still running at virtual time "
                  << static_cast<double>(host.now()) / 1e9 << " s; stopped there\n";
        return kExitUntilReached;
    }
    return failures > 0 ? kExitOutputFailed : status;
}
