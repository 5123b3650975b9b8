// The hotkey through the desktop's GlobalShortcuts portal, against a stand-in portal of ours on
// a private session bus: the binding asked with the user's combination as the preferred
// trigger, the press of the bound shortcut (the portal's alone), and every way the portal can
// refuse, each told to the user.
#include "FakePortal.h"
#include "GlobalShortcuts.h"
#include "Hotkey.h"

#include <QCoreApplication>

#include "Eventually.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using sclinux::GlobalShortcuts;
using sclinux::ParseHotkey;

using sctest::Eventually;

// Runs the event loop for a while, for what must not happen.
void Settle() {
    // The condition never holds, so Eventually spends its full 300 ms; a signal that is wrongly
    // let through has that long to arrive before a count is checked.
    Eventually([] { return false; }, 300ms);
}

// Points at a local of main's and is set only while RUN_ALL_TESTS runs, so fixtures and test
// bodies may use it but static initialisers may not.
sctest::PrivateBus* gBus = nullptr;

// A fresh portal and a client, each on a connection of its own, for each case.
class PortalTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Counts on from case to case, so connection names differ: the first case connects as
        // portal1 and client1, the next as portal2 and client2.
        static int serial = 0;
        const QString n = QString::number(++serial);
        portalBus = std::make_unique<QDBusConnection>(gBus->Connect("portal" + n));
        clientBus = std::make_unique<QDBusConnection>(gBus->Connect("client" + n));
        // A fatal failure here ends SetUp and skips the test body, yet TearDown still runs; client
        // and onThread are then empty, which reset() accepts.
        ASSERT_TRUE(portalBus->isConnected() && clientBus->isConnected());
        onThread = std::make_unique<sctest::PortalOnThread>(*portalBus);
        portal = onThread->portal;
        client = std::make_unique<GlobalShortcuts>(*clientBus);
        // The callbacks only record what they are told; a test waits with Eventually or Settle and
        // then reads the record.
        client->OnBound([this](const QString& trigger) { bound = trigger; });
        client->OnRefused([this](const QString& message) { refused = message; });
        client->OnActivated([this] { ++presses; });
        client->OnDeactivated([this] { ++releases; });
    }
    void TearDown() override {
        // What uses a connection goes before the connection itself: first the client, whose
        // callbacks write into this fixture, then the portal. All cases share one bus, so the
        // service name is given up for the next case's portal.
        client.reset();
        onThread.reset();
        portalBus->unregisterService(GlobalShortcuts::kService);
        QDBusConnection::disconnectFromBus(portalBus->name());
        QDBusConnection::disconnectFromBus(clientBus->name());
    }
    // Returns on either answer, so a test that binds again must reset the old one first. A failed
    // ASSERT leaves only this helper, not the test, which is why callers check bound or refused
    // themselves.
    void Bind(const char* keys) {
        const auto hotkey = ParseHotkey(keys);
        ASSERT_TRUE(hotkey.hotkey) << keys;
        client->Bind(*hotkey.hotkey);
        ASSERT_TRUE(Eventually([&] { return bound || refused; })) << "the portal never answered";
    }

    std::unique_ptr<QDBusConnection> portalBus, clientBus;
    std::unique_ptr<sctest::PortalOnThread> onThread;
    sctest::FakePortal* portal = nullptr;
    std::unique_ptr<GlobalShortcuts> client;
    // Empty until the client reports; tests tell a granted binding from a refused one by which of
    // the two is filled.
    std::optional<QString> bound, refused;
    int presses = 0, releases = 0;
};

TEST(PortalTrigger, NamesTheCombinationInTheShortcutFormat) {
    const struct {
        const char* keys;
        const char* trigger;
    } rows[] = {
        {"Ctrl+Alt+U", "CTRL+ALT+u"},
        {"Meta+Shift+F5", "SHIFT+LOGO+F5"},
        {"Ctrl+Alt+Space", "CTRL+ALT+space"},
        {"Alt+Shift+7", "SHIFT+ALT+7"},
    };
    // The order of modifiers in the trigger is fixed, not the user's: "Alt+Shift+7" becomes
    // "SHIFT+ALT+7". Meta is written LOGO, and a letter goes in lower case, since an upper-case
    // name would be another keysym.
    for (const auto& row : rows) {
        const auto hotkey = ParseHotkey(row.keys);
        ASSERT_TRUE(hotkey.hotkey) << row.keys;
        EXPECT_EQ(sclinux::PortalTrigger(*hotkey.hotkey).toStdString(), row.trigger) << row.keys;
    }
}

TEST_F(PortalTest, BindsTheCombinationAsThePreferredTriggerAndCapturesOnlyOnThePortalsPress) {
    ASSERT_TRUE(client->Available());
    Bind("Ctrl+Alt+U");
    ASSERT_TRUE(bound) << refused.value_or("").toStdString();
    // OnBound hands on the text the portal answered with, not the trigger that was asked for,
    // which would lack the "Press ".
    EXPECT_EQ(bound->toStdString(), "Press CTRL+ALT+u") << "the desktop's own description";

    // One session, asked for by its token; the binding asked in it for our one shortcut.
    EXPECT_TRUE(portal->sessionOptions.contains("session_handle_token"));
    EXPECT_TRUE(portal->sessionOptions.contains("handle_token"));
    EXPECT_EQ(portal->boundSession, portal->session);
    // Fatal because the lines below index element 0.
    ASSERT_EQ(portal->boundShortcuts.size(), 1);
    EXPECT_EQ(portal->boundShortcuts[0].id, GlobalShortcuts::kShortcutId);
    EXPECT_EQ(portal->boundShortcuts[0].options.value("preferred_trigger").toString(),
              "CTRL+ALT+u");
    EXPECT_FALSE(portal->boundShortcuts[0].options.value("description").toString().isEmpty());

    portal->Press();
    EXPECT_TRUE(Eventually([&] { return presses == 1; })) << "the press started nothing";
    portal->Release();
    EXPECT_TRUE(Eventually([&] { return releases == 1; })) << "the release was not heard";

    // Nothing else starts a capture: another shortcut's press, another session's, and the
    // same signal from a peer that is not the portal.
    portal->Press(QStringLiteral("another"));
    portal->Press(GlobalShortcuts::kShortcutId,
                  QStringLiteral("/org/freedesktop/portal/desktop/session/1_1/other"));
    QDBusConnection impostor = gBus->Connect(QStringLiteral("impostor"));
    // The shortcut id is the right one, so the sender is what must give this press away.
    portal->Press(GlobalShortcuts::kShortcutId, {}, &impostor);
    // One wait serves all three presses: a count still at 1 clears each of them.
    Settle();
    EXPECT_EQ(presses, 1);
    QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));

    // A new combination: bound in a new session, the old one's press no longer counts.
    const QString first = portal->session;
    // Without this the wait inside Bind would end at once on the first answer.
    bound.reset();
    Bind("Meta+Shift+F5");
    ASSERT_TRUE(bound) << refused.value_or("").toStdString();
    EXPECT_NE(portal->session, first);
    EXPECT_EQ(portal->boundShortcuts[0].options.value("preferred_trigger").toString(),
              "SHIFT+LOGO+F5");
    portal->Press(GlobalShortcuts::kShortcutId, first);
    Settle();
    EXPECT_EQ(presses, 1);
    // The live session's press must still count, which shows that the silence before it was
    // filtering and not a client gone deaf.
    portal->Press();
    EXPECT_TRUE(Eventually([&] { return presses == 2; }));
}

TEST_F(PortalTest, ARefusalIsToldAndBindsNothing) {
    // Each row breaks one thing in the portal. A response code of 0 grants; 1 is the user's own
    // refusal and 2 any other, and the messages keep these two apart.
    const struct {
        const char* what;
        std::function<void(sctest::FakePortal&)> set;
        const char* told; // part of the message
    } rows[] = {
        {"no session", [](sctest::FakePortal& p) { p.sessionCode = 2; },
         "no shortcut session was opened: the portal refused it"},
        {"the user declines", [](sctest::FakePortal& p) { p.bindCode = 1; },
         "the user declined it"},
        {"the portal refuses", [](sctest::FakePortal& p) { p.bindCode = 2; },
         "the portal refused it"},
        {"an error reply", [](sctest::FakePortal& p) { p.bindFails = true; }, "no shortcuts today"},
        {"another shortcut bound", [](sctest::FakePortal& p) { p.bindsOurs = false; },
         "the portal bound no key to it"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        bound.reset();
        refused.reset();
        // Rows share one portal and one client, so the portal is first put back to granting
        // everything; otherwise a row's fault would carry over into the next.
        portal->sessionCode = portal->bindCode = 0;
        portal->bindFails = false;
        portal->bindsOurs = true;
        row.set(*portal);
        Bind("Ctrl+Alt+U");
        EXPECT_FALSE(bound);
        ASSERT_TRUE(refused);
        // The message names the keys as the user wrote them, not as the portal's trigger
        // "CTRL+ALT+u".
        EXPECT_TRUE(refused->contains("Ctrl+Alt+U")) << refused->toStdString();
        EXPECT_TRUE(refused->contains(row.told)) << refused->toStdString();
        portal->Press();
        Settle();
        // The count is not reset between rows, so 0 here also covers late presses from the rows
        // before.
        EXPECT_EQ(presses, 0) << "a refused binding started a capture";
    }
}

TEST(PortalAbsent, ABusWithoutThePortalIsToldSo) {
    // The bus is the one the other cases use; it has no portal now because their TearDown gave up
    // the service name.
    QDBusConnection bus = gBus->Connect(QStringLiteral("alone"));
    GlobalShortcuts client(bus);
    std::optional<QString> refused;
    client.OnRefused([&](const QString& message) { refused = message; });
    EXPECT_FALSE(client.Available());
    client.Bind(*ParseHotkey("Ctrl+Alt+U").hotkey);
    // No event loop runs between Bind and this check, so the refusal has to come from within the
    // Bind call itself.
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->contains("offers no shortcut portal")) << refused->toStdString();
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    try {
        sctest::PrivateBus bus;
        gBus = &bus;
        const int status = RUN_ALL_TESTS();
        // Cleared while the bus still lives; the bus itself ends with the try block, after the
        // last test.
        gBus = nullptr;
        return status;
    } catch (const std::exception& e) {
        // An exception that reaches this point, such as one from setting up the bus, ends the run
        // with status 1, so it counts as a failure.
        std::fprintf(stderr, "test_global_shortcuts: %s\n", e.what());
        return 1;
    }
}
