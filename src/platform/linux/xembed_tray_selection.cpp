/*
 * Follows the owner of the X11 tray selection on a separate xcb connection, driven by Qt's event
 * loop. open() subscribes to owner changes, reads the present owner and attaches a socket
 * notifier; after that drain() runs when the socket is readable and updates m_owned. close()
 * serves a failed open(), a broken connection and destruction alike, and can be called repeatedly.
 */
#include "platform/linux/xembed_tray_selection.h"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <QByteArray>
#include <QSocketNotifier>
#include <cstdlib>
#include <memory>

#include "base/debug_log.h"

namespace {
// xcb replies are allocated with malloc, so they are released with free() when the scope ends; a
// null reply is skipped.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T>
Reply<T> reply(T* r) {
    return Reply<T>(r, &std::free);
}
}  // namespace

XEmbedTraySelection::XEmbedTraySelection(QObject* parent) : QObject(parent) {
    if (!open()) close();
}

XEmbedTraySelection::~XEmbedTraySelection() {
    close();
}

bool XEmbedTraySelection::open() {
    int screenNumber = 0;
    m_conn = xcb_connect(nullptr, &screenNumber);
    // xcb_connect() does not return null: a failed connection is still an object to disconnect,
    // which the constructor does through close().
    if (xcb_connection_has_error(m_conn)) return false;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_conn));
    // rem counts the screens left and is 0 past the last one.
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) return false;
    const xcb_window_t root = it.data->root;

    const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(m_conn, &xcb_xfixes_id);
    if (!fixes || !fixes->present) {
        VLOG() << "tray host: no XFixes on this display; the X11 tray goes unseen";
        return false;
    }
    // The server assigns extension event numbers at run time, so this one has to be computed for
    // each connection.
    m_notifyEvent = fixes->first_event + XCB_XFIXES_SELECTION_NOTIFY;
    // XFixes wants the client's version before any other request; the reply is fetched only to be
    // freed.
    reply(xcb_xfixes_query_version_reply(
        m_conn, xcb_xfixes_query_version(m_conn, XCB_XFIXES_MAJOR_VERSION, 0), nullptr));

    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screenNumber);
    // The 0 has the atom created when it is missing, so the watch works before any tray has run.
    auto atom = reply(xcb_intern_atom_reply(
        m_conn, xcb_intern_atom(m_conn, 0, uint16_t(name.size()), name.constData()), nullptr));
    if (!atom) return false;
    m_atom = atom->atom;
    xcb_xfixes_select_selection_input(m_conn, root, m_atom,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    // Asked after the watch is in place, so no change can fall between the two.
    auto owner = reply(
        xcb_get_selection_owner_reply(m_conn, xcb_get_selection_owner(m_conn, m_atom), nullptr));
    m_owned = owner && owner->owner != XCB_NONE;
    xcb_flush(m_conn);

    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_conn), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &XEmbedTraySelection::drain);
    return true;
}

void XEmbedTraySelection::drain() {
    const bool before = m_owned;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_conn)) {
        // The top bit marks events sent by another client and is masked off.
        if ((event->response_type & 0x7f) == m_notifyEvent) {
            const auto* notify = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event);
            if (notify->selection == m_atom) m_owned = notify->owner != XCB_NONE;
        }
        std::free(event);
    }
    if (xcb_connection_has_error(m_conn)) {
        VLOG() << "tray host: the display connection broke";
        m_owned = false;
        close();
    }
    // Compared after the whole queue is read, so a tray that leaves and returns within one batch
    // emits nothing.
    if (m_owned != before) emit ownedChanged(m_owned);
}

void XEmbedTraySelection::close() {
    // May run inside the notifier's own signal.
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
    }
    m_notifier = nullptr;
    if (m_conn) xcb_disconnect(m_conn);
    m_conn = nullptr;
}
