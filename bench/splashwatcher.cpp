/*
 * Watches an X server for the moment a given program's splash appears. Connect must succeed first:
 * it opens the connection, asks for events on the root window's children and looks up the atoms
 * that IsSplashOf compares with. WaitForSplash then alternates between draining the queued events
 * and sleeping in WaitForEvents on two descriptors, the X socket and the one that tells of the
 * program's end. Creation times are noted for every window, since its owner is looked up only when
 * it is mapped.
 */
#include "splashwatcher.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <iterator>
#include <memory>
#include <poll.h>
#include <utility>
#include <vector>

namespace {

// The top bit of an event's type says it came from SendEvent, not the server.
constexpr std::uint8_t SendEventBit = 0x80;
// A window of Qt's carries three types at most (splash, KDE's override, normal).
constexpr std::uint32_t TypeWords = 8;
constexpr std::uint32_t PidWords = 1;
constexpr std::uint32_t FromFirstWord = 0;
constexpr std::uint8_t KeepProperty = 0;
constexpr std::uint8_t CreateIfMissing = 0;
// Bits per item. The server answers format 0 for a property the window does not have, so this one
// comparison rejects both a missing property and one of another width.
constexpr std::uint8_t WordFormat = 32;

const char *const PidAtomName = "_NET_WM_PID";
const char *const TypeAtomName = "_NET_WM_WINDOW_TYPE";
const char *const SplashTypeAtomName = "_NET_WM_WINDOW_TYPE_SPLASH";

// XCB allocates replies, events and errors with malloc, so they must go back through free, not
// delete.
template<typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

template<typename T>
XcbReply<T> own(T *reply)
{
    return XcbReply<T>(reply, &std::free);
}

// The 32-bit words of a property, or none when the window has gone or holds
// something else under that name.
std::vector<std::uint32_t> words(xcb_connection_t *connection, xcb_get_property_cookie_t cookie)
{
    xcb_generic_error_t *failure = nullptr;
    const auto reply = own(xcb_get_property_reply(connection, cookie, &failure));
    std::free(failure);
    if (!reply || reply->format != WordFormat)
        return {};
    const auto *first = static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
    // XCB gives the length in bytes: 8 bytes make 2 words. The words are copied out because the
    // reply is freed on return.
    const auto count = static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) / sizeof(std::uint32_t);
    return {first, first + count};
}

} // namespace

SplashWatcher::SplashWatcher(QString display)
    : m_display(std::move(display))
{
}

SplashWatcher::~SplashWatcher()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool SplashWatcher::Connect(QString &error)
{
    int screenNumber = 0;
    // xcb_connect returns an object even when it fails, so failure is asked for separately and the
    // destructor disconnects in both cases.
    m_connection = xcb_connect(m_display.toLocal8Bit().constData(), &screenNumber);
    if (xcb_connection_has_error(m_connection)) {
        error = QStringLiteral("cannot connect to the X server at %1").arg(m_display);
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // The display name may select a screen: for ":0.1" screenNumber is 1 and the iterator steps
    // once, to the second root window.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    m_root = screens.data->root;

    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // The checked request waits for the server's verdict, so the event mask is in force once this
    // passes. Windows created earlier are not reported, hence a program to be timed has to start
    // after Connect.
    xcb_generic_error_t *failure =
        xcb_request_check(m_connection, xcb_change_window_attributes_checked(m_connection, m_root, XCB_CW_EVENT_MASK, &mask));
    if (failure) {
        error = QStringLiteral("cannot watch the root window of %1 (X error %2)").arg(m_display).arg(failure->error_code);
        std::free(failure);
        return false;
    }
    m_pidAtom = Intern(PidAtomName);
    m_typeAtom = Intern(TypeAtomName);
    m_splashTypeAtom = Intern(SplashTypeAtomName);
    if (m_pidAtom == XCB_ATOM_NONE || m_typeAtom == XCB_ATOM_NONE || m_splashTypeAtom == XCB_ATOM_NONE) {
        error = QStringLiteral("the X server at %1 gave no atoms").arg(m_display);
        return false;
    }
    return true;
}

std::uint32_t SplashWatcher::Intern(const char *name)
{
    const auto length = static_cast<std::uint16_t>(std::strlen(name));
    // Creates the atom if no client has named it yet. Looking up existing ones only could give
    // none on a fresh server, before the first program that uses the name has started.
    const auto reply = own(xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, CreateIfMissing, length, name), nullptr));
    return reply ? reply->atom : static_cast<std::uint32_t>(XCB_ATOM_NONE);
}

// Qt writes both properties before it maps a window, so they are there when
// its MapNotify arrives.
bool SplashWatcher::IsSplashOf(std::uint32_t window, pid_t pid)
{
    // Both requests go out before either reply is awaited, which costs one round trip instead of
    // two while the splash is being timed.
    const auto pidCookie = xcb_get_property(m_connection, KeepProperty, window, m_pidAtom, XCB_ATOM_CARDINAL,
                                            FromFirstWord, PidWords);
    const auto typeCookie = xcb_get_property(m_connection, KeepProperty, window, m_typeAtom, XCB_ATOM_ATOM,
                                             FromFirstWord, TypeWords);
    const std::vector<std::uint32_t> owner = words(m_connection, pidCookie);
    const std::vector<std::uint32_t> types = words(m_connection, typeCookie);
    // A window without a readable process id gives an empty owner and is rejected. The splash type
    // may stand anywhere in the list, as a window can name several types in order of preference.
    return owner.size() == PidWords && owner.front() == static_cast<std::uint32_t>(pid)
        && std::find(types.begin(), types.end(), m_splashTypeAtom) != types.end();
}

std::optional<SplashSighting> SplashWatcher::WaitForSplash(pid_t pid, int endDescriptor,
                                                           std::chrono::milliseconds limit, QString &error)
{
    const BenchClock::Instant deadline = BenchClock::Now() + limit;
    std::map<std::uint32_t, BenchClock::Instant> created;
    // The first window created by any client, not filtered by process id: other programs opening
    // windows on this display would shift it.
    std::optional<BenchClock::Instant> firstWindow;
    for (;;) {
        // A property reply read earlier may have brought events along with
        // it: take what is queued before sleeping on the socket.
        while (const auto event = own(xcb_poll_for_event(m_connection))) {
            const BenchClock::Instant at = BenchClock::Now();
            // Without the mask, an event sent by a client would match neither case: a map event,
            // type 19, arrives as 147 when sent that way.
            const auto type = static_cast<std::uint8_t>(event->response_type & ~SendEventBit);
            if (type == XCB_CREATE_NOTIFY) {
                const auto *notify = reinterpret_cast<const xcb_create_notify_event_t *>(event.get());
                created.emplace(notify->window, at);
                if (!firstWindow)
                    firstWindow = at;
            } else if (type == XCB_MAP_NOTIFY) {
                const auto *notify = reinterpret_cast<const xcb_map_notify_event_t *>(event.get());
                if (IsSplashOf(notify->window, pid)) {
                    const auto creation = created.find(notify->window);
                    // A window created before the events were asked for has no entry; its map time
                    // then stands in for its creation.
                    const BenchClock::Instant splashCreated = creation != created.end() ? creation->second : at;
                    return SplashSighting{firstWindow.value_or(splashCreated), splashCreated, at, notify->window,
                                          notify->override_redirect != 0};
                }
            }
        }
        // xcb_poll_for_event returns null both for an empty queue and for a broken connection, so
        // the two are told apart here, before sleeping.
        if (xcb_connection_has_error(m_connection)) {
            error = QStringLiteral("lost the connection to the X server at %1").arg(m_display);
            return std::nullopt;
        }
        // Rounded up, so that 0.4 ms left sleeps 1 ms rather than reporting time up early. The
        // clamp to zero is needed because a negative timeout makes poll wait without limit.
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - BenchClock::Now());
        switch (WaitForEvents(endDescriptor, std::max(remaining, std::chrono::milliseconds::zero()))) {
        case Wake::Events:
            break;
        case Wake::ProgramEnded:
            error = QStringLiteral("the program ended before its splash was mapped");
            return std::nullopt;
        case Wake::TimeUp:
            error = QStringLiteral("no splash mapped within %1 ms").arg(limit.count());
            return std::nullopt;
        case Wake::Failed:
            error = QStringLiteral("poll: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return std::nullopt;
        }
    }
}

SplashWatcher::Wake SplashWatcher::WaitForEvents(int endDescriptor, std::chrono::milliseconds limit)
{
    pollfd watched[] = {{xcb_get_file_descriptor(m_connection), POLLIN, 0}, {endDescriptor, POLLIN, 0}};
    const int ready = ::poll(watched, std::size(watched), static_cast<int>(limit.count()));
    // An interrupted poll counts as a wake for events: the caller finds the queue empty, works out
    // the time left from the fixed deadline and sleeps again, so signals do not lengthen the
    // limit.
    if (ready < 0)
        return errno == EINTR ? Wake::Events : Wake::Failed;
    if (ready == 0)
        return Wake::TimeUp;
    // Whatever the X server sent before the program ended is read first.
    return (watched[0].revents & POLLIN) != 0 ? Wake::Events : Wake::ProgramEnded;
}
