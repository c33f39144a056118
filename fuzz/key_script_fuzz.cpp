// A libFuzzer target for the key-script parser of mendrix-sim's --keys: the input is a
// script. Every script is either refused with a message or read into presses in time
// order and holds that end no earlier than they start, all within the times a script can
// name; a key name alone gives a press or nothing, and every key's own name reads back as
// that key.
#include <cstdint>
#include <string_view>

#include "fuzz/argument_list.h"
#include "hosts/sim/key_script.h"

namespace {

using namespace mendrix;
using fuzz::require;

// The latest a script can name, and the press's release after it.
constexpr std::int64_t kLatest = 10'000'000 * kNanosPerSecond + kNanosPerSecond;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view script(reinterpret_cast<const char*>(data), size);
    const Outcome<KeyScript> parsed = parseKeyScript(script);
    if (!parsed) {
        require(!parsed.error().empty());
    } else {
        for (std::size_t i = 0; i < parsed->presses.size(); ++i) {
            const TimedKeyEvent& press = parsed->presses[i];
            require(press.at >= 0 && press.at <= kLatest);
            require(i == 0 || parsed->presses[i - 1].at <= press.at);
        }
        for (const HeldKey& hold : parsed->holds) {
            require(hold.from >= 0 && hold.from <= hold.to && hold.to <= kLatest);
        }
    }
    if (const auto press = namedKeyPress(script)) {
        const std::string_view own = keyName(press->key);
        require(own.empty() || namedKeyPress(own)->key == press->key);
    }
    return 0;
}
