/*
 * Tells whether a tray manager is running and calls back when that may have changed, by following
 * the owner of the _NET_SYSTEM_TRAY_S0 selection. Both public functions take Qt's own xcb
 * connection and get the shared Tracker for it, created on first use and then installed as a
 * native event filter. A manager's announcement or the end of the owner's window makes the Tracker
 * read the owner again, then call its watchers. All of this stays on the GUI thread, so the shared
 * state has no lock.
 */
#include "Platform/desktop/X11SystemTray.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QList>
#include <QPointer>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace Platform::X11SystemTray {

namespace {

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

xcb_connection_t *connection()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    // Callers on another thread get null, which present() and watch() turn into false.
    if (!app || QThread::currentThread() != app->thread())
        return nullptr;
    auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t *c, const char *name)
{
    // Waits for the server's answer. The 0 has the atom created when it is unknown, so comparing
    // works even before a tray has used the name.
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Adds `mask` to the events this connection hears from `window`, keeping
// what it (Qt, or another of our watchers) selected already.
void addEvents(xcb_connection_t *c, xcb_window_t window, uint32_t mask)
{
    // Setting a mask replaces this connection's whole mask on the window, so the present bits are
    // read first.
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    if (!attributes)
        return; // the window is gone already
    const uint32_t events = attributes->your_event_mask | mask;
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &events);
}

// Follows the tray of the first screen through the events Qt reads from its
// own connection. Lives on the GUI thread, with the application.
class Tracker : public QObject, public QAbstractNativeEventFilter {
public:
    static Tracker *instance(xcb_connection_t *c)
    {
        // The application owns the Tracker as its parent; the QPointer turns null when it goes,
        // instead of dangling.
        static QPointer<Tracker> tracker;
        if (!tracker || tracker->connection_ != c) {
            xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
            const xcb_atom_t selection = internAtom(c, "_NET_SYSTEM_TRAY_S0");
            const xcb_atom_t manager = internAtom(c, "MANAGER");
            // Checked before the old Tracker is deleted, so a failure here leaves it in place.
            if (!screens.rem || selection == XCB_ATOM_NONE || manager == XCB_ATOM_NONE)
                return nullptr;
            delete tracker.data();
            tracker = new Tracker(c, screens.data->root, selection, manager);
        }
        return tracker;
    }
    ~Tracker() override
    {
        // Null when the application is itself being destroyed and deletes this child.
        if (auto *app = QCoreApplication::instance())
            app->removeNativeEventFilter(this);
    }

    bool present() const { return owner_ != XCB_WINDOW_NONE; }

    void watch(QObject *owner, std::function<void()> changed)
    {
        watchers_.append({QPointer<QObject>(owner), std::move(changed)});
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        // The top bit marks an event sent by another client, as MANAGER messages are: 161 becomes
        // 33, XCB_CLIENT_MESSAGE.
        switch (event->response_type & ~0x80) {
        case XCB_CLIENT_MESSAGE: {
            const auto *m = static_cast<const xcb_client_message_event_t *>(message);
            // Managers of other selections send MANAGER too; the second data word names the
            // selection taken.
            if (m->type == manager_ && m->format == 32 && m->data.data32[1] == selection_)
                ownerChanged();
            break;
        }
        case XCB_DESTROY_NOTIFY:
            if (static_cast<const xcb_destroy_notify_event_t *>(message)->window == owner_)
                ownerChanged();
            break;
        default: break;
        }
        return false; // Qt still sees every event
    }

private:
    struct Watcher {
        QPointer<QObject> owner;
        std::function<void()> changed;
    };

    Tracker(xcb_connection_t *c, xcb_window_t root, xcb_atom_t selection, xcb_atom_t manager)
        : QObject(QCoreApplication::instance()), connection_(c), selection_(selection), manager_(manager)
    {
        // A starting manager tells the root window's structure listeners.
        addEvents(c, root, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
        // Read after the root events are selected, so a manager starting in between is either in
        // this reply or announced later.
        followOwner();
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    // Who owns the selection now; its window's end is the tray's.
    void followOwner()
    {
        Reply<xcb_get_selection_owner_reply_t> reply(
            xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, selection_), nullptr));
        owner_ = reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
        if (owner_ != XCB_WINDOW_NONE)
            addEvents(connection_, owner_, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
        // The mask change has no reply to wait for and could otherwise stay in the output buffer.
        xcb_flush(connection_);
    }

    void ownerChanged()
    {
        // Done first, so a watcher that calls present() gets the new answer.
        followOwner();
        watchers_.removeIf([](const Watcher &w) { return w.owner.isNull(); });
        const QList<Watcher> current = watchers_; // a watcher may add another
        // The owner is tested again because an earlier callback may have deleted it.
        for (const Watcher &w : current)
            if (w.owner)
                w.changed();
    }

    xcb_connection_t *connection_;
    xcb_atom_t selection_;
    xcb_atom_t manager_;
    xcb_window_t owner_ = XCB_WINDOW_NONE;
    QList<Watcher> watchers_;
};

} // namespace

bool present()
{
    xcb_connection_t *c = connection();
    Tracker *tracker = c ? Tracker::instance(c) : nullptr;
    return tracker && tracker->present();
}

bool watch(QObject *owner, std::function<void()> changed)
{
    xcb_connection_t *c = connection();
    // A null owner is refused, since its entry would be dropped at the next change without a call.
    Tracker *tracker = c && owner ? Tracker::instance(c) : nullptr;
    if (!tracker)
        return false;
    tracker->watch(owner, std::move(changed));
    return true;
}

} // namespace Platform::X11SystemTray
