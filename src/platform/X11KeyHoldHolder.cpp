// The key hold's holder as a process the app looks after: started again when it ends on its own,
// and what it took off the screen while the app did not answer. Part of X11KeyHold's thread.
#include "platform/X11KeyHoldThread.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>

namespace varno::platform {

using keyhold::Clock;
using keyhold::Say;

void X11KeyHold::Thread::holderEnded()
{
    // Ended on its own (killed, out of memory, its X connection broken): its grabs went with it,
    // and so did any hold, the keys going on where they were. Reaped, and a new one takes its
    // place, unless they keep ending.
    holderGone = true;
    begun = 0;
    holding = false;
    target = 0;
    answered.notify_all();
    ::close(holder.exchange(-1));
    if (holderPid > 0)
        ::waitpid(holderPid, nullptr, 0);
    holderPid = -1;
    traceCapture("hold: the holder ended");
    const Clock::time_point now = Clock::now();
    restarts.erase(std::remove_if(restarts.begin(), restarts.end(),
                                  [&](Clock::time_point t) { return now - t > std::chrono::seconds(10); }),
                   restarts.end());
    bool held = false;
    if (restarts.size() < 3) {
        restarts.push_back(now);
        held = startHolder();
        // The ended one's grabs are the server's to drop once it sees its connection close, which
        // may come after the new one asks: refused then, it asks again a few times in a second.
        for (int i = 0; !held && !holderGone && holder >= 0 && i < 10; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            held = regrab();
        }
    }
    traceCapture(held ? "hold: a new holder holds the key" : "hold: no holder, the key is not held");
    heldIs(held);
}

bool X11KeyHold::Thread::startHolder()
{
    int sock = -1;
    holderPid = chordhold::start(sock, sharedFd);
    if (holderPid <= 0)
        return false;
    holder = sock;
    holderGone = false;
    anchor = 0;
    watchSaid = false;
    for (const auto &[w, how] : covers)
        sayToHolder(chordhold::Op::cover, w, how);
    return regrab();
}

void X11KeyHold::Thread::retryHolder()
{
    // Asked by the app a while after the key was lost: one more holder, or the chords asked of
    // the one that started but could not hold them.
    if (!lost || stopping)
        return;
    const bool held = holderGone ? startHolder() : regrab();
    traceCapture(held ? "hold: the key is held again" : "hold: tried again, the key is still not held");
    heldIs(held);
}

void X11KeyHold::Thread::heldIs(bool held)
{
    if (held)
        ++holdersHeld;
    if (held == !lost)
        return;
    lost = !held;
    std::lock_guard<std::mutex> g(lock);
    if (onHeld)
        onHeld(held);
}

// The chords again, on the new holder; its answers are waited for here, its other words heard.
bool X11KeyHold::Thread::regrab()
{
    std::vector<Chord> now;
    {
        std::lock_guard<std::mutex> g(lock);
        now = chords;
    }
    for (const Chord &e : now) {
        chordhold::Msg m;
        m.op = chordhold::Op::grab;
        m.a = e.id, m.b = e.keycode, m.c = e.mods, m.d = e.numLock;
        [[maybe_unused]] const ssize_t n = ::send(holder, &m, sizeof m, MSG_NOSIGNAL);
    }
    std::size_t answers = 0;
    bool all = true;
    const Clock::time_point until = Clock::now() + std::chrono::seconds(3);
    while (answers < now.size()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
        pollfd fd{holder, POLLIN, 0};
        if (left <= 0 || ::poll(&fd, 1, int(left)) <= 0)
            return false;
        chordhold::Msg m;
        const ssize_t n = ::recv(holder, &m, sizeof m, MSG_DONTWAIT);
        if (n == 0)
            return false;
        if (n != sizeof m)
            continue;
        if (m.op == chordhold::Op::grabbed) {
            ++answers;
            all = all && m.a == 0;
        } else {
            onHolder(m);
        }
    }
    return all;
}

void X11KeyHold::setOnHeld(std::function<void(bool)> onHeld)
{
    std::lock_guard<std::mutex> g(d->lock);
    d->onHeld = std::move(onHeld);
}

void X11KeyHold::retryHolder()
{
    d->tell(Say::retry);
}

void X11KeyHold::setOnWindowsTaken(std::function<void(const std::vector<uint32_t> &)> onTaken)
{
    d->onWindowsTaken = std::move(onTaken);
}

void X11KeyHold::setOnTyped(std::function<void(const std::vector<TypedKey> &)> onTyped)
{
    std::lock_guard<std::mutex> g(d->lock);
    d->onTyped = std::move(onTyped);
}

void X11KeyHold::typedWhileTaken(const std::vector<TypedKey> &keys)
{
    std::lock_guard<std::mutex> g(d->lock);
    if (d->onTyped)
        d->onTyped(keys);
}

void X11KeyHold::cover(uint32_t window, bool on, bool onlyWithKeyboard)
{
    if (window)
        d->tell(!on ? Say::uncover : onlyWithKeyboard ? Say::coverKeyed : Say::cover, window);
}

std::vector<uint32_t> X11KeyHold::takenNow()
{
    chordhold::Shared *s = d->shared;
    if (!s)
        return {};
    for (;;) {
        const uint32_t gen = s->gen.load(std::memory_order_acquire);
        if (gen == d->takenRead)
            return {};
        if (gen & 1) { // being written, which takes the holder a moment
            std::this_thread::yield();
            continue;
        }
        std::vector<uint32_t> out(s->windows, s->windows + std::min<uint32_t>(s->count, chordhold::Shared::kMaxWindows));
        std::atomic_thread_fence(std::memory_order_acquire);
        if (s->gen.load(std::memory_order_relaxed) != gen)
            continue;
        d->takenRead = gen;
        return out;
    }
}

void X11KeyHold::windowsTaken(const std::vector<uint32_t> &windows)
{
    if (d->onWindowsTaken)
        d->onWindowsTaken(windows);
}

int X11KeyHold::restartsHeld() const
{
    return d->holdersHeld.load();
}

} // namespace varno::platform
