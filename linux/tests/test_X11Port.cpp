// The X11 port of the capture core against a stand-in browser under Xvfb: the finder, the
// focus, the title, the keys, the clipboard's owner, the marks of a copy and the work of the
// browser's helper processes, each through the port's own calls, in seconds and without a
// real browser. The stand-in is sc_xprobe's "browser" mode run as a file named "chromium".
//
//   test_x11_port --probe PATH [--wm] [gtest options]
//   --wm runs openbox on the display (the port then asks the window manager for the focus).
#include "FakePortal.h"
#include "Shell.h"

#include "capture/CopyMarks.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

// Xlib last: its None, Bool and Status macros break the headers above.
#include "X11Connection.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using capture::CopyOrigin;
using capture::Shortcut;

std::string gProbe;
bool gWindowManager = false;

// A child process in a group of its own, ended with its group; optionally with its standard
// input and output on pipes, for a line-by-line conversation.
class Child {
public:
    Child(std::vector<std::string> argv, bool talk, int keepFd = -1) {
        int in[2] = {-1, -1}, out[2] = {-1, -1};
        if (talk && (pipe(in) != 0 || pipe(out) != 0))
            throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            if (talk) {
                dup2(in[0], 0);
                dup2(out[1], 1);
            } else if (int null = open("/dev/null", O_WRONLY); null >= 0) {
                dup2(null, 1);
                dup2(null, 2); // Xvfb's and openbox's chatter
            }
            for (int fd = 3; fd < 256; ++fd)
                if (fd != keepFd)
                    close(fd);
            std::vector<char*> args;
            for (auto& a : argv)
                args.push_back(a.data());
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        setpgid(pid_, pid_);
        if (talk) {
            close(in[0]);
            close(out[1]);
            to_ = in[1];
            from_ = out[0];
        }
    }
    ~Child() {
        if (to_ >= 0)
            close(to_);
        kill(-pid_, SIGTERM);
        for (int i = 0; i < 100 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(20ms);
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        if (from_ >= 0)
            close(from_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }

    // One line out, one line back (without its line break); empty after 30 s of silence.
    std::string Ask(const std::string& line) {
        std::string out = line + "\n";
        if (write(to_, out.data(), out.size()) != static_cast<ssize_t>(out.size()))
            return {};
        return ReadLine();
    }
    std::string ReadLine() {
        std::string line;
        for (;;) {
            if (auto end = buffer_.find('\n'); end != std::string::npos) {
                line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            pollfd fd{from_, POLLIN, 0};
            if (poll(&fd, 1, 30000) <= 0)
                return {};
            char chunk[4096];
            ssize_t n = read(from_, chunk, sizeof chunk);
            if (n <= 0)
                return {};
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

private:
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
    std::string buffer_;
};

template <typename F> bool Eventually(F condition, std::chrono::milliseconds limit = 10s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The display, the stand-in browser, a window of another program, and the shell.
class Scene {
public:
    Scene() {
        dir_ = std::filesystem::temp_directory_path() / ("sc-x11-port-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        StartXvfb();
        if (gWindowManager) {
            wm_ = std::make_unique<Child>(
                std::vector<std::string>{"/usr/bin/openbox", "--sm-disable"}, false);
            Child wait({gProbe, "wait-wm", "15"}, false);
            int status = 0;
            waitpid(wait.pid(), &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                throw std::runtime_error("openbox did not start");
        }
        x = std::make_unique<sclinux::X11Connection>();
        if (gWindowManager && !WindowManagerManages())
            throw std::runtime_error("openbox manages no window");
        // The finder takes a window for the browser's by the name of its process's executable.
        const auto stand_in = dir_ / "chromium";
        std::filesystem::copy_file(gProbe, stand_in,
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(stand_in, std::filesystem::perms::owner_all);
        browser =
            std::make_unique<Child>(std::vector<std::string>{stand_in.string(), "browser"}, true);
        const std::string window = browser->Ask("window");
        if (window.rfind("window ", 0) != 0)
            throw std::runtime_error("the stand-in browser did not start");
        browserWindow = std::stoul(window.substr(7));
        sentinelFile_ = (dir_ / "sentinel.count").string();
        sentinel = std::make_unique<Child>(
            std::vector<std::string>{gProbe, "sentinel", sentinelFile_}, false);
        if (!Eventually([&] { return SentinelKeys() == 0; }))
            throw std::runtime_error("the sentinel did not start");
        Eventually([&] { return SentinelWindow() != 0; });
        // A session bus of the test's own, where a stand-in portal may offer shortcuts.
        bus = std::make_unique<sctest::PrivateBus>();
        setenv("DBUS_SESSION_BUS_ADDRESS", bus->address().c_str(), 1);
        int argc = 1;
        static char name[] = "test_x11_port";
        static char* argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "xcb");
        app_ = std::make_unique<QGuiApplication>(argc, argv);
        shell = std::make_unique<sclinux::Shell>(sclinux::Options{});
        // A window manager takes a moment to manage a new window (until then it is no client).
        if (!Eventually([&] { return shell->FindBrowser(); })) {
            auto listed = x->Cardinals(x->root(), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
            bool inList =
                listed && std::find(listed->begin(), listed->end(), browserWindow) != listed->end();
            Teardown();
            throw std::runtime_error(std::string("the stand-in browser's window was never "
                                                 "found; in the window manager's list: ") +
                                     (inList ? "yes" : "no"));
        }
    }
    ~Scene() { Teardown(); }

    void Teardown() {
        shell.reset();
        app_.reset();
        bus.reset();
        x.reset();
        sentinel.reset();
        browser.reset();
        wm_.reset();
        xvfb_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    long SentinelKeys() {
        std::ifstream in(sentinelFile_);
        long count = -1;
        in >> count;
        return count;
    }

    Window SentinelWindow() {
        std::vector<unsigned long> clients;
        if (gWindowManager) {
            clients = x->Cardinals(x->root(), "_NET_CLIENT_LIST", XA_WINDOW)
                          .value_or(std::vector<unsigned long>{});
        } else {
            Window rootReturn = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            XQueryTree(x->display(), x->root(), &rootReturn, &parent, &children, &count);
            clients.assign(children, children + count);
            if (children)
                XFree(children);
        }
        for (unsigned long w : clients)
            if (x->Utf8Title(w) == std::string("sentinel"))
                return w;
        return 0;
    }

    // openbox names itself on the root before it takes the windows that are mapped; one mapped
    // in between stays unmanaged (7 of 10 at once, none 0.5 s later): wait until a window of
    // ours is managed.
    bool WindowManagerManages() {
        Display* d = x->display();
        return Eventually([&] {
            Window w = XCreateSimpleWindow(d, x->root(), 0, 0, 10, 10, 0, 0, 0);
            XMapWindow(d, w);
            XSync(d, False);
            bool managed = Eventually(
                [&] {
                    auto clients = x->Cardinals(x->root(), "_NET_CLIENT_LIST", XA_WINDOW);
                    return clients &&
                           std::find(clients->begin(), clients->end(), w) != clients->end();
                },
                300ms);
            XDestroyWindow(d, w);
            XSync(d, False);
            return managed;
        });
    }

    // Puts another program's window in front, as a user's click would.
    void FocusSentinel() {
        Window w = SentinelWindow();
        Display* d = x->display();
        if (gWindowManager) {
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = w;
            e.xclient.message_type = x->atom("_NET_ACTIVE_WINDOW");
            e.xclient.format = 32;
            e.xclient.data.l[0] = 2;
            XSendEvent(d, x->root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        } else {
            XRaiseWindow(d, w);
            XSetInputFocus(d, w, RevertToParent, CurrentTime);
        }
        XSync(d, False);
    }

    std::unique_ptr<Child> browser;
    unsigned long browserWindow = 0;
    std::unique_ptr<Child> sentinel;
    std::unique_ptr<sclinux::X11Connection> x;
    std::unique_ptr<sclinux::Shell> shell;
    std::unique_ptr<sctest::PrivateBus> bus;

private:
    void StartXvfb() {
        int fds[2];
        if (pipe(fds) != 0)
            throw std::runtime_error("pipe");
        xvfb_ = std::make_unique<Child>(
            std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]),
                                     "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
            false, fds[1]);
        close(fds[1]);
        std::string number;
        char c = 0;
        pollfd fd{fds[0], POLLIN, 0};
        while (poll(&fd, 1, 15000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty())
            throw std::runtime_error("Xvfb did not start");
        setenv("DISPLAY", (":" + number).c_str(), 1);
    }

    std::filesystem::path dir_;
    std::string sentinelFile_;
    std::unique_ptr<Child> xvfb_, wm_;
    std::unique_ptr<QGuiApplication> app_;
};

Scene* gScene = nullptr;

class X11Port : public ::testing::Test {
protected:
    Scene& scene = *gScene;
    capture::Port& port = *gScene->shell;
    Child& browser = *gScene->browser;

    void BringForward() {
        port.BringBrowserForward();
        ASSERT_TRUE(Eventually([&] { return port.BrowserInFront(); }))
            << "the stand-in browser never came in front";
    }
    capture::BrowserWork WorkWhen(const std::function<bool(const capture::BrowserWork&)>& ok) {
        capture::BrowserWork work;
        Eventually([&] { return ok(work = port.SampleBrowserWork()); });
        return work;
    }
};

TEST_F(X11Port, FindsTheBrowserAndTellsWhetherItIsInFront) {
    ASSERT_TRUE(port.FindBrowser());
    EXPECT_TRUE(port.TitlesViewSource()) << "named chromium";
    scene.FocusSentinel();
    EXPECT_TRUE(Eventually([&] { return !port.BrowserInFront(); }));
    BringForward();
    ASSERT_EQ(browser.Ask("focus-inner"), "ok");
    EXPECT_TRUE(port.BrowserInFront()) << "the focus on a window inside the browser's";
    scene.FocusSentinel();
    EXPECT_TRUE(Eventually([&] { return !port.BrowserInFront(); }))
        << "another program's window in front is not the browser's";
}

TEST_F(X11Port, ReadsTheTitleAsTheBrowserSetsIt) {
    ASSERT_TRUE(port.FindBrowser());
    for (const char* title : {"view-source:127.0.0.1:8000/a.html - Chromium",
                              "http://127.0.0.1/Grüße — Mozilla Firefox", ""}) {
        ASSERT_EQ(browser.Ask(std::string("title ") + title), "ok");
        EXPECT_EQ(port.BrowserTitle(), QString::fromUtf8(title).toStdU16String()) << title;
    }
}

TEST_F(X11Port, PlaysTheShortcutsToTheBrowserOnly) {
    ASSERT_TRUE(port.FindBrowser());
    const std::string before = browser.Ask("keys");
    BringForward();
    for (Shortcut s :
         {Shortcut::ViewSource, Shortcut::SelectAll, Shortcut::Copy, Shortcut::CloseTab})
        port.Play(s);
    const std::string expected = before + " ctrl+u ctrl+a ctrl+c ctrl+F4";
    std::string keys;
    EXPECT_TRUE(Eventually([&] { return (keys = browser.Ask("keys")) == expected; }))
        << keys << "\nexpected: " << expected;
    EXPECT_EQ(scene.SentinelKeys(), 0) << "a key reached another program's window";
}

// On a Wayland desktop whose compositor lacks the protocols (KDE Plasma), SourceCapture runs
// on X11 under XWayland, where an X grab sees the keys only while an X window has the focus:
// the hotkey goes through the desktop's shortcut portal, and the capture starts once the
// portal says the keys were let go (through XTest they would join the user's Ctrl and Alt).
TEST_F(X11Port, UnderXWaylandTheHotkeyIsThePortalsAndTheCaptureWaitsForItsRelease) {
    // The portal's answers come through the event loop.
    auto pumped = [](const std::function<bool()>& condition,
                     std::chrono::milliseconds limit = 10s) {
        return Eventually(
            [&] {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                return condition();
            },
            limit);
    };
    setenv("WAYLAND_DISPLAY", "sc-xwayland-desktop", 1);
    QDBusConnection portalBus = scene.bus->Connect(QStringLiteral("portal"));
    {
        sctest::PortalOnThread fake(portalBus);
        sclinux::Options options;
        options.hotkey = *sclinux::ParseHotkey("Ctrl+Alt+U").hotkey;
        sclinux::Shell shell(options);
        std::optional<std::pair<QString, bool>> told;
        shell.OnDesktopHotkey([&](const QString& message, bool bound) { told = {message, bound}; });
        EXPECT_EQ(shell.GrabHotkey(), "");
        EXPECT_TRUE(shell.HotkeyIsDesktops()) << "the hotkey was grabbed on the X server";
        ASSERT_TRUE(pumped([&] { return told.has_value(); })) << "the portal never answered";
        EXPECT_TRUE(told->second) << told->first.toStdString();
        ASSERT_EQ(fake.portal->boundShortcuts.size(), 1);
        EXPECT_EQ(fake.portal->boundShortcuts[0].options.value("preferred_trigger").toString(),
                  "CTRL+ALT+u");

        const std::string before = browser.Ask("keys");
        fake.portal->Press();
        pumped([] { return false; }, 300ms);
        EXPECT_FALSE(shell.Running()) << "the capture began with the hotkey's keys down";
        EXPECT_EQ(browser.Ask("keys"), before);
        fake.portal->Release();
        EXPECT_TRUE(pumped([&] { return shell.Running(); })) << "the release started nothing";
        std::string keys;
        EXPECT_TRUE(pumped([&] { return (keys = browser.Ask("keys")) != before; }))
            << "no key of the capture reached the browser: " << keys;
        shell.Cancel();
        EXPECT_TRUE(pumped([&] { return !shell.Running(); }, 30s));
        portalBus.unregisterService(sclinux::GlobalShortcuts::kService);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
    unsetenv("WAYLAND_DISPLAY");
}

TEST_F(X11Port, CountsOnlyTheBrowsersOwnCopies) {
    ASSERT_TRUE(port.FindBrowser());
    ASSERT_EQ(browser.Ask("copy chromium-source <p>x</p>"), "ok");
    EXPECT_TRUE(port.CopyIsBrowsers());
    capture::ClipboardRead read = port.ReadClipboard();
    EXPECT_EQ(read.kind, capture::ClipboardRead::Text);
    EXPECT_EQ(read.text, u"<p>x</p>");

    // Another program copies: its copy is not the browser's, whatever it holds.
    Child other({gProbe, "copy", "<p>x</p>", "30"}, true);
    ASSERT_EQ(other.ReadLine(), "copied");
    EXPECT_FALSE(port.CopyIsBrowsers());
    EXPECT_EQ(port.ReadClipboard().text, u"<p>x</p>");

    port.ClearClipboard();
    EXPECT_FALSE(port.CopyIsBrowsers());
    EXPECT_EQ(port.ReadClipboard().kind, capture::ClipboardRead::NoText);
}

TEST_F(X11Port, TellsASourceTabsCopyFromAPagesByItsFlavours) {
    ASSERT_TRUE(port.FindBrowser());
    struct Case {
        const char* kind;
        CopyOrigin origin;
    } cases[] = {
        {"chromium-source", CopyOrigin::SourceTab},
        {"chromium-page", CopyOrigin::PageTab},
        // A text/plain page: the same "<pre>" HTML from both tabs; only the context tells.
        {"firefox-source", CopyOrigin::SourceTab},
        {"firefox-page", CopyOrigin::PageTab},
        {"plain", CopyOrigin::Unmarked},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(browser.Ask(std::string("copy ") + c.kind + " just some text"), "ok");
        capture::CopyMarks marks = port.MarksOfCopy();
        EXPECT_EQ(capture::OriginOf(marks), c.origin) << c.kind << ": " << marks.html;
    }
    // An owner that does not answer for its HTML in time: the marks are unknown, never a
    // page's (that would end a capture on its source tab's copy), and the next copy's are read.
    ASSERT_EQ(browser.Ask("copy chromium-source-mute just some text"), "ok");
    EXPECT_EQ(capture::OriginOf(port.MarksOfCopy()), CopyOrigin::Unmarked);
    ASSERT_EQ(browser.Ask("copy chromium-source just some text"), "ok");
    EXPECT_EQ(capture::OriginOf(port.MarksOfCopy()), CopyOrigin::SourceTab);
    // Another program's plain copy carries no marks.
    Child other({gProbe, "copy", "<table><td class=\"line-content\">", "30"}, true);
    ASSERT_EQ(other.ReadLine(), "copied");
    EXPECT_EQ(capture::OriginOf(port.MarksOfCopy()), CopyOrigin::Unmarked);
}

TEST_F(X11Port, ReadsTheStartOfALargeCopysHtmlAndLetsTheTransferEnd) {
    ASSERT_TRUE(port.FindBrowser());
    // 3 MB of HTML come in 48 chunks; the marks keep only the start.
    ASSERT_EQ(browser.Ask("copy-big 3000000"), "ok");
    capture::CopyMarks marks = port.MarksOfCopy();
    EXPECT_EQ(capture::OriginOf(marks), CopyOrigin::SourceTab);
    EXPECT_LE(marks.html.size(), capture::kMarksHtmlLimit);
    EXPECT_GT(marks.html.size(), capture::kMarksHtmlLimit / 2);
    const std::string transfers = browser.Ask("transfers");
    std::size_t started = 0, finished = 0;
    ASSERT_EQ(std::sscanf(transfers.c_str(), "transfers %zu %zu", &started, &finished), 2);
    EXPECT_GE(started, 1u);
    EXPECT_EQ(finished, started) << "a transfer left in the middle blocks a browser's clipboard";
    // The owner answers the next read at once (a transfer left half-done would hold it up).
    EXPECT_EQ(capture::OriginOf(port.MarksOfCopy()), CopyOrigin::SourceTab);
}

TEST_F(X11Port, MeasuresTheWorkOfTheBrowsersHelperProcesses) {
    ASSERT_TRUE(port.FindBrowser());
    port.MarkBrowserWork();
    capture::BrowserWork work = port.SampleBrowserWork();
    ASSERT_TRUE(work.known);
    EXPECT_EQ(work.fresh, 0);
    EXPECT_LT(work.cpu, 100);

    // The helper that ran before the mark works: its share since the mark counts.
    ASSERT_EQ(browser.Ask("helper-burn 400"), "ok");
    work = WorkWhen([](auto& w) { return w.cpu >= 350; });
    EXPECT_GE(work.cpu, 350);
    EXPECT_EQ(work.fresh, 0);

    // The window's own process works: not counted.
    const capture::Millis before = work.cpu;
    ASSERT_EQ(browser.Ask("self-burn 600"), "ok");
    work = port.SampleBrowserWork();
    EXPECT_LT(work.cpu - before, 300);

    // A new helper, and one that it starts, the second working: both fresh, counted from 0.
    ASSERT_EQ(browser.Ask("spawn 400"), "ok");
    const capture::Millis beforeSpawn = work.cpu;
    work = WorkWhen([&](auto& w) { return w.fresh == 2 && w.cpu - beforeSpawn >= 350; });
    EXPECT_EQ(work.fresh, 2);
    EXPECT_GE(work.cpu - beforeSpawn, 350);

    // They end: no longer fresh, and what they used stays counted.
    const capture::Millis withSpawned = work.cpu;
    ASSERT_EQ(browser.Ask("end-spawned"), "ok");
    work = WorkWhen([](auto& w) { return w.fresh == 0; });
    EXPECT_EQ(work.fresh, 0);
    EXPECT_GE(work.cpu, withSpawned);
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--probe") == 0 && i + 1 < argc)
            gProbe = argv[++i];
        else if (std::strcmp(argv[i], "--wm") == 0)
            gWindowManager = true;
    if (gProbe.empty()) {
        std::fprintf(stderr, "usage: test_x11_port --probe PATH [--wm]\n");
        return 64;
    }
    gProbe = std::filesystem::absolute(gProbe).string();
    std::signal(SIGPIPE, SIG_IGN);
    try {
        Scene scene;
        gScene = &scene;
        int status = RUN_ALL_TESTS();
        gScene = nullptr;
        return status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "test_x11_port: %s\n", e.what());
        return 1;
    }
}
