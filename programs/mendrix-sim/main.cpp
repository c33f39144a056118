// mendrix-sim: the whole show on the simulated host, for looking at it and recording it
// without a display.
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "hosts/common/data_files.h"
#include "hosts/sim/media_files.h"
#include "hosts/sim/sim_host.h"
#include "programs/command_line/command_line.h"
#include "programs/mendrix-sim/sim_options.h"
#include "show/show.h"

namespace {

using namespace mendrix;

constexpr std::string_view kProgram = "mendrix-sim";

// Tells a file that was not written; counts it among the failures.
void tellUnwritten(const Outcome<void>& written, int& failures) {
    if (!written) {
        std::cerr << "mendrix-sim: " << cli::oneLine(written.error()) << "\n";
        ++failures;
    }
}

// The files the run writes as it goes, opened before it starts.
struct Outputs {
    std::optional<ToneLogFile> tones;
    std::optional<WavFile> wav;
};

// Opens the tone log and the sound file and checks that every shot can be written, so
// that a path that cannot be written ends the program before the show, not after it.
Outcome<Outputs> openOutputs(const SimCommandLine& line, int sampleRate) {
    Outputs outputs;
    if (!line.tonesFile.empty()) {
        Outcome<ToneLogFile> tones = ToneLogFile::open(line.tonesFile);
        if (!tones) {
            return Failure{tones.error()};
        }
        outputs.tones.emplace(std::move(*tones));
    }
    if (!line.wavFile.empty()) {
        Outcome<WavFile> wav = WavFile::open(line.wavFile, sampleRate);
        if (!wav) {
            return Failure{wav.error()};
        }
        outputs.wav.emplace(std::move(*wav));
    }
    for (const ShotRequest& shot : line.shots) {
        if (const Outcome<void> writable = checkWritable(shot.file); !writable) {
            return Failure{writable.error()};
        }
    }
    return outputs;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    Outcome<SimCommandLine> line = parseSimCommandLine(args, std::getenv("MENDRIX_VOLUME"));
    if (!line) {
        return cli::commandLineError(kProgram, line.error());
    }
    if (line->help) {
        return cli::printHelp(kSimUsage);
    }
    if (line->version) {
        return cli::printVersion(kProgram);
    }
    Outcome<Outputs> outputs = openOutputs(*line, Playback::kDefaultSampleRate);
    if (!outputs) {
        std::cerr << "mendrix-sim: " << cli::oneLine(outputs.error()) << "\n";
        return kExitOutputFailed;
    }
    line->host.dataDirs = defaultDataDirs();
    // The tone log and the sound go to their files as they come: a run of hours keeps
    // nothing of them in memory.
    line->host.logTones = outputs->tones.has_value();
    if (outputs->tones) {
        line->host.onTone = [&tones = *outputs->tones](const LoggedTone& tone) { tones.add(tone); };
    }
    if (outputs->wav) {
        line->host.onSound = [&wav = *outputs->wav](std::span<const std::int16_t> samples) {
            wav.add(samples);
        };
    }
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
            std::cerr << "mendrix-sim: the show ended at " << secondsText(host.now())
                      << (status == kFatalErrorStatus ? " s with a fatal error" : " s")
                      << ", before the shot at " << secondsText(shot.at) << " s\n";
            ++failures;
        }
    }
    if (outputs->tones) {
        tellUnwritten(outputs->tones->close(), failures);
    }
    if (outputs->wav) {
        tellUnwritten(outputs->wav->close(), failures);
    }
    if (host.timedOut()) {
        std::cerr << "mendrix-sim: the show was still running at virtual time " << secondsText(host.now())
                  << " s; stopped there\n";
    }
    // When several apply, the first of these wins: the show's fatal error report (its own
    // end), an output not written, --until reached.
    if (status == kFatalErrorStatus) {
        return status;
    }
    if (failures > 0) {
        return kExitOutputFailed;
    }
    return host.timedOut() ? kExitUntilReached : status;
}
