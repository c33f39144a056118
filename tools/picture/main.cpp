// mendrix-picture: makes picture files from PNG images, turns them back into PNG, and
// describes them.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "picture/picture_codec.h"
#include "tools/picture/png_files.h"
#include "tools/picture/quantize.h"

namespace {

using namespace mendrix;
using namespace mendrix::tool;

constexpr const char* kUsage =
    "usage:\n"
    "  mendrix-picture from-png IN.png OUT.bsv [--pin N=RRGGBB]... [--no-dither]\n"
    "      quantise a PNG to 16 colours of the 6-bit palette and write a picture file;\n"
    "      --pin puts colour RRGGBB (hex, snapped to 6 bits) at palette entry N (0-15);\n"
    "      transparent pixels are laid on the colour pinned at entry 0, or on black\n"
    "  mendrix-picture to-png IN.bsv OUT.png\n"
    "      write a picture file as a PNG in its own palette\n"
    "  mendrix-picture info IN.bsv\n"
    "      describe a picture file: lengths, size, palette and anything amiss\n";

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error(path + ": cannot open");
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw std::runtime_error(path + ": cannot read");
    }
    return bytes;
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        throw std::runtime_error(path + ": cannot write");
    }
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "N=RRGGBB" (or "N=#RRGGBB") as an entry and its colour snapped to 6 bits.
std::pair<int, DacColor> parsePin(std::string_view text) {
    const auto bad = [&text](const char* why) {
        return UsageError("bad --pin '" + std::string(text) + "': " + why);
    };
    const auto equals = text.find('=');
    if (equals == std::string_view::npos || equals == 0 || equals > 2) {
        throw bad("expected N=RRGGBB");
    }
    int entry = 0;
    for (char c : text.substr(0, equals)) {
        if (c < '0' || c > '9')
            throw bad("the entry is not a number");
        entry = entry * 10 + (c - '0');
    }
    if (entry > 15) {
        throw bad("the entry is not 0 to 15");
    }
    std::string_view hex = text.substr(equals + 1);
    if (!hex.empty() && hex.front() == '#') {
        hex.remove_prefix(1);
    }
    if (hex.size() != 6) {
        throw bad("the colour is not six hex digits");
    }
    std::uint8_t rgb[3];
    for (std::size_t i = 0; i < 3; ++i) {
        const int high = hexDigit(hex[2 * i]);
        const int low = hexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            throw bad("the colour is not six hex digits");
        rgb[i] = snapComponent(static_cast<std::uint8_t>(high * 16 + low));
    }
    return {entry, DacColor{rgb[0], rgb[1], rgb[2]}};
}

int fromPng(const std::vector<std::string>& args) {
    std::vector<std::string> files;
    QuantizeOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--no-dither") {
            options.dither = false;
        } else if (arg == "--pin" || arg.starts_with("--pin=")) {
            std::string value;
            if (arg == "--pin") {
                if (i + 1 == args.size())
                    throw UsageError("--pin needs N=RRGGBB");
                value = args[++i];
            } else {
                value = arg.substr(6);
            }
            const auto [entry, colour] = parsePin(value);
            if (options.pins[static_cast<std::size_t>(entry)]) {
                throw UsageError("entry " + std::to_string(entry) + " is pinned twice");
            }
            options.pins[static_cast<std::size_t>(entry)] = colour;
        } else if (arg.starts_with("--")) {
            throw UsageError("unknown option " + arg);
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 2) {
        throw UsageError("from-png needs IN.png and OUT.bsv");
    }
    const QuantizeResult result = quantize(readPng(files[0]), options);
    const std::vector<std::uint8_t> bytes = encodePictureFile(result.image);
    writeFile(files[1], bytes);
    for (const std::string& note : result.notes) {
        std::fprintf(stderr, "mendrix-picture: %s\n", note.c_str());
    }
    std::printf("%s: %dx%d, %d colours, %zu bytes (L = %zu)\n", files[1].c_str(), result.image.width,
                result.image.height, result.coloursUsed, bytes.size(), bytes.size() - kPictureHeaderSize);
    return 0;
}

int toPng(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        throw UsageError("to-png needs IN.bsv and OUT.png");
    }
    const DecodedPicture decoded = decodePictureFile(readFile(args[0]));
    for (const std::string& warning : decoded.warnings) {
        std::fprintf(stderr, "mendrix-picture: %s: %s\n", args[0].c_str(), warning.c_str());
    }
    writePalettePng(args[1], decoded.image);
    return 0;
}

int info(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        throw UsageError("info needs IN.bsv");
    }
    std::fputs(describePictureFile(readFile(args[0])).c_str(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> all(argv + 1, argv + argc);
    if (all.empty() || all[0] == "--help" || all[0] == "-h" || all[0] == "help") {
        std::fputs(kUsage, all.empty() ? stderr : stdout);
        return all.empty() ? 2 : 0;
    }
    const std::vector<std::string> args(all.begin() + 1, all.end());
    try {
        if (all[0] == "from-png")
            return fromPng(args);
        if (all[0] == "to-png")
            return toPng(args);
        if (all[0] == "info")
            return info(args);
        throw UsageError("unknown command '" + all[0] + "'");
    } catch (const UsageError& e) {
        std::fprintf(stderr, "mendrix-picture: %s\n%s", e.what(), kUsage);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mendrix-picture: %s\n", e.what());
        return 1;
    }
}
