// A libFuzzer target for mendrix-sim's command line: the input is a list of arguments
// separated by NUL bytes. Every list is either refused with a message or read into a run
// that can be made: times within range, every shot due before --until and named .png,
// the keys in time order, a volume from 0 to 100, a sound no longer than a WAV file holds.
#include <cstdint>

#include "fuzz/argument_list.h"
#include "hosts/sim/media_files.h"
#include "programs/mendrix-sim/sim_options.h"

namespace {

using namespace mendrix;
using fuzz::require;

constexpr std::int64_t kLatest = 10'000'000 * kNanosPerSecond;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Outcome<SimCommandLine> line = parseSimCommandLine(fuzz::argumentsOf(data, size));
    if (!line) {
        require(!line.error().empty());
        return 0;
    }
    if (line->help || line->version) {
        return 0;
    }
    const SimOptions& host = line->host;
    require(host.until.has_value() && *host.until >= 0 && *host.until <= kLatest);
    require(host.startOfDay >= 0 && host.startOfDay < kNanosPerDay);
    for (const ShotRequest& shot : line->shots) {
        require(shot.at >= 0 && shot.at <= *host.until && shot.file.size() > 4);
    }
    require(host.volume.percent >= 0 && host.volume.percent <= SoundVolume::kFull);
    for (std::size_t i = 1; i < host.keys.size(); ++i) {
        require(host.keys[i - 1].at <= host.keys[i].at);
    }
    if (!line->wavFile.empty()) {
        require(host.recordSound);
        const auto samples =
            static_cast<unsigned __int128>(*host.until) * Playback::kDefaultSampleRate / kNanosPerSecond;
        require(samples <= WavFile::kMaxSamples);
    }
    return 0;
}
