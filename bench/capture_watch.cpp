// The capture key bench's eyes and hands on the X server: one persistent client that presses keys
// (XTest) and asks for activations itself, and stamps on one clock (CLOCK_MONOTONIC, ms) what a
// person would go by: the chord's Space pressed and seen on the server, a request to activate a
// window (both clocks start as the watcher sends the press or the request), the
// window manager's active window changing, and a window coming on screen (mapped, where the screen
// shows it, with a shape and an opacity that show something) and holding the keyboard focus with
// no grab keeping the keys from it (what is typed reaches it).
// No program is started per step and nothing is polled: every stamp is the arrival of an event.
//
// Commands on standard input, one a line; each answers with one line on standard output:
//   activate W   asks the window manager to activate window W (as a pager does) and waits until
//                W is on screen and the keys reach it; answers with the stamps (JSON)
//   chord        Alt held, then Space pressed as a hand does; waits for the window that takes the
//                keyboard after it to be on screen; answers with the stamps (JSON)
//   await        the same wait for a window some other action brings (no key pressed)
//   tap escape   presses and lets go of Escape; answers "ok"
//   until-active W [ms]       waits until the window manager names W active; "ok" or "timeout"
//   until-not-active W [ms]   waits until it names another; "ok" or "timeout"
//   quit
#include <xcb/damage.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <poll.h>
#include <unistd.h>

namespace {

double now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// What the watcher knows of a window, kept from its events.
struct Win {
    uint32_t parent = 0;
    int x = 0, y = 0, w = 0, h = 0;
    bool mapped = false;
    bool shapedEmpty = false;  // a bounding shape with nothing in it
    bool hasOpacity = false;   // _NET_WM_WINDOW_OPACITY set
    uint32_t opacity = 0xffffffffu;
};

struct Stamps {
    double start = 0;     // the Space pressed, the activation asked, or the wait begun
    double space = 0;     // the Space seen on the server (its raw key press)
    double request = 0;   // a _NET_ACTIVE_WINDOW request for the window seen on the root
    double focus = 0;     // the window got the keyboard focus
    double keys = 0;      // and no grab keeps the keys from it: what is typed reaches it
    double active = 0;    // the window manager named it active
    double mapped = 0;    // it and its frame mapped
    double placed = 0;    // mostly on the screen
    double shaped = 0;    // its shape shows something
    double opaque = 0;    // its opacity (the frame's, as the compositor reads it) above nothing
    double full = 0;      // fully opaque
    double painted = 0;   // its first drawing since the start (damage)
    double visible = 0;   // all of mapped, placed, shaped and opaque
    double done = 0;      // visible and the keys reaching it
};

class Watcher
{
public:
    bool open();
    int run();

private:
    xcb_connection_t *c = nullptr;
    xcb_window_t root = 0;
    int screenW = 0, screenH = 0;
    uint8_t xiOpcode = 0, shapeEvent = 0, damageEvent = 0;
    xcb_atom_t activeAtom = 0, clientListAtom = 0, opacityAtom = 0;
    xcb_keycode_t altCode = 0, spaceCode = 0, escapeCode = 0;
    std::map<uint32_t, Win> wins;      // clients and their ancestors below the root
    std::set<uint32_t> clients;        // the window manager's client list
    std::map<uint32_t, uint32_t> damages;
    uint32_t active = 0, focused = 0;
    bool grabbed = false;     // a keyboard grab is on
    uint32_t grabWindow = 0;  // and its window, when one of those watched
    uint32_t keysGo() const { return grabbed ? grabWindow : focused; }

    // The wait under way.
    enum class Wait { none, window, active, notActive } wait = Wait::none;
    uint32_t target = 0;        // the window waited for (0: the first to take the keyboard)
    uint32_t before = 0;        // the window focused when the wait began
    bool chordSent = false;     // Space pressed, its stamp awaited
    double deadline = 0;
    Stamps s;
    std::map<uint32_t, Stamps> seen; // per window, while the target is not known
    struct Fake {
        double at;
        uint8_t type;
        xcb_keycode_t code;
    };
    std::deque<Fake> fakes;

    std::string input;
    const bool log = std::getenv("CAPTURE_WATCH_LOG") != nullptr;

    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *r =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : 0;
        std::free(r);
        return a;
    }
    std::string atomName(xcb_atom_t a)
    {
        xcb_get_atom_name_reply_t *r = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, a), nullptr);
        std::string out = r ? std::string(xcb_get_atom_name_name(r), size_t(xcb_get_atom_name_name_length(r))) : "";
        std::free(r);
        return out;
    }
    std::vector<uint32_t> prop32(uint32_t window, xcb_atom_t property, xcb_atom_t type)
    {
        std::vector<uint32_t> out;
        xcb_get_property_reply_t *r =
            xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1024), nullptr);
        if (r && r->format == 32) {
            const auto *v = static_cast<const uint32_t *>(xcb_get_property_value(r));
            out.assign(v, v + xcb_get_property_value_length(r) / 4);
        }
        std::free(r);
        return out;
    }
    void readOpacity(uint32_t window)
    {
        auto it = wins.find(window);
        if (it == wins.end())
            return;
        const std::vector<uint32_t> v = prop32(window, opacityAtom, XCB_ATOM_CARDINAL);
        it->second.hasOpacity = !v.empty();
        it->second.opacity = v.empty() ? 0xffffffffu : v[0];
    }
    void readShape(uint32_t window)
    {
        xcb_shape_get_rectangles_reply_t *r = xcb_shape_get_rectangles_reply(
            c, xcb_shape_get_rectangles(c, window, XCB_SHAPE_SK_BOUNDING), nullptr);
        if (r) {
            wins[window].shapedEmpty = r->rectangles_len == 0;
            std::free(r);
        }
    }

    // Follows a window and its ancestors below the root, and reads what they are now.
    void follow(uint32_t window)
    {
        uint32_t w = window;
        while (w && w != root && !wins.count(w)) {
            const uint32_t mask =
                XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_FOCUS_CHANGE;
            xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, &mask);
            xcb_shape_select_input(c, w, 1);
            Win &info = wins[w];
            xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
            xcb_query_tree_reply_t *t = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
            xcb_get_window_attributes_reply_t *a =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
            if (g) {
                info.x = g->x, info.y = g->y, info.w = g->width, info.h = g->height;
            }
            if (t)
                info.parent = t->parent;
            if (a)
                info.mapped = a->map_state != XCB_MAP_STATE_UNMAPPED;
            const bool gone = !g || !t;
            std::free(g);
            std::free(t);
            std::free(a);
            if (gone) {
                wins.erase(w);
                return;
            }
            readOpacity(w);
            readShape(w);
            w = wins[w].parent;
        }
        if (window && !damages.count(window)) {
            const uint32_t d = xcb_generate_id(c);
            xcb_damage_create(c, d, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
            damages[window] = d;
        }
    }
    void readClients()
    {
        for (uint32_t w : prop32(root, clientListAtom, XCB_ATOM_WINDOW)) {
            if (clients.insert(w).second)
                follow(w);
        }
    }

    // The window and every ancestor below the root mapped.
    bool mappedUp(uint32_t window) const
    {
        for (uint32_t w = window; w && w != root;) {
            auto it = wins.find(w);
            if (it == wins.end() || !it->second.mapped)
                return false;
            w = it->second.parent;
        }
        return true;
    }
    uint32_t topLevel(uint32_t window) const
    {
        uint32_t w = window;
        for (auto it = wins.find(w); it != wins.end() && it->second.parent != root; it = wins.find(w))
            w = it->second.parent;
        return w;
    }
    bool placed(uint32_t window) const
    {
        auto it = wins.find(window);
        if (it == wins.end())
            return false;
        int x = 0, y = 0;
        for (uint32_t w = window; w && w != root;) {
            auto a = wins.find(w);
            if (a == wins.end())
                return false;
            x += a->second.x, y += a->second.y;
            w = a->second.parent;
        }
        const int iw = std::max(0, std::min(x + it->second.w, screenW) - std::max(x, 0));
        const int ih = std::max(0, std::min(y + it->second.h, screenH) - std::max(y, 0));
        return 2LL * iw * ih >= 1LL * it->second.w * it->second.h && it->second.w > 0;
    }
    bool shaped(uint32_t window) const
    {
        for (uint32_t w : {window, topLevel(window)}) {
            auto it = wins.find(w);
            if (it == wins.end() || it->second.shapedEmpty)
                return false;
        }
        return true;
    }
    // As a compositor reads it: the top-level window's, which a window manager copies from its
    // client; the client's own when nothing was copied.
    uint32_t opacity(uint32_t window) const
    {
        auto top = wins.find(topLevel(window));
        if (top != wins.end() && top->second.hasOpacity)
            return top->second.opacity;
        auto it = wins.find(window);
        return it == wins.end() ? 0 : it->second.opacity;
    }

    Stamps &stampsFor(uint32_t window)
    {
        if (target)
            return s;
        Stamps &st = seen[window];
        st.start = s.start;
        return st;
    }
    static void mark(double &slot, double at)
    {
        if (slot == 0)
            slot = at;
    }
    static void unmark(double &slot) { slot = 0; }
    // Whether each state holds for `window` now, stamped as of `at`.
    void assess(uint32_t window, double at)
    {
        if (wait != Wait::window || !window || !clients.count(window) || (target && window != target))
            return;
        if (!target && (window == before || !s.start))
            return;
        Stamps &st = stampsFor(window);
        auto hold = [&](double &slot, bool now) { now ? mark(slot, at) : unmark(slot); };
        hold(st.mapped, mappedUp(window));
        hold(st.placed, placed(window));
        hold(st.shaped, shaped(window));
        hold(st.opaque, opacity(window) > 0);
        hold(st.full, opacity(window) == 0xffffffffu);
        hold(st.focus, focused == window);
        hold(st.keys, keysGo() == window);
        hold(st.active, active == window);
        hold(st.visible, st.mapped && st.placed && st.shaped && st.opaque);
        if (st.visible && st.keys && !target) {
            const double space = s.space;
            target = window, s = st, s.space = space;
        }
        if (target == window && s.visible && s.keys && s.done == 0) {
            s.done = at;
            finish();
        }
    }
    void assessAll(double at)
    {
        if (target) {
            assess(target, at);
            return;
        }
        for (uint32_t w : std::vector<uint32_t>(clients.begin(), clients.end()))
            assess(w, at);
    }
    // The client whose state an event on `window` (itself or an ancestor) may change.
    void assessUnder(uint32_t window, double at)
    {
        for (uint32_t w : std::vector<uint32_t>(clients.begin(), clients.end())) {
            for (uint32_t a = w; a && a != root;) {
                if (a == window) {
                    assess(w, at);
                    break;
                }
                auto it = wins.find(a);
                a = it == wins.end() ? 0 : it->second.parent;
            }
        }
    }

    void onEvent(xcb_generic_event_t *ev, double at);
    void command(const std::string &line);
    void finish();
    void reply(const std::string &text)
    {
        std::fputs(text.c_str(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    void fake(uint8_t type, xcb_keycode_t code)
    {
        xcb_test_fake_input(c, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(c);
    }
    void askActivate(uint32_t window)
    {
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = window;
        ev.type = activeAtom;
        ev.data.data32[0] = 2; // a pager's request, as xdotool makes it
        ev.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&ev));
        xcb_flush(c);
    }
};

bool Watcher::open()
{
    c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c))
        return false;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    root = screen->root;
    screenW = screen->width_in_pixels;
    screenH = screen->height_in_pixels;
    const xcb_query_extension_reply_t *xi = xcb_get_extension_data(c, &xcb_input_id);
    const xcb_query_extension_reply_t *shape = xcb_get_extension_data(c, &xcb_shape_id);
    const xcb_query_extension_reply_t *damage = xcb_get_extension_data(c, &xcb_damage_id);
    const xcb_query_extension_reply_t *test = xcb_get_extension_data(c, &xcb_test_id);
    if (!xi || !xi->present || !shape || !shape->present || !damage || !damage->present || !test || !test->present)
        return false;
    xiOpcode = xi->major_opcode;
    shapeEvent = shape->first_event;
    damageEvent = damage->first_event;
    std::free(xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
    std::free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    activeAtom = atom("_NET_ACTIVE_WINDOW");
    clientListAtom = atom("_NET_CLIENT_LIST");
    opacityAtom = atom("_NET_WM_WINDOW_OPACITY");
    // The server's raw keys reach every client that asks, whatever grab is on.
    struct {
        xcb_input_event_mask_t head;
        uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS)};
    xcb_input_xi_select_events(c, root, 1, &mask.head);
    const uint32_t rootMask =
        XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_FOCUS_CHANGE;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &rootMask);
    xcb_key_symbols_t *syms = xcb_key_symbols_alloc(c);
    auto code = [&](uint32_t sym) {
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(syms, sym);
        const xcb_keycode_t k = codes ? codes[0] : 0;
        std::free(codes);
        return k;
    };
    altCode = code(0xffe9);
    spaceCode = code(0x20);
    escapeCode = code(0xff1b);
    xcb_key_symbols_free(syms);
    readClients();
    const std::vector<uint32_t> a = prop32(root, activeAtom, XCB_ATOM_WINDOW);
    active = a.empty() ? 0 : a[0];
    xcb_get_input_focus_reply_t *f = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    focused = f ? f->focus : 0;
    std::free(f);
    xcb_flush(c);
    return altCode && spaceCode && escapeCode;
}

void Watcher::finish()
{
    char buf[512];
    auto rel = [&](double t) { return t ? t - s.start : -1.0; };
    std::snprintf(buf, sizeof buf,
                  "{\"window\": %u, \"start\": %.3f, \"space\": %.3f, \"request\": %.3f, \"focus\": %.3f, \"keys\": %.3f, \"active\": %.3f, "
                  "\"mapped\": %.3f, \"placed\": %.3f, \"shaped\": %.3f, \"opaque\": %.3f, \"full\": %.3f, "
                  "\"painted\": %.3f, \"visible\": %.3f, \"done\": %.3f}",
                  target, s.start, rel(s.space), rel(s.request), rel(s.focus), rel(s.keys), rel(s.active), rel(s.mapped), rel(s.placed),
                  rel(s.shaped), rel(s.opaque), rel(s.full), rel(s.painted), rel(s.visible), rel(s.done));
    wait = Wait::none;
    reply(buf);
}

void Watcher::onEvent(xcb_generic_event_t *ev, double at)
{
    const uint8_t type = ev->response_type & 0x7f;
    const bool synthetic = ev->response_type & 0x80;
    if (log) {
        // The event's type and its first words, for a person reading along (CAPTURE_WATCH_LOG).
        const auto *w = reinterpret_cast<const uint32_t *>(ev);
        std::string name;
        if (type == XCB_PROPERTY_NOTIFY)
            name = atomName(reinterpret_cast<const xcb_property_notify_event_t *>(ev)->atom);
        std::fprintf(stderr, "%.3f ev %u%s d%u %08x %08x %08x %08x %s\n", at, type, synthetic ? "s" : "",
                     unsigned(reinterpret_cast<const uint8_t *>(ev)[1]), w[1], w[2], w[3], w[4], name.c_str());
    }
    if (type == XCB_GE_GENERIC) {
        auto *ge = reinterpret_cast<xcb_ge_generic_event_t *>(ev);
        if (ge->extension == xiOpcode && ge->event_type == XCB_INPUT_RAW_KEY_PRESS) {
            auto *raw = reinterpret_cast<xcb_input_raw_key_press_event_t *>(ev);
            if (chordSent && raw->detail == spaceCode) {
                chordSent = false;
                s.space = at;
            }
        }
        return;
    }
    if (type == shapeEvent && shapeEvent) {
        auto *sh = reinterpret_cast<xcb_shape_notify_event_t *>(ev);
        if (sh->shape_kind == XCB_SHAPE_SK_BOUNDING && wins.count(sh->affected_window)) {
            wins[sh->affected_window].shapedEmpty = sh->shaped && (sh->extents_width == 0 || sh->extents_height == 0);
            assessUnder(sh->affected_window, at);
        }
        return;
    }
    if (type == uint8_t(damageEvent + XCB_DAMAGE_NOTIFY) && damageEvent) {
        auto *d = reinterpret_cast<xcb_damage_notify_event_t *>(ev);
        xcb_damage_subtract(c, d->damage, XCB_NONE, XCB_NONE);
        xcb_flush(c);
        if (wait == Wait::window && s.start && (!target || target == d->drawable)
            && (target || d->drawable != before) && clients.count(d->drawable))
            mark(stampsFor(d->drawable).painted, at);
        return;
    }
    switch (type) {
    case XCB_CLIENT_MESSAGE: {
        auto *cm = reinterpret_cast<xcb_client_message_event_t *>(ev);
        if (cm->type == activeAtom && wait == Wait::window && s.start && (!target || cm->window == target)
            && cm->window != before)
            mark(stampsFor(cm->window).request, at);
        break;
    }
    case XCB_PROPERTY_NOTIFY: {
        auto *p = reinterpret_cast<xcb_property_notify_event_t *>(ev);
        if (p->window == root && p->atom == activeAtom) {
            const std::vector<uint32_t> a = prop32(root, activeAtom, XCB_ATOM_WINDOW);
            active = a.empty() ? 0 : a[0];
            if (wait == Wait::active && active == target) {
                wait = Wait::none;
                reply("ok");
            } else if (wait == Wait::notActive && active != target) {
                wait = Wait::none;
                reply("ok");
            }
            assessAll(at);
        } else if (p->window == root && p->atom == clientListAtom) {
            readClients();
        } else if (p->atom == opacityAtom && wins.count(p->window)) {
            readOpacity(p->window);
            assessUnder(p->window, at);
        }
        break;
    }
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT: {
        // The focus window gets Ancestor, Inferior or Nonlinear; the windows between, Virtual.
        // A keyboard grab's start and end come as focus events of their own modes: while one is on
        // the keys go to its window (the focus window when it grabs itself), not to the focus.
        auto *f = reinterpret_cast<xcb_focus_in_event_t *>(ev);
        const bool in = type == XCB_FOCUS_IN;
        const bool own = f->detail == XCB_NOTIFY_DETAIL_ANCESTOR || f->detail == XCB_NOTIFY_DETAIL_NONLINEAR
                         || (in && f->detail == XCB_NOTIFY_DETAIL_INFERIOR);
        if (f->mode == XCB_NOTIFY_MODE_GRAB) {
            grabbed = true;
            if (in && own)
                grabWindow = f->event;
            else if (!in)
                grabWindow = 0;
        } else {
            if (f->mode == XCB_NOTIFY_MODE_UNGRAB)
                grabbed = false, grabWindow = 0;
            if (in && own)
                focused = f->event;
            else if (!in && own && focused == f->event)
                focused = 0;
        }
        assessAll(at);
        break;
    }
    case XCB_MAP_NOTIFY: {
        auto *m = reinterpret_cast<xcb_map_notify_event_t *>(ev);
        if (!synthetic && wins.count(m->window)) {
            wins[m->window].mapped = true;
            assessUnder(m->window, at);
        }
        break;
    }
    case XCB_UNMAP_NOTIFY: {
        auto *u = reinterpret_cast<xcb_unmap_notify_event_t *>(ev);
        if (!synthetic && wins.count(u->window)) {
            wins[u->window].mapped = false;
            assessUnder(u->window, at);
        }
        break;
    }
    case XCB_CONFIGURE_NOTIFY: {
        auto *cf = reinterpret_cast<xcb_configure_notify_event_t *>(ev);
        if (!synthetic && wins.count(cf->window)) {
            Win &w = wins[cf->window];
            w.x = cf->x, w.y = cf->y, w.w = cf->width, w.h = cf->height;
            assessUnder(cf->window, at);
        }
        break;
    }
    case XCB_REPARENT_NOTIFY: {
        auto *r = reinterpret_cast<xcb_reparent_notify_event_t *>(ev);
        if (wins.count(r->window) && r->event == r->window) {
            Win &w = wins[r->window];
            w.parent = r->parent;
            w.x = r->x, w.y = r->y;
            follow(r->parent);
            assessUnder(r->window, at);
        }
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        auto *d = reinterpret_cast<xcb_destroy_notify_event_t *>(ev);
        if (d->event == d->window) {
            wins.erase(d->window);
            clients.erase(d->window);
            damages.erase(d->window);
        }
        break;
    }
    default:
        break;
    }
}

void Watcher::command(const std::string &line)
{
    std::istringstream in(line);
    std::string op;
    in >> op;
    const double t = now();
    if (op == "activate" || op == "chord" || op == "await") {
        s = Stamps{};
        seen.clear();
        target = 0;
        before = focused;
        wait = Wait::window;
        deadline = t + 5000;
        if (op == "activate") {
            in >> target;
            follow(target);
            s.start = t;
            askActivate(target);
            assessAll(t);
        } else if (op == "chord") {
            // A hand holds Alt a moment before it presses Space, and lets go some 60 ms later.
            fake(XCB_KEY_PRESS, altCode);
            fakes.push_back({t + 30, XCB_KEY_PRESS, spaceCode});
            fakes.push_back({t + 90, XCB_KEY_RELEASE, spaceCode});
            fakes.push_back({t + 110, XCB_KEY_RELEASE, altCode});
        } else {
            s.start = t;
            assessAll(t);
        }
    } else if (op == "tap") {
        fake(XCB_KEY_PRESS, escapeCode);
        fake(XCB_KEY_RELEASE, escapeCode);
        reply("ok");
    } else if (op == "until-active" || op == "until-not-active") {
        double ms = 20000;
        in >> target >> ms;
        deadline = t + ms;
        wait = op == "until-active" ? Wait::active : Wait::notActive;
        if ((wait == Wait::active) == (active == target)) {
            wait = Wait::none;
            reply("ok");
        }
    } else if (op == "quit") {
        std::exit(0);
    } else {
        reply("error: unknown command");
    }
}

int Watcher::run()
{
    const int xfd = xcb_get_file_descriptor(c);
    reply("ready");
    for (;;) {
        while (xcb_generic_event_t *ev = xcb_poll_for_event(c)) {
            onEvent(ev, now());
            std::free(ev);
        }
        if (xcb_connection_has_error(c))
            return 1;
        double t = now();
        while (!fakes.empty() && fakes.front().at <= t) {
            const Fake f = fakes.front();
            fakes.pop_front();
            // The person's press, as the activation's start is its request: when sent.
            const bool space = f.code == spaceCode && f.type == XCB_KEY_PRESS;
            if (space)
                chordSent = true, s.start = t;
            fake(f.type, f.code);
            if (space)
                assessAll(t);
        }
        if (wait != Wait::none && t >= deadline) {
            if (wait == Wait::window) {
                if (!target && !seen.empty())
                    target = seen.begin()->first, s = seen.begin()->second;
                reply(std::string("{\"timeout\": true, \"partial\": ") + std::to_string(target) + "}");
            } else {
                reply("timeout");
            }
            wait = Wait::none;
        }
        double next = wait != Wait::none ? deadline : t + 60000;
        if (!fakes.empty())
            next = std::min(next, fakes.front().at);
        const int waitMs = std::max(0, int(next - t + 0.999));
        pollfd fds[2] = {{xfd, POLLIN, 0}, {0, POLLIN, 0}};
        if (::poll(fds, 2, waitMs) < 0)
            continue;
        if (fds[0].revents & POLLIN) {
            // Stamped as read: the events are taken off the socket at once below.
            continue;
        }
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char buf[4096];
            const ssize_t n = ::read(0, buf, sizeof buf);
            if (n <= 0)
                return 0;
            input.append(buf, size_t(n));
            for (size_t nl; (nl = input.find('\n')) != std::string::npos;) {
                const std::string line = input.substr(0, nl);
                input.erase(0, nl + 1);
                if (!line.empty())
                    command(line);
            }
        }
    }
}

} // namespace

int main()
{
    Watcher w;
    if (!w.open()) {
        std::fprintf(stderr, "capture_watch: no X server with XInput 2, SHAPE, DAMAGE and XTEST\n");
        return 1;
    }
    return w.run();
}
