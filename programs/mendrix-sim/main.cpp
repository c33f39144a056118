// mendrix-sim: the whole show on the simulated host, for looking at it and recording it
// without a display.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "hosts/common/data_files.h"
#include "hosts/common/output_file.h"
#include "hosts/common/system_text.h"
#include "hosts/sim/media_files.h"
#include "hosts/sim/sim_host.h"
#include "hosts/sim/video_file.h"
#include "programs/command_line/command_line.h"
#include "programs/mendrix-sim/progress_line.h"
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

// The files the run writes, all opened before it starts: a name that cannot be written
// ends the program before the show, and leaves every named file as it was.
struct Outputs {
    std::optional<ToneLogFile> tones;
    std::optional<WavFile> wav;
    std::optional<VideoFile> video;
    std::vector<std::optional<OutputFile>> shots;  // one for each shot, taken when written
};

// Each output the command line names, with the option that names it.
std::vector<std::pair<std::string, std::filesystem::path>> namedOutputs(const SimCommandLine& line) {
    std::vector<std::pair<std::string, std::filesystem::path>> named;
    if (!line.tonesFile.empty()) {
        named.emplace_back("--tones", pathFromUtf8(line.tonesFile));
    }
    if (!line.wavFile.empty()) {
        named.emplace_back("--wav", pathFromUtf8(line.wavFile));
    }
    if (line.video) {
        named.emplace_back("--video", line.video->file);
    }
    for (const ShotRequest& shot : line.shots) {
        named.emplace_back("--shot at " + secondsText(shot.at) + " s", pathFromUtf8(shot.file));
    }
    return named;
}

// Two outputs that would write into one file, told as a mistake of the command line.
std::optional<std::string> sharedOutput(const SimCommandLine& line) {
    const auto named = namedOutputs(line);
    for (std::size_t i = 0; i < named.size(); ++i) {
        for (std::size_t j = i + 1; j < named.size(); ++j) {
            if (sameOutputFile(named[i].second, named[j].second)) {
                return named[i].first + " and " + named[j].first + " both name " + utf8Of(named[j].second) +
                       ": each output needs a file of its own";
            }
        }
    }
    return std::nullopt;
}

Outcome<OutputFile> openOutput(const std::filesystem::path& path) {
    Outcome<OutputFile> out = OutputFile::open(path);
    if (!out) {
        return cannotWrite(path, out.error());
    }
    return out;
}

Outcome<Outputs> openOutputs(const SimCommandLine& line, int sampleRate) {
    Outputs outputs;
    if (!line.tonesFile.empty()) {
        Outcome<OutputFile> tones = openOutput(pathFromUtf8(line.tonesFile));
        if (!tones) {
            return Failure{tones.error()};
        }
        outputs.tones.emplace(std::move(*tones));
    }
    if (!line.wavFile.empty()) {
        Outcome<OutputFile> wav = openOutput(pathFromUtf8(line.wavFile));
        if (!wav) {
            return Failure{wav.error()};
        }
        outputs.wav.emplace(std::move(*wav), sampleRate);
    }
    if (line.video) {
        Outcome<OutputFile> file = openOutput(line.video->file);
        if (!file) {
            return Failure{file.error()};
        }
        Outcome<VideoFile> video = VideoFile::open(std::move(*file), line.video->kind, sampleRate);
        if (!video) {
            return Failure{video.error()};
        }
        outputs.video.emplace(std::move(*video));
    }
    for (const ShotRequest& shot : line.shots) {
        Outcome<OutputFile> file = openOutput(pathFromUtf8(shot.file));
        if (!file) {
            return Failure{file.error()};
        }
        outputs.shots.emplace_back(std::move(*file));
    }
    return outputs;
}

}  // namespace

int main(int argc, char** argv) {
    useUtf8Console();
    const std::vector<std::string> arguments = utf8Arguments(argc, argv);
    const std::vector<std::string_view> args(arguments.begin(), arguments.end());
    Outcome<SimCommandLine> line = parseSimCommandLine(args, std::getenv("MENDRIX_VOLUME"));
    if (!line) {
        return cli::commandLineError(kProgram, line.error());
    }
    if (line->help) {
        return cli::printHelp(simUsage());
    }
    if (line->version) {
        return cli::printVersion(kProgram);
    }
    if (const auto shared = sharedOutput(*line)) {
        return cli::commandLineError(kProgram, *shared);
    }
    treatWriteSignalsAsWriteErrors();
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
    // A video can take a while: a terminal is told how far it has come.
    std::optional<ProgressLine> progress;
    if (line->video) {
        progress.emplace("writing " + line->video->file);
    }
    // The video takes the very samples the WAV file takes.
    if (outputs->wav || outputs->video) {
        line->host.onSound = [&outputs = *outputs, &progress,
                              played = std::int64_t{0}](std::span<const std::int16_t> samples) mutable {
            if (outputs.wav) {
                outputs.wav->add(samples);
            }
            if (outputs.video) {
                outputs.video->addSound(samples);
                played += static_cast<std::int64_t>(samples.size());
                progress->at(static_cast<std::int64_t>(static_cast<double>(played) * kNanosPerSecond /
                                                       Playback::kDefaultSampleRate));
            }
        };
    }
    SimHost host(line->host);
    // and every frame presented, as a shot renders it.
    if (outputs->video) {
        host.onPresent([&video = *outputs->video, &progress](std::int64_t at, const Screen& screen,
                                                             const Palette& palette) {
            video.addFrame(at, screen, palette);
            progress->at(at);
        });
    }

    int failures = 0;
    for (std::size_t i = 0; i < line->shots.size(); ++i) {
        host.snapshotAt(line->shots[i].at, [&failures, &file = outputs->shots[i]](
                                               std::int64_t, const Screen& screen, const Palette& palette) {
            tellUnwritten(writeScreenPng(std::move(*file), screen, palette), failures);
            file.reset();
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
    if (outputs->video) {
        tellUnwritten(outputs->video->close(host.now()), failures);
        progress->finish(host.now());
    }
    // Said only where it is the run's outcome: an output not written is the one to tell.
    if (host.timedOut() && failures == 0) {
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
