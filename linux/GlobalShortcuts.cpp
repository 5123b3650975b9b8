/*
 * Binds one hotkey over D-Bus as a chain of asynchronous steps. Bind checks that the portal
 * answers, closes a session it holds and asks for a new one through Request; Response takes that
 * answer and sends the binding, then takes the second answer and ends in the bound handler or in
 * Refuse. stage_ tells Response which answer it has, and request_ names the single request
 * awaited, so a late answer to an older one is dropped. Once bound, presses and releases reach the
 * handlers through Activated and Deactivated, after Ours has checked them.
 */
#include "GlobalShortcuts.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusVariant>

#include <xkbcommon/xkbcommon.h>

#include <unistd.h>

namespace sclinux {

namespace {

const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString kSessionInterface = QStringLiteral("org.freedesktop.portal.Session");
constexpr int kCallTimeoutMs = 5000;
// BindShortcuts may wait for the user's answer in a dialog of the desktop's.
constexpr int kBindTimeoutMs = 120000;

// Takes non-zero codes: both callers have dealt with 0, success, before. In the portal's
// convention 1 means that the user cancelled; other values get the general wording.
QString PortalOutcome(uint code) {
    return code == 1 ? QStringLiteral("the user declined it")
                     : QStringLiteral("the portal refused it");
}

// Gives the same text whether the handle comes as an object path or as a plain string, so that
// Ours can compare a signal's handle with session_. A missing value becomes an empty string, which
// Response refuses.
QString SessionHandle(const QVariant& value) {
    if (value.canConvert<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

} // namespace

// The fields go out as id, then options, and operator>> must read them in that order: a D-Bus
// structure carries no field names.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.options;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.options;
    argument.endStructure();
    return argument;
}

// The modifiers come out in the order of the tests, whatever order the user typed: Meta+Shift+F5
// gives SHIFT+LOGO+F5.
QString PortalTrigger(const Hotkey& hotkey) {
    QStringList parts;
    if (hotkey.modifiers & Hotkey::Shift)
        parts << QStringLiteral("SHIFT");
    if (hotkey.modifiers & Hotkey::Ctrl)
        parts << QStringLiteral("CTRL");
    if (hotkey.modifiers & Hotkey::Alt)
        parts << QStringLiteral("ALT");
    if (hotkey.modifiers & Hotkey::Meta)
        parts << QStringLiteral("LOGO");
    char name[64] = {};
    // X11 and xkbcommon share their keysym numbers, hence the plain cast. For an invalid keysym
    // the call returns -1, and the trigger is left with its modifiers alone.
    if (xkb_keysym_get_name(static_cast<xkb_keysym_t>(hotkey.keysym), name, sizeof name) > 0)
        parts << QString::fromLatin1(name);
    return parts.join('+');
}

GlobalShortcuts::GlobalShortcuts(QDBusConnection bus) : bus_(std::move(bus)) {
    // Qt needs both the structure and its list registered before Response can send a list of
    // shortcuts with BindShortcuts and read one back.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
}

GlobalShortcuts::~GlobalShortcuts() {
    CloseSession();
}

bool GlobalShortcuts::Available() {
    if (!portal_.isEmpty())
        return true; // asked already; a portal that was not there is asked again
    if (!bus_.isConnected())
        return false;
    // The interface's version property is there only where a backend implements it; the
    // call also starts a portal that is started on demand.
    QDBusMessage get = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kInterface << QStringLiteral("version");
    const QDBusMessage reply = bus_.call(get, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return false;
    // The reply's sender is a unique name such as :1.42, not the well-known name that was called.
    // Signals carry the unique name too, so Response and Ours can compare with it.
    portal_ = reply.service();
    return !portal_.isEmpty();
}

// Works out the path that the portal will give the request object, so that it can be listened to
// before it exists. Sender :1.42 and token sourcecapture_900_2 give
// /org/freedesktop/portal/desktop/request/1_42/sourcecapture_900_2.
QString GlobalShortcuts::RequestPath(const QString& token) const {
    QString sender = bus_.baseService();
    sender.remove(0, sender.startsWith(':') ? 1 : 0);
    sender.replace('.', '_');
    return QStringLiteral("%1/request/%2/%3").arg(kPath, sender, token);
}

void GlobalShortcuts::Bind(const Hotkey& hotkey) {
    // Stored before anything can fail: Refuse names its text, and Response later builds the
    // preferred trigger from it.
    hotkey_ = hotkey;
    if (!Available()) {
        Refuse(QStringLiteral("the desktop offers no shortcut portal"));
        return;
    }
    // These signals come from the portal's own path, not from a session's, so one connection
    // serves later sessions as well; Ours sorts them by session. It needs portal_, which Available
    // has just filled.
    if (!activatedConnected_)
        activatedConnected_ =
            bus_.connect(portal_, kPath, kInterface, QStringLiteral("Activated"), this,
                         SLOT(Activated(QDBusMessage))) &&
            bus_.connect(portal_, kPath, kInterface, QStringLiteral("Deactivated"), this,
                         SLOT(Deactivated(QDBusMessage)));
    // A new session for each binding: the portal binds a session's shortcuts once.
    CloseSession();
    stage_ = Stage::CreatingSession;
    // The session and the request each take a number. In process 900 the first Bind names the
    // session sourcecapture_900_1, the CreateSession request takes _2 and BindShortcuts takes _3.
    Request(QStringLiteral("CreateSession"), {},
            {{QStringLiteral("session_handle_token"),
              QStringLiteral("sourcecapture_%1_%2").arg(getpid()).arg(++serial_)}});
}

void GlobalShortcuts::Request(const QString& method, QList<QVariant> arguments,
                              QVariantMap options) {
    // One request is awaited at a time, so a new one drops the subscription of a request still
    // open.
    if (!request_.isEmpty())
        bus_.disconnect(portal_, request_, kRequestInterface, QStringLiteral("Response"), this,
                        SLOT(Response(QDBusMessage)));
    const QString token = QStringLiteral("sourcecapture_%1_%2").arg(getpid()).arg(++serial_);
    options.insert(QStringLiteral("handle_token"), token);
    // Listened for before the call: the answer may come before the call's own reply.
    request_ = RequestPath(token);
    bus_.connect(portal_, request_, kRequestInterface, QStringLiteral("Response"), this,
                 SLOT(Response(QDBusMessage)));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    arguments << options;
    call.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(
        bus_.asyncCall(call,
                       method == QLatin1String("BindShortcuts") ? kBindTimeoutMs : kCallTimeoutMs),
        this);
    // The lambda holds its own copy of the request path to tell whether its call is still the
    // current one. If Bind runs twice in a row, the first call holds _2 while request_ ends in _4,
    // and its error is ignored. A successful reply needs no action, since the result comes with
    // the Response signal.
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, request = request_, method](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusMessage reply = w->reply();
                if (request_ != request)
                    return; // answered meanwhile, or a newer binding was asked for
                if (reply.type() == QDBusMessage::ErrorMessage) {
                    bus_.disconnect(portal_, request_, kRequestInterface,
                                    QStringLiteral("Response"), this, SLOT(Response(QDBusMessage)));
                    // Cleared before Refuse: a handler that calls Bind again sets a new request_,
                    // which a later clear would wipe.
                    request_.clear();
                    Refuse(QStringLiteral("the portal's %1 failed: %2")
                               .arg(method, reply.errorMessage().isEmpty() ? reply.errorName()
                                                                           : reply.errorMessage()));
                }
            });
}

void GlobalShortcuts::Response(const QDBusMessage& message) {
    if (message.service() != portal_ || message.path() != request_ ||
        message.arguments().size() < 2)
        return; // only the portal's answer to the request awaited
    bus_.disconnect(portal_, request_, kRequestInterface, QStringLiteral("Response"), this,
                    SLOT(Response(QDBusMessage)));
    // From here the watcher of this call no longer matches request_, so a late error cannot refuse
    // a binding that was answered. It also has to precede the next Request, which sets the path
    // anew.
    request_.clear();
    const uint code = message.arguments().at(0).toUInt();
    const QVariantMap results = qdbus_cast<QVariantMap>(message.arguments().at(1));
    if (stage_ == Stage::CreatingSession) {
        if (code != 0) {
            Refuse(QStringLiteral("no shortcut session was opened: ") + PortalOutcome(code));
            return;
        }
        session_ = SessionHandle(results.value(QStringLiteral("session_handle")));
        if (session_.isEmpty()) {
            Refuse(QStringLiteral("the portal named no shortcut session"));
            return;
        }
        stage_ = Stage::Binding;
        PortalShortcut shortcut{kShortcutId,
                                {{QStringLiteral("description"),
                                  QStringLiteral("Capture the page source of the browser")},
                                 {QStringLiteral("preferred_trigger"), PortalTrigger(hotkey_)}}};
        Request(QStringLiteral("BindShortcuts"),
                {QVariant::fromValue(QDBusObjectPath(session_)),
                 QVariant::fromValue(QList<PortalShortcut>{shortcut}), QString()},
                {});
        return;
    }
    if (stage_ != Stage::Binding)
        return;
    if (code != 0) {
        Refuse(PortalOutcome(code));
        return;
    }
    // Code 0 alone does not prove a binding: our id must be in the list returned. A missing or
    // empty list falls through to the refusal at the end.
    QList<PortalShortcut> shortcuts;
    if (const QVariant value = results.value(QStringLiteral("shortcuts")); value.isValid())
        shortcuts = qdbus_cast<QList<PortalShortcut>>(value);
    for (const PortalShortcut& shortcut : shortcuts)
        if (shortcut.id == kShortcutId) {
            stage_ = Stage::Bound;
            // The desktop may have given another key than the one preferred, so its description
            // goes first; the requested trigger stands in when there is none.
            QString trigger =
                shortcut.options.value(QStringLiteral("trigger_description")).toString();
            if (bound_)
                bound_(trigger.isEmpty() ? PortalTrigger(hotkey_) : trigger);
            return;
        }
    Refuse(QStringLiteral("the portal bound no key to it"));
}

bool GlobalShortcuts::Ours(const QDBusMessage& message) const {
    // Another peer may send a signal of this name and path: only the portal's counts, and
    // only for our session's shortcut.
    const QList<QVariant> arguments = message.arguments();
    // The signal's arguments begin with the session handle and the shortcut id. Their number is
    // tested first, because at() must not go past the end.
    return stage_ == Stage::Bound && message.service() == portal_ && arguments.size() >= 2 &&
           SessionHandle(arguments.at(0)) == session_ && arguments.at(1).toString() == kShortcutId;
}

void GlobalShortcuts::Activated(const QDBusMessage& message) {
    if (Ours(message) && activated_)
        activated_();
}

void GlobalShortcuts::Deactivated(const QDBusMessage& message) {
    if (Ours(message) && deactivated_)
        deactivated_();
}

void GlobalShortcuts::Refuse(const QString& why) {
    // Set before the handler runs, so that the handler may call Bind again. An open session stays
    // in session_ until the next Bind or the destructor closes it.
    stage_ = Stage::Idle;
    if (refused_)
        refused_(QStringLiteral("The desktop's shortcut portal did not bind the hotkey %1 (%2).")
                     .arg(QString::fromStdString(hotkey_.text), why));
}

void GlobalShortcuts::CloseSession() {
    if (session_.isEmpty() || !bus_.isConnected())
        return;
    // Sent without waiting for a reply, so neither Bind nor the destructor blocks here.
    bus_.asyncCall(QDBusMessage::createMethodCall(portal_.isEmpty() ? kService : portal_, session_,
                                                  kSessionInterface, QStringLiteral("Close")));
    session_.clear();
}

} // namespace sclinux
