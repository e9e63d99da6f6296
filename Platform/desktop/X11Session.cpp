#include "Platform/desktop/X11Session.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QThread>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <sys/socket.h>
#include <sys/uio.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace Platform::X11Session {

namespace {

xcb_connection_t *connection()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return nullptr;
    auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// Atoms never change for a connection: ask the server once per name, not
// on every sampler pass.
xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    static QMutex mutex;
    static QHash<QByteArray, xcb_atom_t> known;
    static xcb_connection_t *knownFor = nullptr;
    QMutexLocker lock(&mutex);
    if (knownFor != c) {
        known.clear();
        knownFor = c;
    }
    const QByteArray key(name);
    if (const auto it = known.constFind(key); it != known.cend())
        return *it;
    auto cookie = xcb_intern_atom(c, 0, uint16_t(strlen(name)), name);
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr));
    if (!reply)
        return XCB_ATOM_NONE;
    known.insert(key, reply->atom);
    return reply->atom;
}

xcb_window_t rootWindow(xcb_connection_t *c)
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    return it.rem ? it.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

// Reads a 32-bit-valued property (CARDINAL or WINDOW lists).
QList<uint32_t> property32(xcb_connection_t *c, xcb_window_t w, xcb_atom_t prop, xcb_atom_t type, uint32_t maxItems)
{
    QList<uint32_t> values;
    auto cookie = xcb_get_property(c, 0, w, prop, type, 0, maxItems);
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr));
    if (!reply || reply->format != 32)
        return values;
    const int n = xcb_get_property_value_length(reply.get()) / 4;
    const auto *data = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
    for (int i = 0; i < n; ++i)
        values << data[i];
    return values;
}

struct ActiveWindow {
    xcb_window_t window = XCB_WINDOW_NONE;
    std::optional<qint32> pid;
};

// Two round trips to the server: the root's active window, then its owner.
ActiveWindow queryActiveWindow(xcb_connection_t *c)
{
    ActiveWindow result;
    const auto active = property32(c, rootWindow(c), atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 1);
    if (active.isEmpty() || active[0] == XCB_WINDOW_NONE)
        return result;
    result.window = active[0];
    const auto pid = property32(c, result.window, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 1);
    if (!pid.isEmpty() && pid[0] != 0)
        result.pid = qint32(pid[0]);
    return result;
}

// Follows the root window among the events Qt reads from its own
// connection: the active window's pid is asked of the server again only once
// the window manager has named another window, not on every sampler pass;
// and the watchers of the session's own clients hear when the window manager
// check, the list of managed windows or the owner of a manager selection
// changes. Lives on the GUI thread, with the application.
class RootWindowTracker : public QObject, public QAbstractNativeEventFilter {
public:
    static RootWindowTracker *instance(xcb_connection_t *c)
    {
        static QPointer<RootWindowTracker> tracker;
        if (!tracker || tracker->connection_ != c) {
            const xcb_window_t root = rootWindow(c);
            const xcb_atom_t active = atom(c, "_NET_ACTIVE_WINDOW");
            if (root == XCB_WINDOW_NONE || active == XCB_ATOM_NONE)
                return nullptr;
            delete tracker.data();
            tracker = new RootWindowTracker(c, root, active);
        }
        return tracker;
    }
    ~RootWindowTracker() override
    {
        if (auto *app = QCoreApplication::instance())
            app->removeNativeEventFilter(this);
    }

    std::optional<qint32> pid()
    {
        if (stale_) {
            const ActiveWindow now = queryActiveWindow(connection_);
            pid_ = now.pid;
            // A window may be named active before its owner has set its pid:
            // asked again next time.
            stale_ = now.window != XCB_WINDOW_NONE && !now.pid;
        }
        return pid_;
    }

    void watch(QObject *owner, std::function<void()> changed)
    {
        activeWatchers_.append({QPointer<QObject>(owner), std::move(changed)});
    }
    void watchSession(QObject *owner, std::function<void()> changed)
    {
        sessionWatchers_.append({QPointer<QObject>(owner), std::move(changed)});
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        const uint8_t kind = event->response_type & ~0x80;
        if (kind == XCB_PROPERTY_NOTIFY) {
            const auto *notify = static_cast<const xcb_property_notify_event_t *>(message);
            if (notify->window != root_)
                return false;
            if (notify->atom == active_) {
                // Stale before anyone is told, so a watcher that asks reads the new one.
                stale_ = true;
                tell(activeWatchers_);
            } else if (notify->atom == clientList_ || notify->atom == wmCheck_) {
                tell(sessionWatchers_);
            }
        } else if (kind == XCB_CLIENT_MESSAGE) {
            // A new owner of a manager selection announces itself so.
            const auto *sent = static_cast<const xcb_client_message_event_t *>(message);
            if (sent->window == root_ && manager_ != XCB_ATOM_NONE && sent->type == manager_)
                tell(sessionWatchers_);
        }
        return false; // Qt still sees every event
    }

private:
    struct Watcher {
        QPointer<QObject> owner;
        std::function<void()> changed;
    };

    static void tell(QList<Watcher> &watchers)
    {
        watchers.removeIf([](const Watcher &w) { return w.owner.isNull(); });
        const QList<Watcher> current = watchers; // a watcher may add another
        for (const Watcher &w : current)
            if (w.owner)
                w.changed();
    }

    RootWindowTracker(xcb_connection_t *c, xcb_window_t root, xcb_atom_t active)
        : QObject(QCoreApplication::instance()), connection_(c), root_(root), active_(active),
          clientList_(atom(c, "_NET_CLIENT_LIST")), wmCheck_(atom(c, "_NET_SUPPORTING_WM_CHECK")),
          manager_(atom(c, "MANAGER"))
    {
        // Add property changes, and the structure events a MANAGER message
        // is sent with, to what this connection already hears from the root
        // window, keeping Qt's own selection.
        auto cookie = xcb_get_window_attributes(c, root);
        Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(c, cookie, nullptr));
        const uint32_t mask = (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE |
                              XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    xcb_connection_t *connection_;
    xcb_window_t root_;
    xcb_atom_t active_;
    xcb_atom_t clientList_;
    xcb_atom_t wmCheck_;
    xcb_atom_t manager_;
    bool stale_ = true;
    std::optional<qint32> pid_;
    QList<Watcher> activeWatchers_;
    QList<Watcher> sessionWatchers_;
};

bool onGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// --- The desktop's own clients ---

// The X-Resource extension: the server tells which local process made a
// window, whatever the window's properties say.
xcb_extension_t resourceExtension = {"X-Resource", 0};
constexpr uint8_t queryClientIds = 4;
constexpr uint32_t localClientPidMask = 2;

bool haveResourceExtension(xcb_connection_t *c)
{
    // Sending a request of a missing extension would close the connection.
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c, &resourceExtension);
    return ext && ext->present;
}

// One QueryClientIds request for the client that owns `window`.
unsigned int askClientPid(xcb_connection_t *c, xcb_window_t window)
{
    struct {
        uint8_t major = 0; // filled in by xcb
        uint8_t minor = 0; // filled in by xcb
        uint16_t length = 0;
        uint32_t specs = 1;
        uint32_t client = 0;
        uint32_t mask = localClientPidMask;
    } request;
    request.client = window;
    // xcb_send_request uses the two slots before the first part.
    iovec parts[3];
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof request;
    const xcb_protocol_request_t protocol{1, &resourceExtension, queryClientIds, 0};
    return xcb_send_request(c, XCB_REQUEST_CHECKED, parts + 2, &protocol);
}

std::optional<qint32> clientPidReply(xcb_connection_t *c, unsigned int sequence)
{
    xcb_generic_error_t *error = nullptr;
    Reply<uint8_t> reply(static_cast<uint8_t *>(xcb_wait_for_reply(c, sequence, &error)));
    std::free(error);
    if (!reply)
        return std::nullopt;
    auto word = [&](size_t at) {
        uint32_t value = 0;
        std::memcpy(&value, reply.get() + at, sizeof value);
        return value;
    };
    // A 32-byte header (its length in 4-byte units beyond it, then the
    // count), then per id: the client, the mask, the value's length in bytes
    // and the value.
    const size_t total = 32 + size_t(word(4)) * 4;
    const uint32_t count = word(8);
    size_t at = 32;
    for (uint32_t i = 0; i < count && at + 12 <= total; ++i) {
        const uint32_t mask = word(at + 4);
        const uint32_t length = word(at + 8);
        at += 12;
        if (length > total - at)
            break;
        if ((mask & localClientPidMask) && length >= 4) {
            const uint32_t pid = word(at);
            return pid > 1 ? std::optional(qint32(pid)) : std::nullopt;
        }
        at += length;
    }
    return std::nullopt;
}

// The processes behind windows: the server's answer and _NET_WM_PID, every
// request sent before the first answer is awaited.
QSet<qint32> ownersOf(xcb_connection_t *c, const QList<xcb_window_t> &windows)
{
    QSet<qint32> pids;
    if (windows.isEmpty())
        return pids;
    const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");
    const bool resource = haveResourceExtension(c);
    std::vector<xcb_get_property_cookie_t> properties;
    std::vector<unsigned int> resources;
    for (const xcb_window_t w : windows) {
        properties.push_back(xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1));
        if (resource)
            resources.push_back(askClientPid(c, w));
    }
    for (const auto &cookie : properties) {
        xcb_generic_error_t *error = nullptr;
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, &error));
        std::free(error);
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 4) {
            const uint32_t pid = *static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
            if (pid > 1)
                pids.insert(qint32(pid));
        }
    }
    for (const unsigned int sequence : resources)
        if (const auto pid = clientPidReply(c, sequence))
            pids.insert(*pid);
    return pids;
}

xcb_window_t selectionOwner(xcb_connection_t *c, const char *name)
{
    const xcb_atom_t selection = atom(c, name);
    if (selection == XCB_ATOM_NONE)
        return XCB_WINDOW_NONE;
    xcb_generic_error_t *error = nullptr;
    Reply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), &error));
    std::free(error);
    return reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
}

// The window manager's check window: named by the root and naming itself,
// so a property left behind by a window manager that has gone is not taken.
xcb_window_t supportingCheck(xcb_connection_t *c, xcb_window_t root)
{
    const xcb_atom_t check = atom(c, "_NET_SUPPORTING_WM_CHECK");
    const auto named = property32(c, root, check, XCB_ATOM_WINDOW, 1);
    if (named.isEmpty() || named[0] == XCB_WINDOW_NONE)
        return XCB_WINDOW_NONE;
    const auto self = property32(c, named[0], check, XCB_ATOM_WINDOW, 1);
    return !self.isEmpty() && self[0] == named[0] ? named[0] : xcb_window_t(XCB_WINDOW_NONE);
}

// The managed windows of the dock and desktop types.
QList<xcb_window_t> panelWindows(xcb_connection_t *c, xcb_window_t root)
{
    const xcb_atom_t typeAtom = atom(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t dock = atom(c, "_NET_WM_WINDOW_TYPE_DOCK");
    const xcb_atom_t desktop = atom(c, "_NET_WM_WINDOW_TYPE_DESKTOP");
    const auto clients = property32(c, root, atom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 4096);
    std::vector<xcb_get_property_cookie_t> cookies;
    cookies.reserve(size_t(clients.size()));
    for (const uint32_t w : clients)
        cookies.push_back(xcb_get_property(c, 0, w, typeAtom, XCB_ATOM_ATOM, 0, 32));
    QList<xcb_window_t> out;
    for (size_t i = 0; i < cookies.size(); ++i) {
        xcb_generic_error_t *error = nullptr;
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookies[i], &error));
        std::free(error);
        if (!reply || reply->format != 32)
            continue;
        const int n = xcb_get_property_value_length(reply.get()) / 4;
        const auto *types = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
        for (int k = 0; k < n; ++k) {
            if (types[k] == dock || types[k] == desktop) {
                out << clients[qsizetype(i)];
                break;
            }
        }
    }
    return out;
}

std::optional<qint32> serverPeer(xcb_connection_t *c)
{
    const int fd = xcb_get_file_descriptor(c);
    if (fd < 0)
        return std::nullopt;
    ucred cred{};
    socklen_t length = sizeof cred;
    // A display reached over TCP has no peer process here.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || cred.pid <= 1)
        return std::nullopt;
    return qint32(cred.pid);
}

} // namespace

SessionClients sessionClients()
{
    SessionClients out;
    xcb_connection_t *c = connection();
    if (!c)
        return out;
    out.server = serverPeer(c);
    const xcb_window_t root = rootWindow(c);
    if (root == XCB_WINDOW_NONE)
        return out;
    // The selections of the first screen, the one rootWindow names.
    QList<xcb_window_t> manager;
    if (const xcb_window_t check = supportingCheck(c, root); check != XCB_WINDOW_NONE)
        manager << check;
    for (const char *selection : {"WM_S0", "_NET_WM_CM_S0", "_XSETTINGS_S0"})
        if (const xcb_window_t owner = selectionOwner(c, selection); owner != XCB_WINDOW_NONE)
            manager << owner;
    out.windowManager = ownersOf(c, manager);
    if (const xcb_window_t tray = selectionOwner(c, "_NET_SYSTEM_TRAY_S0"); tray != XCB_WINDOW_NONE)
        out.trayHost = ownersOf(c, {tray});
    out.panels = ownersOf(c, panelWindows(c, root));
    return out;
}

namespace {

// Hands `changed` to the root window's tracker through `add`; false where
// there is no display to watch (another platform, or off the GUI thread).
bool watchRoot(QObject *owner, std::function<void()> changed,
               void (RootWindowTracker::*add)(QObject *, std::function<void()>))
{
    xcb_connection_t *c = connection();
    if (!c || !owner || !onGuiThread())
        return false;
    RootWindowTracker *tracker = RootWindowTracker::instance(c);
    if (!tracker)
        return false;
    (tracker->*add)(owner, std::move(changed));
    return true;
}

} // namespace

bool watchActiveWindow(QObject *owner, std::function<void()> changed)
{
    return watchRoot(owner, std::move(changed), &RootWindowTracker::watch);
}

bool watchSessionClients(QObject *owner, std::function<void()> changed)
{
    return watchRoot(owner, std::move(changed), &RootWindowTracker::watchSession);
}

bool available() { return connection() != nullptr; }

std::optional<qint32> activeWindowPid()
{
    xcb_connection_t *c = connection();
    if (!c)
        return std::nullopt;
    // The events that keep the answer fresh are read on the GUI thread only.
    if (RootWindowTracker *tracker = onGuiThread() ? RootWindowTracker::instance(c) : nullptr)
        return tracker->pid();
    return queryActiveWindow(c).pid;
}

int requestClose(const QList<qint32> &pids)
{
    xcb_connection_t *c = connection();
    if (!c || pids.isEmpty())
        return 0;
    const QSet<qint32> wanted(pids.begin(), pids.end());
    const xcb_window_t root = rootWindow(c);
    const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");
    const xcb_atom_t closeAtom = atom(c, "_NET_CLOSE_WINDOW");
    const auto clients = property32(c, root, atom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 4096);
    int asked = 0;
    for (uint32_t w : clients) {
        const auto pid = property32(c, w, pidAtom, XCB_ATOM_CARDINAL, 1);
        if (pid.isEmpty() || !wanted.contains(qint32(pid[0])))
            continue;
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = w;
        ev.type = closeAtom;
        ev.data.data32[0] = XCB_CURRENT_TIME;
        ev.data.data32[1] = 2; // source: a pager or taskbar, i.e. on the user's behalf
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&ev));
        ++asked;
    }
    xcb_flush(c);
    return asked;
}

bool setSkipTaskbar(quint32 window, bool skip)
{
    xcb_connection_t *c = connection();
    if (!c || window == XCB_WINDOW_NONE)
        return false;
    const xcb_atom_t stateAtom = atom(c, "_NET_WM_STATE");
    const xcb_atom_t skipAtom = atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    if (stateAtom == XCB_ATOM_NONE || skipAtom == XCB_ATOM_NONE)
        return false;

    // A withdrawn window carries its wish in its own property, which the
    // window manager reads when the window is mapped ...
    QList<uint32_t> states = property32(c, window, stateAtom, XCB_ATOM_ATOM, 64);
    states.removeAll(skipAtom);
    if (skip)
        states << skipAtom;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, stateAtom, XCB_ATOM_ATOM, 32, uint32_t(states.size()),
                        states.constData());

    // ... while a mapped window must ask the window manager.
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = stateAtom;
    ev.data.data32[0] = skip ? 1 : 0; // _NET_WM_STATE_ADD / _REMOVE
    ev.data.data32[1] = skipAtom;
    ev.data.data32[2] = 0;
    ev.data.data32[3] = 1; // source: a normal application
    xcb_send_event(c, 0, rootWindow(c), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&ev));
    xcb_flush(c);
    return true;
}

} // namespace Platform::X11Session
