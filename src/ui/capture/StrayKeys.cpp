#include "ui/capture/StrayKeys.h"

#include "platform/X11KeyHold.h"
#include "ui/capture/BurstGuard.h"
#include "ui/capture/PanelTrace.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace varno::capture {

namespace {
// Kept at most: the last few seconds of typing.
constexpr size_t kKept = 64;
constexpr qint64 kForgetMs = 3000;

bool chordModifier(int key)
{
    return key == Qt::Key_Alt || key == Qt::Key_Meta || key == Qt::Key_Super_L || key == Qt::Key_Super_R;
}
} // namespace

QString StrayRule::line(const std::vector<StrayKey> &keys, qint64 now)
{
    // The keys from `from` on, up to the first Return.
    const auto upToReturn = [&](size_t from) {
        QString out;
        for (size_t j = from; j < keys.size() && keys[j].text != QString(kReturn); ++j)
            out += keys[j].text;
        return out;
    };
    // After the chord's last trace, every key typed since it.
    for (size_t i = keys.size(); i-- > 0;) {
        if (now - keys[i].ms > kTraceReachMs)
            break;
        if (keys[i].text.isEmpty())
            return upToReturn(i + 1);
    }
    // No trace: the run the keys just before the key make (a Return it ended with aside).
    size_t end = keys.size();
    if (end > 0 && keys[end - 1].text == QString(kReturn))
        --end;
    size_t from = end;
    qint64 next = now;
    for (size_t i = end; i-- > 0;) {
        const StrayKey &k = keys[i];
        if (k.text.isEmpty() || k.text == QString(kReturn) || now - k.ms > kReachMs
            || (from < end && next - k.ms > kRunGapMs))
            break;
        from = i;
        next = k.ms;
    }
    return upToReturn(from);
}

StrayKeys::StrayKeys(QObject *parent) : QObject(parent)
{
    now = [] {
        static QElapsedTimer clock;
        if (!clock.isValid())
            clock.start();
        return clock.elapsed();
    };
    qApp->installEventFilter(this);
}

StrayKeys::~StrayKeys()
{
    qApp->removeEventFilter(this);
}

QString StrayKeys::take()
{
    const QString line = StrayRule::line(m_keys, now());
    m_keys.clear();
    return line;
}

void StrayKeys::catchLine(std::function<void(const QString &)> sink)
{
    m_sink = std::move(sink);
    m_caught.clear();
    m_lastCaught = now();
}

void StrayKeys::stopCatching()
{
    m_sink = nullptr;
    m_caught.clear();
}

bool StrayKeys::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    QWidget *w = window ? window() : nullptr;
    if (!w)
        return false;
    auto *k = static_cast<QKeyEvent *>(event);
    if (watched == w->windowHandle())
        chordKey(k, type == QEvent::KeyPress); // every key of the window passes here first
    else if (watched == w && type == QEvent::KeyPress)
        stray(k); // come up to the window itself: no control of it took the key
    return false;
}

void StrayKeys::chordKey(const QKeyEvent *k, bool press)
{
    const int key = k->key();
    if (press)
        platform::traceCapture("main window: key down", k->key());
    if (press) {
        if (chordModifier(key)) {
            if (m_chordAt < 0) {
                m_chordAt = now();
                m_chordTyped = false;
            }
        } else if (m_chordAt >= 0 && key != Qt::Key_Space && !BurstFilter::isModifier(key)) {
            m_chordTyped = true; // a shortcut of the window's, not the desktop's key
        }
        return;
    }
    if (chordModifier(key) && !k->isAutoRepeat() && m_chordAt >= 0) {
        if (!m_chordTyped) {
            m_keys.push_back({m_chordAt, QString()});
            if (onChord)
                onChord();
        }
        m_chordAt = -1;
    }
}

void StrayKeys::stray(const QKeyEvent *k)
{
    if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return;
    const qint64 t = now();
    if (m_sink && t - m_lastCaught > std::max(StrayRule::kCatchMs, StrayRule::kRunGapMs))
        stopCatching(); // the typing on after the closing is over
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
        // The end of a line: a capture the key opens later takes no key after it.
        stopCatching();
        m_keys.push_back({t, QString(StrayRule::kReturn)});
        return;
    }
    const QString text = k->text();
    if (text.isEmpty() || !text.at(0).isPrint())
        return;
    traceField(m_sink ? "the window left a key typed on after the key" : "the window left a key", text);
    if (m_sink) {
        m_caught += text;
        m_lastCaught = t;
        const auto sink = m_sink;
        sink(m_caught);
        return;
    }
    m_keys.push_back({t, text});
    while (!m_keys.empty() && (m_keys.size() > kKept || t - m_keys.front().ms > kForgetMs))
        m_keys.erase(m_keys.begin());
}

} // namespace varno::capture
