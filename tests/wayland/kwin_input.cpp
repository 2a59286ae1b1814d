// A keyboard for the KDE session tests: key presses into KWin through its fake-input protocol, as
// a person's keyboard would give them (KWin offers the protocol only to a program that a desktop
// file names, which the test session writes). Reads one command a line on stdin and answers "ok"
// once KWin has taken it:
//   key CODE            press and release one key (evdev code: 30 is A, 42 is Shift)
//   chord CODE CODE...  hold the keys down in order and let them go the other way round
//   tap CODE...         a quick hand's key or chord: down in order, up the other way round
//                       15 ms later, no pause after
//   line GAP TOKEN...   a quick hand's line at one key every GAP ms, each token a key's code or
//                       codes joined by + for a chord (56+57 is Alt+Space), or pMS for a
//                       pause of MS ms more before the next token, or gMS for the next token
//                       to go down MS ms before the one after it (held at most that long)
//   click X Y           the pointer to (X, Y) on the screen, the left button pressed and let go
// Prints "ready" first, or "no fake input" and exits 2 where KWin does not offer it.
#include <fake-input-client-protocol.h>
#include <wayland-client.h>

#include <algorithm>
#include <utility>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

org_kde_kwin_fake_input *g_input = nullptr;

void global(void *, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4) {
        g_input = static_cast<org_kde_kwin_fake_input *>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
    }
}

void globalRemove(void *, wl_registry *, uint32_t) {}

const wl_registry_listener kRegistry{&global, &globalRemove};

constexpr uint32_t kPressed = 1;
constexpr uint32_t kReleased = 0;

void betweenKeys()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
}

} // namespace

int main()
{
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        std::puts("no wayland display");
        return 2;
    }
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistry, nullptr);
    wl_display_roundtrip(display);
    if (!g_input) {
        std::puts("no fake input");
        return 2;
    }
    org_kde_kwin_fake_input_authenticate(g_input, "varno tests", "a keyboard for the session tests");
    wl_display_roundtrip(display);
    std::puts("ready");
    std::fflush(stdout);

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        if (command == "line") {
            int gap = 0;
            int next = -1;
            in >> gap;
            for (std::string token; in >> token;) {
                if (token[0] == 'p') { // a hand's pause: the next token that much later
                    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(token.substr(1))));
                    continue;
                }
                if (token[0] == 'g') { // the next token this long before the one after it, not GAP
                    next = std::stoi(token.substr(1));
                    continue;
                }
                const int step = next >= 0 ? std::exchange(next, -1) : gap;
                const int hold = std::min(15, step);
                std::vector<uint32_t> chord;
                std::istringstream parts(token);
                for (std::string part; std::getline(parts, part, '+');)
                    chord.push_back(uint32_t(std::stoul(part)));
                for (uint32_t code : chord)
                    org_kde_kwin_fake_input_keyboard_key(g_input, code, kPressed);
                wl_display_flush(display);
                std::this_thread::sleep_for(std::chrono::milliseconds(hold));
                for (auto it = chord.rbegin(); it != chord.rend(); ++it)
                    org_kde_kwin_fake_input_keyboard_key(g_input, *it, kReleased);
                wl_display_flush(display);
                std::this_thread::sleep_for(std::chrono::milliseconds(std::max(0, step - hold)));
            }
            if (wl_display_roundtrip(display) < 0) {
                std::puts("connection lost");
                return 1;
            }
            std::puts("ok");
            std::fflush(stdout);
            continue;
        }
        std::vector<uint32_t> codes;
        for (uint32_t code = 0; in >> code;)
            codes.push_back(code);
        if (command == "click" && codes.size() == 2) {
            constexpr uint32_t kLeftButton = 0x110; // BTN_LEFT
            org_kde_kwin_fake_input_pointer_motion_absolute(g_input, wl_fixed_from_int(int(codes[0])),
                                                            wl_fixed_from_int(int(codes[1])));
            wl_display_flush(display);
            betweenKeys();
            org_kde_kwin_fake_input_button(g_input, kLeftButton, kPressed);
            wl_display_flush(display);
            betweenKeys();
            org_kde_kwin_fake_input_button(g_input, kLeftButton, kReleased);
            if (wl_display_roundtrip(display) < 0) {
                std::puts("connection lost");
                return 1;
            }
            std::puts("ok");
            std::fflush(stdout);
            continue;
        }
        if (command == "tap" && !codes.empty()) {
            for (uint32_t code : codes)
                org_kde_kwin_fake_input_keyboard_key(g_input, code, kPressed);
            wl_display_flush(display);
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
            for (auto it = codes.rbegin(); it != codes.rend(); ++it)
                org_kde_kwin_fake_input_keyboard_key(g_input, *it, kReleased);
            if (wl_display_roundtrip(display) < 0) {
                std::puts("connection lost");
                return 1;
            }
            std::puts("ok");
            std::fflush(stdout);
            continue;
        }
        if ((command != "key" && command != "chord") || codes.empty()) {
            std::puts("bad command");
            std::fflush(stdout);
            continue;
        }
        for (uint32_t code : codes) {
            org_kde_kwin_fake_input_keyboard_key(g_input, code, kPressed);
            wl_display_flush(display);
            betweenKeys();
        }
        for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
            org_kde_kwin_fake_input_keyboard_key(g_input, *it, kReleased);
            wl_display_flush(display);
            betweenKeys();
        }
        if (wl_display_roundtrip(display) < 0) {
            std::puts("connection lost");
            return 1;
        }
        std::puts("ok");
        std::fflush(stdout);
    }
    org_kde_kwin_fake_input_destroy(g_input);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
