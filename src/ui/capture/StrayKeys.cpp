#include "ui/capture/StrayKeys.h"

#include "ui/capture/BurstGuard.h"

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
    size_t from = keys.size();
    // After the chord's last trace, every key typed since it.
    for (size_t i = keys.size(); i-- > 0;) {
        if (now - keys[i].ms > kReachMs)
            break;
        if (keys[i].text.isEmpty()) {
            QString out;
            for (size_t j = i + 1; j < keys.size(); ++j)
                out += keys[j].text;
            return out;
        }
    }
    // No trace: the run the keys just before the key make.
    qint64 next = now;
    for (size_t i = keys.size(); i-- > 0;) {
        const StrayKey &k = keys[i];
        if (k.text.isEmpty() || now - k.ms > kReachMs || (from < keys.size() && next - k.ms > kRunGapMs))
            break;
        from = i;
        next = k.ms;
    }
    QString out;
    for (size_t j = from; j < keys.size(); ++j)
        out += keys[j].text;
    return out;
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
        if (!m_chordTyped)
            m_keys.push_back({m_chordAt, QString()});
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
        // The end of a line: what came before it is no line a capture opened later takes.
        stopCatching();
        m_keys.clear();
        return;
    }
    const QString text = k->text();
    if (text.isEmpty() || !text.at(0).isPrint())
        return;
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
