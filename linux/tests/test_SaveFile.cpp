#include "SaveFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sclinux;

namespace {

// A folder of its own for each test, removed with what is in it.
class Folder {
public:
    Folder() {
        char name[] = "/tmp/sc-save-XXXXXX";
        path_ = mkdtemp(name);
    }
    ~Folder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    std::set<std::string> Names() const {
        std::set<std::string> names;
        if (DIR* dir = opendir(path_.c_str())) {
            while (dirent* e = readdir(dir))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    names.insert(e->d_name);
            closedir(dir);
        }
        return names;
    }

private:
    std::string path_;
};

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Files may grow to `bytes` at most while it lives: a write beyond fails with EFBIG, as one
// on a full disk fails with ENOSPC, and that holds for root too.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old_); }

private:
    rlimit old_{};
};

using namespace std::string_literals;
const std::string kSource = "<!DOCTYPE html>\n<title>Grüße 東京 😀</title>\r\n<p>a\0b</p>\n"s;

} // namespace

TEST(PageAddressFromTitle, SourceTabTitles) {
    struct Case {
        const char* title;
        const char* address;
    } cases[] = {
        {"view-source:http://127.0.0.1:8000/p10k.html", "http://127.0.0.1:8000/p10k.html"},
        // Chromium leaves out only the scheme http: it is put back.
        {"view-source:127.0.0.1:8000/a.html - Chromium", "http://127.0.0.1:8000/a.html"},
        {"view-source:https://example.com/x", "https://example.com/x"},
        {"view-source:file:///tmp/a.html", "file:///tmp/a.html"},
        {"http://127.0.0.1:8000/notes.txt — Mozilla Firefox", "http://127.0.0.1:8000/notes.txt"},
        {"Ten KB Grüße — Mozilla Firefox", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PageAddressFromTitle(c.title), c.address) << c.title;
}

TEST(SaveNameFor, NamesStayInTheFolder) {
    std::tm when{};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 31;
    when.tm_hour = 19;
    when.tm_min = 5;
    when.tm_sec = 9;
    struct Case {
        std::string address;
        bool timed, flagged;
        std::string name;
    } cases[] = {
        {"http://127.0.0.1:8000/p10k.html", false, false, "127.0.0.1_8000_p10k.html"},
        {"https://example.com/", true, false, "example.com-20261231-190509.html"},
        {"view-source:http://x.org/y?q=1#part", false, true, "x.org_y_q_1-may-be-incomplete.html"},
        {"http://x.org/a/../../etc/passwd", false, false, "x.org_a_.._.._etc_passwd.html"},
        {"http://x.org/..", false, false, "x.org.html"},
        {"..", false, false, "page.html"},
        {"", true, true, "page-20261231-190509-may-be-incomplete.html"},
        {"http://x.org/\x01\n\tz\x7f", false, false, "x.org_z.html"},
        {"https://ü.example/straße.HTM", false, false, "example_stra_e.html"},
        {".hidden", false, false, "hidden.html"},
        {std::string(500, 'a'), false, false, std::string(kSaveNameStemLimit, 'a') + ".html"},
    };
    for (const Case& c : cases) {
        const std::string name =
            SaveNameFor(c.address, c.timed ? std::optional(when) : std::nullopt, c.flagged);
        EXPECT_EQ(name, c.name) << c.address;
        EXPECT_EQ(name.find('/'), std::string::npos) << c.address;
    }
}

TEST(SaveNew, WritesExactBytesAndNeverOverwrites) {
    Folder folder;
    const SaveResult first = SaveNew(folder.path(), "page.html", kSource);
    ASSERT_TRUE(first.error.empty()) << first.error;
    EXPECT_EQ(first.path, folder / "page.html");
    EXPECT_EQ(Read(first.path), kSource);
    // The same name again, and once more with a file of another program's in the way.
    const SaveResult second = SaveNew(folder.path(), "page.html", "second");
    Write(folder / "page-3.html", "someone else's");
    const SaveResult third = SaveNew(folder.path(), "page.html", "third");
    EXPECT_EQ(second.path, folder / "page-2.html");
    EXPECT_EQ(third.path, folder / "page-4.html");
    EXPECT_EQ(Read(folder / "page.html"), kSource);
    EXPECT_EQ(Read(folder / "page-2.html"), "second");
    EXPECT_EQ(Read(folder / "page-3.html"), "someone else's");
    EXPECT_EQ(Read(folder / "page-4.html"), "third");
    // Nothing temporary is left; the file is readable as the umask allows, not private.
    EXPECT_EQ(folder.Names(),
              (std::set<std::string>{"page.html", "page-2.html", "page-3.html", "page-4.html"}));
    struct stat st;
    ASSERT_EQ(stat(first.path.c_str(), &st), 0);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(SaveNew, AFailedWriteLeavesNothing) {
    Folder folder;
    Write(folder / "file", "a file, not a folder");
    const SaveResult under = SaveNew(folder / "file", "page.html", kSource);
    EXPECT_FALSE(under.error.empty());
    EXPECT_TRUE(under.path.empty());
    {
        FileSizeLimit limit(8);
        const SaveResult full = SaveNew(folder.path(), "page.html", kSource);
        EXPECT_NE(full.error.find("cannot write"), std::string::npos) << full.error;
    }
    EXPECT_EQ(folder.Names(), std::set<std::string>{"file"});
    EXPECT_EQ(Read(folder / "file"), "a file, not a folder");
}

// The save dialog's code path: the proposed name in the chosen folder, then the write.
TEST(SaveDialog, ProposesAFreeNameAndReplacesOnlyWhenWhole) {
    Folder folder;
    const std::string name = SaveNameFor("http://127.0.0.1:8000/p.html", std::nullopt, true);
    EXPECT_EQ(UnusedPath(folder.path(), name), folder / "127.0.0.1_8000_p-may-be-incomplete.html");
    Write(folder / name, "old");
    Write(folder / NumberedName(name, 2), "old");
    const std::string proposed = UnusedPath(folder.path(), name);
    EXPECT_EQ(proposed, folder / "127.0.0.1_8000_p-may-be-incomplete-3.html");

    EXPECT_EQ(ReplaceFile(proposed, kSource), "");
    EXPECT_EQ(Read(proposed), kSource);
    // The user chose a file that is there: replaced, exactly.
    EXPECT_EQ(ReplaceFile(folder / name, kSource), "");
    EXPECT_EQ(Read(folder / name), kSource);

    // Failures root cannot write past either: a path under a file, a file of /proc, a full
    // disk. The message names the file; what was on disk stays, and nothing is left beside.
    Write(folder / "file", "a file");
    EXPECT_NE(ReplaceFile(folder / "file/x.html", kSource).find(folder / "file/x.html"),
              std::string::npos);
    const std::string proc = Read("/proc/version");
    EXPECT_FALSE(ReplaceFile("/proc/version", kSource).empty());
    EXPECT_EQ(Read("/proc/version"), proc);
    const auto before = folder.Names();
    {
        FileSizeLimit limit(8);
        EXPECT_FALSE(ReplaceFile(folder / name, kSource + kSource).empty());
    }
    EXPECT_EQ(Read(folder / name), kSource);
    EXPECT_EQ(folder.Names(), before);
}

TEST(NumberedName, Numbers) {
    EXPECT_EQ(NumberedName("a.html", 1), "a.html");
    EXPECT_EQ(NumberedName("a.html", 2), "a-2.html");
    EXPECT_EQ(NumberedName("a.b.html", 12), "a.b-12.html");
    EXPECT_EQ(NumberedName("noext", 3), "noext-3");
}
