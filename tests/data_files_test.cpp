// Finding and opening data files: search order, letter case, and the ways a file can
// fail to be a readable picture.
#include "hosts/common/data_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mendrix {
namespace {

namespace fs = std::filesystem;

// Each test gets a folder tree of its own under the system's temporary directory, with two data
// folders that files() searches in the order first, second. SetUp builds it before the test body
// and TearDown removes it, whatever the test left in it.
class DataFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running side by side apart, and the test's name keeps
        // the tests of one process apart.
        root_ = fs::temp_directory_path() / ("mendrix-files-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(root_ / "first");
        fs::create_directories(root_ / "second");
    }
    void TearDown() override { fs::remove_all(root_); }

    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before the test opens it. Writing to a name that exists replaces its contents.
    void write(const fs::path& path, const std::string& content) {
        std::ofstream(path, std::ios::binary) << content;
    }
    // Makes a single read of at most 64 bytes and cuts the string to the count returned: a file
    // holding "second" gives 6 characters. Longer contents would come back cut short, so the tests
    // keep their texts below that.
    static std::string readAll(HostFile& file) {
        std::string text(64, '\0');
        const FileRead r = file.read({reinterpret_cast<std::uint8_t*>(text.data()), text.size()});
        EXPECT_EQ(r.error, FileError::None);
        text.resize(r.count);
        return text;
    }
    DataFiles files() const { return DataFiles({root_ / "first", root_ / "second"}); }

    fs::path root_;
};

TEST_F(DataFilesTest, TheFirstDirectoryWinsAndLaterOnesAreFallbacks) {
    write(root_ / "second" / "a.bsv", "second");
    FileOpen opened = files().open("a.bsv");
    ASSERT_EQ(opened.error, FileError::None);
    EXPECT_EQ(readAll(*opened.file), "second");

    write(root_ / "first" / "a.bsv", "first");
    opened = files().open("a.bsv");
    ASSERT_EQ(opened.error, FileError::None);
    EXPECT_EQ(readAll(*opened.file), "first");
}

TEST_F(DataFilesTest, LetterCaseDoesNotMatterAndTheChoiceIsStable) {
    // Neither name is spelt as the one asked for, so both match only with letter case aside. This
    // needs a file system that tells case apart; otherwise the second write would replace the
    // first file.
    write(root_ / "first" / "mendrix.BSV", "lower");
    write(root_ / "first" / "MENDRIX.bsv", "upper");  // 'M' < 'm': first in byte order
    for (int run = 0; run < 3; ++run) {
        FileOpen opened = files().open("Mendrix.bsv");
        ASSERT_EQ(opened.error, FileError::None);
        EXPECT_EQ(readAll(*opened.file), "upper");
    }
    // In byte order this name comes after MENDRIX.bsv ('E' before 'e'), so getting it shows that
    // an exact spelling beats the byte order.
    write(root_ / "first" / "Mendrix.bsv", "exact");
    FileOpen opened = files().open("Mendrix.bsv");
    ASSERT_EQ(opened.error, FileError::None);
    EXPECT_EQ(readAll(*opened.file), "exact");
}

TEST_F(DataFilesTest, FailuresAreNamed) {
    fs::create_directories(root_ / "first" / "dir.bsv");
    // The target is never created: the folder lists link.bsv, but it leads nowhere and counts as
    // not found, not as refused.
    fs::create_symlink(root_ / "first" / "gone.bsv", root_ / "first" / "link.bsv");
    ::mkfifo((root_ / "first" / "pipe.bsv").c_str(), 0600);
    // A missing last part of the name gives NotFound and a missing folder within the name
    // PathNotFound; a directory or a pipe is there but gives AccessRefused.
    struct Case {
        const char* name;
        FileError error;
    } cases[] = {
        {"missing.bsv", FileError::NotFound},   {"nosuchdir/x.bsv", FileError::PathNotFound},
        {"dir.bsv", FileError::AccessRefused},  {"link.bsv", FileError::NotFound},
        {"pipe.bsv", FileError::AccessRefused},  // refused at once, never waited on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FileOpen opened = files().open(c.name);
        EXPECT_EQ(opened.error, c.error);
        EXPECT_EQ(opened.file, nullptr);
    }
}

TEST_F(DataFilesTest, AnUnreadableFileIsRefused) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    write(root_ / "first" / "locked.bsv", "x");
    fs::permissions(root_ / "first" / "locked.bsv", fs::perms::none);
    EXPECT_EQ(files().open("locked.bsv").error, FileError::AccessRefused);
}

TEST_F(DataFilesTest, AFileReplacedWhileOpenIsReadAsItWasOpened) {
    write(root_ / "first" / "a.bsv", "old contents");
    FileOpen opened = files().open("a.bsv");
    ASSERT_EQ(opened.error, FileError::None);
    // The new contents go in under another name and are then renamed over the old file. Writing to
    // a.bsv itself would truncate the very file that is open; the rename only moves the name, and
    // the open file keeps its old bytes.
    write(root_ / "first" / "new.bsv", "new");
    fs::rename(root_ / "first" / "new.bsv", root_ / "first" / "a.bsv");
    EXPECT_EQ(readAll(*opened.file), "old contents");
}

TEST_F(DataFilesTest, ReadingPastTheEndGivesFewerBytes) {
    write(root_ / "first" / "short.bsv", "abc");
    FileOpen opened = files().open("short.bsv");
    ASSERT_EQ(opened.error, FileError::None);
    std::uint8_t buffer[8] = {};
    const FileRead r = opened.file->read(buffer);
    EXPECT_EQ(r.error, FileError::None);
    EXPECT_EQ(r.count, 3u);
    // The first read took all 3 bytes, so this one begins at the end and gives a count of 0.
    EXPECT_EQ(opened.file->read(buffer).count, 0u);
}

TEST_F(DataFilesTest, AFileInNoFolderIsToldWithEveryFolderLookedIn) {
    // The third folder is the first one spelt another way; the expected text names it once, in the
    // first spelling.
    const DataFiles twice({root_ / "first", root_ / "second", root_ / "first" / ".." / "first"});
    const FileOpen opened = twice.open("gone.bsv");
    ASSERT_EQ(opened.error, FileError::NotFound);
    // Each folder once, in the order of the search.
    EXPECT_EQ(twice.notFoundHint("gone.bsv", opened.error),
              "the file gone.bsv is in none of these folders (letter case aside): " +
                  (root_ / "first").string() + ", " + (root_ / "second").string());

    // The folder "." must be told as the full path of the current directory, with a remark that
    // says so. PathNotFound gets a hint just as NotFound does.
    const DataFiles here({".", root_ / "second"});
    const auto hint = here.notFoundHint("gone.bsv", FileError::PathNotFound);
    ASSERT_TRUE(hint);
    EXPECT_NE(
        hint->find(fs::current_path().string() + " (the current directory), " + (root_ / "second").string()),
        std::string::npos)
        << *hint;

    // Any other outcome explains itself.
    for (const FileError error :
         {FileError::None, FileError::AccessRefused, FileError::Locked, FileError::ReadFailed}) {
        EXPECT_EQ(files().notFoundHint("gone.bsv", error), std::nullopt);
    }
}

// What every host does on opening a data file: a file in none of the folders is told in
// one line with the program's name, and kept; any other outcome is told by nothing here.
TEST_F(DataFilesTest, TheLookupTellsAFileNotFoundOnceAndKeepsIt) {
    write(root_ / "second" / "here.bsv", "here");
    fs::create_directories(root_ / "first" / "dir.bsv");
    ::mkfifo((root_ / "second" / "pipe.bsv").c_str(), 0600);
    const std::string folders = (root_ / "first").string() + ", " + (root_ / "second").string();
    // An absolute name directly under root_, outside both folders. The line told for it names the
    // file alone, with no folders.
    const std::string absent = (root_ / "absent.bsv").string();
    struct Case {
        std::string name;
        FileError error;
        std::optional<std::string> told;  // and kept as the file missing
    } const cases[] = {
        {"here.bsv", FileError::None, std::nullopt},
        {"HERE.BSV", FileError::None, std::nullopt},
        {"gone.bsv", FileError::NotFound,
         "prog: the file gone.bsv is in none of these folders (letter case aside): " + folders},
        {"nosuchdir/x.bsv", FileError::PathNotFound,
         "prog: the file nosuchdir/x.bsv is in none of these folders (letter case aside): " + folders},
        {absent, FileError::NotFound, "prog: the file " + absent + " is not there"},
        {"dir.bsv", FileError::AccessRefused, std::nullopt},
        {"pipe.bsv", FileError::AccessRefused, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh lookup for each case, since a missing file stays kept through later opens and
        // would show up in the next case.
        DataFileLookup lookup("prog", files());
        std::vector<std::string> told;
        const FileOpen opened =
            lookup.open(c.name, [&told](std::string_view line) { told.emplace_back(line); });
        EXPECT_EQ(opened.error, c.error);
        EXPECT_EQ(opened.file != nullptr, c.error == FileError::None);
        // Compares the whole list, so a line told twice fails as surely as one not told.
        EXPECT_EQ(told, c.told ? std::vector{*c.told} : std::vector<std::string>{});
        ASSERT_EQ(lookup.lastMissing().has_value(), c.told.has_value());
        if (c.told) {
            EXPECT_EQ(lookup.lastMissing()->name, c.name);
            // The folders are kept in search order even for the absolute name, whose line does not
            // mention them.
            EXPECT_EQ(lookup.lastMissing()->folders,
                      (std::vector{(root_ / "first").string(), (root_ / "second").string()}));
        }
    }

    // A host with its own words for a file not found (the web page: what the site said)
    // is asked for them only then.
    std::vector<std::string> asked;
    DataFileLookup site("prog", files(), [&asked](std::string_view name) {
        asked.emplace_back(name);
        return "the file " + std::string(name) + " is not on the site";
    });
    std::vector<std::string> told;
    const auto tell = [&told](std::string_view line) { told.emplace_back(line); };
    // Found, refused, missing, found: of these four opens only the third may ask for the site's
    // words, and the lookup itself puts "prog: " before them.
    EXPECT_EQ(site.open("here.bsv", tell).error, FileError::None);
    EXPECT_EQ(site.open("dir.bsv", tell).error, FileError::AccessRefused);
    EXPECT_EQ(site.open("gone.bsv", tell).error, FileError::NotFound);
    EXPECT_EQ(site.open("here.bsv", tell).error, FileError::None);
    EXPECT_EQ(asked, std::vector<std::string>{"gone.bsv"});
    EXPECT_EQ(told, std::vector<std::string>{"prog: the file gone.bsv is not on the site"});
    ASSERT_TRUE(site.lastMissing());
    EXPECT_EQ(site.lastMissing()->name, "gone.bsv");  // kept when a later file is found
}

// A file that is there is kept with where it was found, for a fatal error that concerns it.
TEST_F(DataFilesTest, AFileFoundIsKeptWithItsPathAndFolderForAFatalErrorAboutIt) {
    // Stored in the second folder in capitals, so the path found differs in spelling from the name
    // asked for.
    write(root_ / "second" / "MENDRIX.BSV", "short");
    DataFileLookup lookup("prog", files());
    const auto tell = [](std::string_view line) { ADD_FAILURE() << "told: " << line; };
    ASSERT_EQ(lookup.open("Mendrix.bsv", tell).error, FileError::None);
    const std::optional<DamagedFile> damaged = lookup.damaged({"Mendrix.bsv", "it is cut short"});
    ASSERT_TRUE(damaged);
    EXPECT_EQ(damaged->file.path, (root_ / "second" / "MENDRIX.BSV").string());
    EXPECT_EQ(damaged->file.folder, (root_ / "second").string());
    // The line gives the name as it was asked for, but the command in it has the path on disk,
    // whose capitals are needed to reach the file there.
    EXPECT_EQ(damagedFileLine(*damaged), "the file Mendrix.bsv found in " + (root_ / "second").string() +
                                             " cannot be shown: it is cut short; 'mendrix-picture info " +
                                             (root_ / "second" / "MENDRIX.BSV").string() +
                                             "' tells what is amiss with it");
    EXPECT_FALSE(lookup.damaged({"quackbye.bsv", "it is cut short"}));  // not the file found
    EXPECT_FALSE(lookup.damaged({"Mendrix.bsv", ""}));                  // nothing said against it
    EXPECT_FALSE(lookup.damaged({}));                                   // an error about no file
}

}  // namespace
}  // namespace mendrix
