// The three programs on the command line: --help and --version, and a mistake told in one
// line with a hint to --help and exit status 2, before anything else happens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/program_run.h"
#include "tests/show_fixture.h"

#ifndef MENDRIX_SIM_PROGRAM
#error "MENDRIX_SIM_PROGRAM names the mendrix-sim executable"
#endif
#ifndef MENDRIX_PICTURE_PROGRAM
#error "MENDRIX_PICTURE_PROGRAM names the mendrix-picture executable"
#endif
#ifndef MENDRIX_VERSION
#error "MENDRIX_VERSION is the version of the programs"
#endif

namespace mendrix {
namespace {

// Runs the built executables as separate processes and checks their exit status, standard output
// and standard error. The table tests pair a command line with the text its complaint must hold,
// and pass each pair to one shared check; the help and version tests loop over the list of
// programs instead. All launches go through one helper, which builds the argument list and starts
// the program in a shared temporary directory. The mendrix program takes part only where
// MENDRIX_PROGRAM is defined, so code that uses kMendrix needs the same guard.
struct Program {
    const char* name;
    const char* path;
};

// The name is compared with the program's own output: it must follow "Usage: ", start the version
// line and start an error line before the colon.
const Program kSim{"mendrix-sim", MENDRIX_SIM_PROGRAM};
const Program kPicture{"mendrix-picture", MENDRIX_PICTURE_PROGRAM};
#ifdef MENDRIX_PROGRAM
const Program kMendrix{"mendrix", MENDRIX_PROGRAM};
#endif

std::vector<Program> allPrograms() {
    std::vector<Program> programs{kSim, kPicture};
#ifdef MENDRIX_PROGRAM
    programs.push_back(kMendrix);
#endif
    return programs;
}

// Runs the program without a display, so that a command line taken for a show cannot open
// a window; the pictures are beside it, so that a show would run rather than fail at once.
ProgramRun run(const Program& program, const std::vector<std::string>& args) {
    // Static, so the directory is made on the first call and shared by later runs in this process;
    // a file that one run leaves there is seen by the next.
    static TempDir dir;
    // A static initialiser runs once, so the pictures are written on the first call only. It must
    // follow dir, which it writes into.
    static const bool pictures = [] {
        dir.write("Mendrix.bsv", pictureFile(pictureData(titlePicture())));
        dir.write("quackbye.bsv", pictureFile(pictureData(farewellPicture())));
        return true;
    }();
    (void)pictures;
    // Arguments that begin with "env" and NAME=VALUE words set those for the program.
    std::vector<std::string> argv;
    // Marks the first argument meant for the program itself; without a leading "env" it stays at
    // the beginning and the whole list is passed on.
    auto from = args.begin();
    if (from != args.end() && *from == "env") {
        argv.emplace_back("/usr/bin/env");
        // Stops at the first word that begins with '-' or has no '=', so "--volume=-1" would go to
        // the program although it contains '='. Words after "env" must not be empty, because
        // front() reads their first character.
        for (++from; from != args.end() && from->front() != '-' && from->find('=') != std::string::npos;) {
            argv.push_back(*from++);
        }
    }
    // The path follows the assignments because env runs the first word that is not one: {"env",
    // "MENDRIX_VOLUME=loud"} becomes /usr/bin/env MENDRIX_VOLUME=loud and then the path.
    argv.emplace_back(program.path);
    argv.insert(argv.end(), from, args.end());
    return runProgram(argv, dir.path(), {"DISPLAY", "WAYLAND_DISPLAY", "MENDRIX_VOLUME"});
}

// Puts a space before each argument, so the result can be appended straight to a program name, as
// in "mendrix-sim --until soon". An empty list gives an empty string.
std::string shown(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& arg : args) {
        text += " " + arg;
    }
    return text;
}

TEST(CommandLine, HelpNamesTheOptionsAndTheExitStatuses) {
    for (const Program& program : allPrograms()) {
        for (const char* help : {"--help", "-h"}) {
            const ProgramRun r = run(program, {help});
            EXPECT_EQ(r.status, 0) << program.name << " " << help;
            EXPECT_EQ(r.err, "") << program.name;
            // rfind with position 0 can match only at the very start, so 0 means that the text
            // begins with this prefix; a match further on gives npos.
            EXPECT_EQ(r.out.rfind("Usage: " + std::string(program.name), 0), 0U) << r.out;
            for (const char* needed :
                 {"--help", "--version", "Exit status: 0", "; 1 ", "2 the command line could"}) {
                EXPECT_NE(r.out.find(needed), std::string::npos) << program.name << " lacks " << needed;
            }
        }
    }
    EXPECT_NE(run(kSim, {"--help"}).out.find("3 --until was reached"), std::string::npos);
    EXPECT_NE(run(kSim, {"--help"}).out.find("--video FILE"), std::string::npos);
    // mendrix-picture is left out here: the volume option and variable are required only in the
    // help of the other two.
    std::vector<Program> sounding{kSim};
#ifdef MENDRIX_PROGRAM
    sounding.push_back(kMendrix);
#endif
    for (const Program& program : sounding) {
        const std::string help = run(program, {"--help"}).out;
        for (const char* needed : {"--volume PERCENT", "MENDRIX_VOLUME=PERCENT"}) {
            EXPECT_NE(help.find(needed), std::string::npos) << program.name << " lacks " << needed;
        }
    }
}

TEST(CommandLine, VersionIsOneLine) {
    for (const Program& program : allPrograms()) {
        const ProgramRun r = run(program, {"--version"});
        EXPECT_EQ(r.status, 0) << program.name;
        // MENDRIX_VERSION must be a string literal, since it is joined to its neighbours at
        // compile time. The comparison is of the whole output, so an extra line or a missing line
        // break fails.
        EXPECT_EQ(r.out, std::string(program.name) + " " MENDRIX_VERSION "\n");
        EXPECT_EQ(r.err, "");
    }
}

// The arguments may start with "env" and assignments, as run() accepts them. The problem is
// searched for as a part of the line, so a row may give just the telling word, such as "nokey".
struct Mistake {
    std::vector<std::string> args;
    const char* problem;  // what the one line must say
};

// Standard output must stay empty, and the single error line must have three parts in place: the
// program's name and a colon first, the problem somewhere in it, and the hint to --help at the
// very end.
void expectOneLineAndStatus2(const Program& program, const Mistake& mistake) {
    const ProgramRun r = run(program, mistake.args);
    const std::string context = std::string(program.name) + shown(mistake.args);
    EXPECT_EQ(r.status, 2) << context << "\n" << r.err;
    EXPECT_EQ(r.out, "") << context;
    const auto lines = linesOf(r.err);
    // ASSERT, because the checks below read lines[0]. It returns from this function only, so the
    // caller's loop still goes on to the next mistake.
    ASSERT_EQ(lines.size(), 1U) << context << ":\n" << r.err;
    EXPECT_EQ(lines[0].rfind(std::string(program.name) + ": ", 0), 0U) << lines[0];
    EXPECT_NE(lines[0].find(mistake.problem), std::string::npos) << context << ": " << lines[0];
    const std::string hint = "(see '" + std::string(program.name) + " --help')";
    EXPECT_TRUE(lines[0].ends_with(hint)) << lines[0];
}

// Values are tried both as a separate word and joined with '='. The row ".mkv" shows that an
// extension with no name before it is refused, and "show.mkv.tmp" that only the last extension
// counts. In the last row the unknown option wins over the --help after it, so no usage text may
// appear.
TEST(CommandLine, MendrixSimMistakes) {
    const Mistake mistakes[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"stray"}, "unexpected argument 'stray'"},
        {{"--until"}, "--until needs a number of seconds"},
        {{"--until", "soon"}, "--until takes a number of seconds, not 'soon'"},
        {{"--until=-1"}, "--until takes a number of seconds, not '-1'"},
        {{"--start", "25:00:00"}, "--start takes HH:MM:SS.hh, not '25:00:00'"},
        {{"--keys", "1:nokey"}, "nokey"},
        {{"--shot", "3:board.jpg"}, "must end in .png, not 'board.jpg'"},
        {{"--shot", "3:board"}, "must end in .png, not 'board'"},
        {{"--shot", "board.png"}, "--shot takes T:FILE.png"},
        {{"--video", "show.avi"},
         "--video writes .mp4, .webm or .mkv files, so its file name must end in one of them, not "
         "'show.avi'"},
        {{"--video", "show"}, "must end in one of them, not 'show'"},
        {{"--video", ".mkv"}, "must end in one of them, not '.mkv'"},
        {{"--video", "show.mkv.tmp"}, "must end in one of them, not 'show.mkv.tmp'"},
        {{"--video"}, "--video needs a file name"},
        {{"--redirected=yes"}, "--redirected takes no value"},
        {{"--volume"}, "--volume needs a percentage from 0 to 100"},
        {{"--volume", "101"}, "--volume takes a percentage from 0 to 100, not '101'"},
        {{"--volume=-1"}, "--volume takes a percentage from 0 to 100, not '-1'"},
        {{"--volume", "50%"}, "--volume takes a percentage from 0 to 100, not '50%'"},
        {{"env", "MENDRIX_VOLUME=loud"}, "MENDRIX_VOLUME takes a percentage from 0 to 100, not 'loud'"},
        {{"--bogus", "--help"}, "unknown option '--bogus'"},
    };
    for (const Mistake& mistake : mistakes) {
        expectOneLineAndStatus2(kSim, mistake);
    }
}

// The first row has no arguments at all, so the program is started with its path alone. run()
// writes no a.bsv or a.png, so these rows expect the complaint about the command line, not one
// about a file that cannot be opened. Entry 16 is the first number past the range 0 to 15.
TEST(CommandLine, MendrixPictureMistakes) {
    const Mistake mistakes[] = {
        {{}, "no command given"},
        {{"frob"}, "unknown command 'frob'"},
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"info"}, "info needs IN.bsv"},
        {{"info", "a.bsv", "--bogus"}, "unknown option '--bogus'"},
        {{"info", "a.bsv", "--as", "middle"}, "--as takes title or farewell, not 'middle'"},
        {{"from-png", "a.png"}, "from-png needs IN.png and OUT.bsv"},
        {{"from-png", "a.png", "b.bsv", "--fit=middle"}, "--fit takes title or farewell, not 'middle'"},
        {{"from-png", "a.png", "b.bsv", "--fit"}, "--fit needs title or farewell"},
        {{"from-png", "a.png", "b.bsv", "--pin", "16=000000"}, "the entry is not 0 to 15"},
        {{"to-png", "a.bsv"}, "to-png needs IN.bsv and OUT.png"},
        {{"--version=2"}, "--version takes no value"},
    };
    for (const Mistake& mistake : mistakes) {
        expectOneLineAndStatus2(kPicture, mistake);
    }
}

#ifdef MENDRIX_PROGRAM
// An unknown option wins over a later --version, as it does over --help in mendrix-sim. The volume
// must be a whole number, so "0.5" is refused, and a bad value in the environment gets the same
// wording under the variable's name.
TEST(CommandLine, MendrixMistakes) {
    const Mistake mistakes[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"stray"}, "unexpected argument 'stray'"},
        {{"--bogus", "--version"}, "unknown option '--bogus'"},
        {{"--help=all"}, "--help takes no value"},
        {{"--volume", "0.5"}, "--volume takes a percentage from 0 to 100, not '0.5'"},
        {{"--volume"}, "--volume needs a percentage from 0 to 100"},
        {{"env", "MENDRIX_VOLUME=200"}, "MENDRIX_VOLUME takes a percentage from 0 to 100, not '200'"},
    };
    for (const Mistake& mistake : mistakes) {
        expectOneLineAndStatus2(kMendrix, mistake);
    }
}
#endif

}  // namespace
}  // namespace mendrix
