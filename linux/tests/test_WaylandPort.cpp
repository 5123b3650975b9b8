// The Wayland port of the capture core against a stand-in browser under headless sway: the
// finder (app id, and the process from sway's IPC), the focus, the title, the keys from the
// port's one virtual keyboard, the clipboard through data-control (the new copy waited for,
// chunked copies read whole, the marks, the whole markup) and the work of the browser's helper
// processes, each through the port's own calls, in seconds and without a real browser. The
// stand-in is sc_wlprobe run as a file named "chromium".
//
//   test_wayland_port --probe PATH [gtest options]
//   sway refuses to run as root: run as root, the test runs it as the user "scwayland" (made
//   when missing) with a runtime folder of its own.
#include "FakePortal.h"
#include "Session.h"
#include "Shell.h"
#include "WaylandDesktop.h"

#include "capture/CopyMarks.h"
#include "capture/SourceMarkup.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QString>

#include "Eventually.h"

#include <gtest/gtest.h>

#include <wayland-server.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <poll.h>
#include <pwd.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using capture::ClipboardRead;
using capture::CopyOrigin;
using capture::Shortcut;

std::string gProbe;
constexpr const char* kUser = "scwayland";

// A child process in a group of its own, ended with its group; optionally with its standard
// input and output on pipes, for a line-by-line conversation.
class Child {
public:
    Child(std::vector<std::string> argv, bool talk) {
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
                dup2(null, 2); // sway's chatter
            }
            for (int fd = 3; fd < 256; ++fd)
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

    // One line out, one line back (without its line break); empty after 30 s of silence.
    std::string Ask(const std::string& line) {
        std::string out = line + "\n";
        if (write(to_, out.data(), out.size()) != static_cast<ssize_t>(out.size()))
            return {};
        for (;;) {
            if (auto end = buffer_.find('\n'); end != std::string::npos) {
                std::string answer = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return answer;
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

using sctest::Eventually;

class Scene {
public:
    Scene() {
        namespace fs = std::filesystem;
        dir_ = fs::temp_directory_path() / ("sc-wayland-port-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        runtime_ = dir_ / "runtime";
        fs::create_directories(runtime_);
        fs::permissions(runtime_, fs::perms::owner_all);
        const std::string config = (dir_ / "sway.config").string();
        if (FILE* f = std::fopen(config.c_str(), "w")) {
            std::fputs("xwayland disable\n", f);
            std::fclose(f);
        }
        fs::permissions(config, fs::perms::owner_read | fs::perms::owner_write |
                                    fs::perms::group_read | fs::perms::others_read);
        std::vector<std::string> sway = {"/usr/bin/env",
                                         "-i",
                                         "HOME=" + runtime_.string(),
                                         "XDG_RUNTIME_DIR=" + runtime_.string(),
                                         "WLR_BACKENDS=headless",
                                         "WLR_LIBINPUT_NO_DEVICES=1",
                                         "WLR_RENDERER=pixman",
                                         "/usr/bin/sway",
                                         "-c",
                                         config};
        if (geteuid() == 0) {
            // sway refuses root: it runs as a user of its own, which owns its runtime folder.
            if (!getpwnam(kUser) && std::system((std::string("useradd --system --no-create-home "
                                                             "--shell /usr/sbin/nologin ") +
                                                 kUser)
                                                    .c_str()) != 0)
                throw std::runtime_error(std::string("the user ") + kUser + " could not be made");
            const passwd* user = getpwnam(kUser);
            if (!user || chown(runtime_.c_str(), user->pw_uid, user->pw_gid) != 0)
                throw std::runtime_error("the runtime folder could not be handed to the user");
            sway.insert(sway.begin(), {"/usr/sbin/runuser", "-u", kUser, "--"});
        }
        sway_ = std::make_unique<Child>(sway, false);
        std::string display, ipc;
        Eventually(
            [&] {
                std::error_code ignored;
                for (const auto& entry : fs::directory_iterator(runtime_, ignored)) {
                    const std::string name = entry.path().filename().string();
                    if (name.starts_with("wayland-") && !name.ends_with(".lock"))
                        display = name;
                    if (name.starts_with("sway-ipc."))
                        ipc = entry.path().string();
                }
                return !display.empty() && !ipc.empty();
            },
            20s);
        if (display.empty() || ipc.empty())
            throw std::runtime_error("sway did not start");
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        setenv("WAYLAND_DISPLAY", display.c_str(), 1);
        setenv("SWAYSOCK", ipc.c_str(), 1);
        unsetenv("DISPLAY");

        // The finder takes a window for the browser's by its app id and its process's program.
        const auto standIn = dir_ / "chromium";
        fs::copy_file(gProbe, standIn, fs::copy_options::overwrite_existing);
        fs::permissions(standIn, fs::perms::owner_all);
        browser = std::make_unique<Child>(
            std::vector<std::string>{standIn.string(), "chromium", "Probe page - Chromium"}, true);
        sentinel =
            std::make_unique<Child>(std::vector<std::string>{gProbe, "sentinel", "sentinel"}, true);
        if (browser->Ask("pid").rfind("pid ", 0) != 0 || sentinel->Ask("pid").rfind("pid ", 0))
            throw std::runtime_error("the stand-in browser or the sentinel did not start");
        desktop = std::make_unique<sclinux::WaylandDesktop>();
        desktop->Start();

        // A session bus of the test's own, where a stand-in portal may offer shortcuts.
        bus = std::make_unique<sctest::PrivateBus>();
        setenv("DBUS_SESSION_BUS_ADDRESS", bus->address().c_str(), 1);

        int argc = 1;
        static char name[] = "test_wayland_port";
        static char* argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QGuiApplication>(argc, argv);
        shell = std::make_unique<sclinux::Shell>(sclinux::Options{}, true);
        if (!Eventually([&] { return shell->FindBrowser(); })) {
            Teardown();
            throw std::runtime_error("the stand-in browser's window was never found");
        }
    }
    ~Scene() { Teardown(); }

    void Teardown() {
        shell.reset();
        app_.reset();
        desktop.reset();
        sentinel.reset();
        browser.reset();
        sway_.reset();
        bus.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // Puts another program's window in front, as a user's click would.
    void FocusSentinel() {
        desktop->Roundtrip();
        for (const sclinux::Toplevel& t : desktop->Toplevels())
            if (t.appId == "sentinel")
                desktop->Activate(t.id);
        desktop->Roundtrip();
    }

    std::unique_ptr<Child> browser, sentinel;
    std::unique_ptr<sclinux::WaylandDesktop> desktop; // the test's own view of the desktop
    std::unique_ptr<sclinux::Shell> shell;
    std::unique_ptr<sctest::PrivateBus> bus;

private:
    std::filesystem::path dir_, runtime_;
    std::unique_ptr<Child> sway_;
    std::unique_ptr<QGuiApplication> app_;
};

Scene* gScene = nullptr;

class WaylandPort : public ::testing::Test {
protected:
    Scene& scene = *gScene;
    capture::Port& port = *gScene->shell;
    Child& browser = *gScene->browser;
    Child& sentinel = *gScene->sentinel;

    void SetUp() override {
        ASSERT_EQ(browser.Ask("slow 0"), "ok");
        ASSERT_TRUE(port.FindBrowser());
    }
    void BringForward() {
        port.BringBrowserForward();
        ASSERT_TRUE(Eventually([&] { return port.BrowserInFront(); }))
            << "the stand-in browser never came in front";
    }
    // The clipboard once the port has read what the latest copy holds.
    ClipboardRead ReadWhenRead() {
        ClipboardRead read;
        Eventually([&] { return (read = port.ReadClipboard()).kind != ClipboardRead::Pending; });
        return read;
    }
    capture::BrowserWork WorkWhen(const std::function<bool(const capture::BrowserWork&)>& ok) {
        capture::BrowserWork work;
        Eventually([&] { return ok(work = port.SampleBrowserWork()); });
        return work;
    }
};

// The stand-in's text of a copy-big of `size` bytes.
std::string BigText(std::size_t size) {
    std::string text = "<!DOCTYPE html>\n";
    while (text.size() < size)
        text += "<p>lorem ipsum dolor sit amet</p>\n";
    return text;
}

TEST_F(WaylandPort, FindsTheBrowserByItsAppIdAndProcessAndTellsWhetherItIsInFront) {
    EXPECT_TRUE(port.TitlesViewSource()) << "named chromium";
    // Its process comes from sway's IPC: without it the work could not be measured.
    port.MarkBrowserWork();
    EXPECT_TRUE(port.SampleBrowserWork().known) << "the browser's process was not found";
    scene.FocusSentinel();
    EXPECT_TRUE(Eventually([&] { return !port.BrowserInFront(); }))
        << "another program's window in front is not the browser's";
    BringForward();
    scene.FocusSentinel();
    EXPECT_TRUE(Eventually([&] { return !port.BrowserInFront(); }));
}

TEST_F(WaylandPort, ReadsTheTitleAsTheBrowserSetsIt) {
    for (const char* title : {"view-source:127.0.0.1:8000/a.html - Chromium",
                              "http://127.0.0.1/Grüße — Mozilla Firefox", ""}) {
        ASSERT_EQ(browser.Ask(std::string("title ") + title), "ok");
        EXPECT_TRUE(Eventually([&] {
            return port.BrowserTitle() == QString::fromUtf8(title).toStdU16String();
        })) << title;
    }
}

TEST_F(WaylandPort, PlaysTheShortcutsToTheBrowserOnly) {
    const std::string before = browser.Ask("keys");
    const std::string sentinelBefore = sentinel.Ask("keys");
    BringForward();
    for (Shortcut s :
         {Shortcut::ViewSource, Shortcut::SelectAll, Shortcut::Copy, Shortcut::CloseTab})
        EXPECT_TRUE(port.Play(s));
    const std::string expected = before + " ctrl+u ctrl+a ctrl+c ctrl+F4";
    std::string keys;
    EXPECT_TRUE(Eventually([&] { return (keys = browser.Ask("keys")) == expected; }))
        << keys << "\nexpected: " << expected;

    // With another window in front, nothing goes out, and the core hears so.
    scene.FocusSentinel();
    ASSERT_TRUE(Eventually([&] { return !port.BrowserInFront(); }));
    EXPECT_FALSE(port.Play(Shortcut::Copy));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(sentinel.Ask("keys"), sentinelBefore) << "a key reached another program's window";
    EXPECT_EQ(browser.Ask("keys"), expected);
}

TEST_F(WaylandPort, TheHotkeyIsTheDesktopsThroughItsShortcutPortalOrTheUsersBinding) {
    sclinux::Shell& shell = *scene.shell;
    std::optional<std::pair<QString, bool>> told;
    shell.OnDesktopHotkey([&](const QString& message, bool bound) { told = {message, bound}; });

    // No portal: on sway the binding the user writes; on a desktop with neither, a message
    // that says what is missing.
    EXPECT_NE(shell.GrabHotkey().find("bindsym Ctrl+Alt+u exec sourcecapture --capture-now"),
              std::string::npos);
    const std::string swaysock = std::getenv("SWAYSOCK");
    unsetenv("SWAYSOCK");
    const std::string neither = shell.GrabHotkey();
    setenv("SWAYSOCK", swaysock.c_str(), 1);
    EXPECT_NE(neither.find("neither the GlobalShortcuts portal nor sway's key bindings"),
              std::string::npos)
        << neither;
    EXPECT_FALSE(told) << "nothing was bound";

    // The portal: bound with the combination as its preferred trigger, its press a capture
    // whose first keys reach the browser.
    QDBusConnection portalBus = scene.bus->Connect(QStringLiteral("portal"));
    {
        sctest::PortalOnThread fake(portalBus);
        EXPECT_EQ(shell.ChangeHotkey(*sclinux::ParseHotkey("Ctrl+Alt+U").hotkey), "");
        ASSERT_TRUE(Eventually([&] { return told.has_value(); })) << "the portal never answered";
        EXPECT_TRUE(told->second) << told->first.toStdString();
        EXPECT_TRUE(told->first.contains("Press CTRL+ALT+u")) << told->first.toStdString();
        EXPECT_TRUE(shell.HotkeyHeld());

        const std::string before = browser.Ask("keys");
        EXPECT_FALSE(shell.Running());
        fake.portal->Press();
        EXPECT_TRUE(Eventually([&] { return shell.Running(); })) << "the press started nothing";
        std::string keys;
        EXPECT_TRUE(Eventually([&] { return (keys = browser.Ask("keys")) != before; }))
            << "no key of the capture reached the browser: " << keys;
        shell.Cancel();
        EXPECT_TRUE(Eventually([&] { return !shell.Running(); }, 30s));
        portalBus.unregisterService(sclinux::GlobalShortcuts::kService);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
}

TEST_F(WaylandPort, WaitsForTheNewCopyAndCountsOnlyTheBrowsersOwn) {
    ASSERT_EQ(browser.Ask("copy chromium-source <p>old</p>"), "ok");
    ClipboardRead read = ReadWhenRead();
    EXPECT_EQ(read.kind, ClipboardRead::Text);
    EXPECT_EQ(read.text, u"<p>old</p>");
    EXPECT_TRUE(port.CopyIsBrowsers());

    // A new copy that takes its owner a while to write: until it is read, no read gives the
    // old contents (they would look like the capture's result).
    ASSERT_EQ(browser.Ask("slow 100"), "ok");
    const std::string text = BigText(400'000); // 7 chunks, 0.1 s apart
    ASSERT_EQ(browser.Ask("copy-big 400000"), "ok");
    int pending = 0;
    Eventually([&] {
        read = port.ReadClipboard();
        pending += read.kind == ClipboardRead::Pending;
        return read.kind != ClipboardRead::Pending;
    });
    EXPECT_GT(pending, 0) << "the read of a slow copy never was under way";
    EXPECT_EQ(read.kind, ClipboardRead::Text);
    EXPECT_EQ(read.text.size(), text.size());
    EXPECT_TRUE(read.text == QString::fromStdString(text).toStdU16String());

    // Another program's copy is not the browser's, whatever it holds.
    ASSERT_EQ(sentinel.Ask("copy plain <p>x</p>"), "ok");
    ASSERT_TRUE(Eventually([&] { return port.ReadClipboard().text == u"<p>x</p>"; }));
    EXPECT_FALSE(port.CopyIsBrowsers());

    // Emptied: nothing at once, before the compositor has said so, and after.
    ASSERT_EQ(browser.Ask("copy chromium-source <p>y</p>"), "ok");
    ASSERT_TRUE(Eventually([&] { return port.ReadClipboard().text == u"<p>y</p>"; }));
    port.ClearClipboard();
    EXPECT_EQ(port.ReadClipboard().kind, ClipboardRead::NoText);
    EXPECT_FALSE(port.CopyIsBrowsers());
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(ReadWhenRead().kind, ClipboardRead::NoText);
}

TEST_F(WaylandPort, TellsASourceTabsCopyFromAPagesByItsFlavours) {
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
    // The stand-in's "ok" comes before the compositor has told the port of the copy: each
    // copy's text is its own, so that the read waited for is this copy's and not the last.
    for (const Case& c : cases) {
        const std::string text = std::string("just some text of ") + c.kind;
        ASSERT_EQ(browser.Ask(std::string("copy ") + c.kind + " " + text), "ok");
        ASSERT_TRUE(Eventually([&] {
            return port.ReadClipboard().text == QString::fromStdString(text).toStdU16String();
        })) << c.kind;
        capture::CopyMarks marks = port.MarksOfCopy();
        EXPECT_EQ(capture::OriginOf(marks), c.origin) << c.kind << ": " << marks.html;
    }
    // An owner that never writes its HTML: the text is read, the marks are unknown (never a
    // page's, which would end a capture on its source tab's copy) once it has been silent for
    // its bound, and the next copy's are read.
    ASSERT_EQ(browser.Ask("copy chromium-source-mute muted"), "ok");
    ClipboardRead read;
    ASSERT_TRUE(Eventually([&] { return (read = port.ReadClipboard()).text == u"muted"; }));
    EXPECT_EQ(capture::OriginOf(port.MarksOfCopy()), CopyOrigin::Unmarked);
    ASSERT_EQ(browser.Ask("copy chromium-source just some text"), "ok");
    ASSERT_TRUE(Eventually([&] { return port.ReadClipboard().text == u"just some text"; }));
    EXPECT_EQ(capture::OriginOf(port.MarksOfCopy()), CopyOrigin::SourceTab);
}

TEST_F(WaylandPort, ReadsALargeCopyWholeItsMarksInPartAndItsMarkupOnceWhole) {
    const std::string text = BigText(3'000'000);
    ASSERT_EQ(browser.Ask("copy-big 3000000"), "ok");
    const ClipboardRead read = ReadWhenRead();
    ASSERT_EQ(read.kind, ClipboardRead::Text);
    EXPECT_TRUE(read.text == QString::fromStdString(text).toStdU16String())
        << read.text.size() << " characters of " << text.size();
    const capture::CopyMarks marks = port.MarksOfCopy();
    EXPECT_EQ(capture::OriginOf(marks), CopyOrigin::SourceTab);
    EXPECT_LE(marks.html.size(), capture::kMarksHtmlLimit);
    EXPECT_GT(marks.html.size(), capture::kMarksHtmlLimit / 2);
    // The whole markup, read for the copy that is shown, decodes to the copy's text.
    const auto markup = port.SourceViewMarkup();
    ASSERT_TRUE(markup.has_value());
    const auto decoded = capture::DecodeSourceView(*markup);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(*decoded == read.text) << decoded->size() << " characters decoded";
    // The owner, whose HTML pipe was closed after its start, serves the next copy at once.
    ASSERT_EQ(browser.Ask("copy chromium-source next"), "ok");
    EXPECT_EQ(ReadWhenRead().text, u"next");
}

TEST_F(WaylandPort, MeasuresTheWorkOfTheBrowsersHelperProcesses) {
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

    // A new helper, and one that it starts, the second working: both fresh, counted from 0.
    ASSERT_EQ(browser.Ask("spawn 400"), "ok");
    const capture::Millis beforeSpawn = work.cpu;
    work = WorkWhen([&](auto& w) { return w.fresh == 2 && w.cpu - beforeSpawn >= 350; });
    EXPECT_EQ(work.fresh, 2);
    EXPECT_GE(work.cpu - beforeSpawn, 350);
    ASSERT_EQ(browser.Ask("end-spawned"), "ok");
}

// A compositor of a desktop that offers a seat and nothing a capture needs (as GNOME's), run on
// a thread of its own in the runtime folder.
class BareCompositor {
public:
    BareCompositor() : display_(wl_display_create()) {
        wl_global_create(display_, &wl_seat_interface, 1, nullptr, Bind);
        name_ = wl_display_add_socket_auto(display_);
        thread_ = std::thread([this] { wl_display_run(display_); });
    }
    ~BareCompositor() {
        wl_display_terminate(display_);
        thread_.join();
        wl_display_destroy(display_);
    }
    const char* name() const { return name_; }

private:
    static void Bind(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
        wl_resource_create(client, &wl_seat_interface, static_cast<int>(version), id);
    }
    wl_display* display_;
    const char* name_ = nullptr;
    std::thread thread_;
};

TEST(WaylandSession, IsChosenWhereTheCompositorOffersWhatACaptureNeeds) {
    const std::string display = std::getenv("WAYLAND_DISPLAY");
    sclinux::SessionChoice choice = sclinux::ChooseSession();
    EXPECT_TRUE(choice.wayland) << "sway offers every protocol";
    EXPECT_EQ(choice.note, "");
    EXPECT_EQ(choice.error, "");

    // A compositor without the protocols: the X11 route under XWayland, with a note that
    // names every protocol it lacks; without an X display, an error that names them too.
    {
        BareCompositor bare;
        ASSERT_NE(bare.name(), nullptr);
        setenv("WAYLAND_DISPLAY", bare.name(), 1);
        setenv("DISPLAY", ":97", 1);
        choice = sclinux::ChooseSession();
        EXPECT_FALSE(choice.wayland);
        EXPECT_EQ(choice.error, "");
        for (const char* lacking :
             {"zwlr_foreign_toplevel_manager_v1", "zwp_virtual_keyboard_manager_v1",
              "zwlr_data_control_manager_v1", "XWayland"})
            EXPECT_NE(choice.note.find(lacking), std::string::npos)
                << lacking << ": " << choice.note;
        EXPECT_EQ(choice.note.find("wl_seat"), std::string::npos) << "it has a seat";
        unsetenv("DISPLAY");
        choice = sclinux::ChooseSession();
        EXPECT_FALSE(choice.wayland);
        EXPECT_NE(choice.error.find("zwlr_data_control_manager_v1"), std::string::npos)
            << choice.error;
    }

    // A Wayland session whose compositor cannot be reached: the X11 route under XWayland,
    // with a note of why; without an X display either, an error that says so.
    setenv("WAYLAND_DISPLAY", "sc-no-such-compositor", 1);
    setenv("DISPLAY", ":97", 1);
    choice = sclinux::ChooseSession();
    EXPECT_FALSE(choice.wayland);
    EXPECT_NE(choice.note.find("XWayland"), std::string::npos) << choice.note;
    EXPECT_EQ(choice.error, "");
    unsetenv("DISPLAY");
    choice = sclinux::ChooseSession();
    EXPECT_FALSE(choice.wayland);
    EXPECT_NE(choice.error.find("no browser can be reached"), std::string::npos) << choice.error;
    setenv("WAYLAND_DISPLAY", display.c_str(), 1);
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--probe") == 0 && i + 1 < argc)
            gProbe = argv[++i];
    if (gProbe.empty()) {
        std::fprintf(stderr, "usage: test_wayland_port --probe PATH\n");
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
        std::fprintf(stderr, "test_wayland_port: %s\n", e.what());
        return 1;
    }
}
