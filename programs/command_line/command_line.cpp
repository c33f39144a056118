/*
 * Splits command-line words into arguments and their values, and prints the answers to help,
 * version and mistakes. A caller takes an argument from the reader, then asks for its value or
 * checks that it has none. Both steps share the reader's position, so the value must be asked for
 * before the next take. Problems travel as Failure text until commandLineError prints them, and
 * the printing functions return the exit status instead of ending the program.
 */
#include "programs/command_line/command_line.h"

#include <cstdio>

#ifndef MENDRIX_VERSION
#error "MENDRIX_VERSION names the version of the programs"
#endif

namespace mendrix::cli {

// A string_view need not end in a zero byte, so the precision passes its length to printf.
int printVersion(std::string_view program) {
    std::printf("%.*s %s\n", static_cast<int>(program.size()), program.data(), MENDRIX_VERSION);
    return kExitNormal;
}

int printHelp(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return kExitNormal;
}

std::string oneLine(std::string_view text) {
    std::string line;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass unchanged, so UTF-8 names stay readable.
        if (byte >= 0x20 && byte != 0x7F) {
            line += c;
        } else if (c == '\n' || c == '\r' || c == '\t') {
            line += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
        } else {
            // The high four bits give the first digit, the low four the second: byte 0x1B becomes
            // \x1B.
            static constexpr char kHex[] = "0123456789ABCDEF";
            line += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
        }
    }
    return line;
}

int commandLineError(std::string_view program, std::string_view text) {
    // Escaping here keeps the report on one line even when the text quotes an argument that holds
    // line breaks.
    const std::string problem = oneLine(text);
    const int p = static_cast<int>(program.size());
    std::fprintf(stderr, "%.*s: %.*s (see '%.*s --help')\n", p, program.data(),
                 static_cast<int>(problem.size()), problem.data(), p, program.data());
    return kExitCommandLine;
}

std::optional<int> answerHelpOrVersion(std::string_view program, const Argument& arg,
                                       std::string_view usage) {
    const bool help = arg.text == "--help" || arg.text == "-h";
    if (!help && arg.text != "--version") {
        return std::nullopt;
    }
    // With a value attached, as in "--help=x", the answer is a command-line error and not the help
    // text.
    if (const Outcome<void> plain = ArgumentReader::takesNoValue(arg); !plain) {
        return commandLineError(program, plain.error());
    }
    return help ? printHelp(usage) : printVersion(program);
}

Outcome<SoundVolume> volumeFrom(std::string_view value, std::string_view where) {
    if (const auto volume = volumeNamed(value)) {
        return *volume;
    }
    return Failure{std::string(where) + " takes " + std::string(kVolumeValueName) + ", not '" +
                   std::string(value) + "'"};
}

Outcome<SoundVolume> volumeOf(std::optional<SoundVolume> option, const char* variable) {
    // A given option wins before the variable is looked at, so a malformed variable matters only
    // without the option.
    if (option) {
        return *option;
    }
    if (variable != nullptr && *variable != '\0') {
        return volumeFrom(variable, kVolumeVariable);
    }
    return SoundVolume{};
}

// The caller must check atEnd() first, since the index is not checked here. The views returned
// point into the caller's text, which must outlive them.
Argument ArgumentReader::take() {
    const std::string_view word = args_[next_++];
    if (word.starts_with("--")) {
        // The first '=' splits, so "--a=b=c" gives "--a" and "b=c". Words with a single dash stay
        // whole.
        if (const std::size_t equals = word.find('='); equals != std::string_view::npos) {
            return {word.substr(0, equals), word.substr(equals + 1)};
        }
    }
    return {word, std::nullopt};
}

Outcome<std::string_view> ArgumentReader::valueOf(const Argument& option, std::string_view valueName) {
    // An attached value counts even when empty: "--x=" yields an empty value and leaves the next
    // argument unread.
    if (option.attached) {
        return *option.attached;
    }
    if (atEnd()) {
        return Failure{std::string(option.text) + " needs " + std::string(valueName)};
    }
    return args_[next_++];
}

Outcome<void> ArgumentReader::takesNoValue(const Argument& option) {
    if (option.attached) {
        return Failure{std::string(option.text) + " takes no value"};
    }
    return {};
}

std::string unknownArgument(const Argument& argument) {
    if (argument.isOption()) {
        return "unknown option '" + std::string(argument.text) + "'";
    }
    return "unexpected argument '" + std::string(argument.text) + "'";
}

}  // namespace mendrix::cli
