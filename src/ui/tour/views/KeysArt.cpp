/*
 * Paints two rows of keyboard caps in which the lit keys sink and rise in a loop. The widget is
 * registered with the shared FrameTicker between show and hide, and each paint derives the press
 * amount from the clock or from a fixed time, so no animation state is stored. lowerRow decides
 * labels, widths and lit keys, and both stretchWidth and paintEvent read it, which keeps the drawn
 * row exactly as wide as the computed one.
 */
#include "ui/tour/views/KeysArt.h"

#include "platform/CaptureKey.h"
#include "platform/PlatformWords.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Shapes.h"
#include "ui/theme/Theme.h"
#include "ui/tour/views/TourKit.h"

#include <QPainter>
#include <QPainterPath>

namespace varno::tourviews {

namespace words = varno::platform::words;

// The two moving branches meet at t = 0.8, where both give 1, so the key does not jump. For
// example 0.75 gives 0.5 on the way down and 0.9 gives 0.5 on the way up; the max keeps a t past 1
// from going negative.
qreal keyPress(qreal t)
{
    if (t < 0.7)
        return 0;
    if (t < 0.8)
        return (t - 0.7) / 0.1;
    return std::max<qreal>(0, (1 - t) / 0.2);
}

QStringList KeysArt::defaultUpper()
{
    return {QStringLiteral("⇧"), QStringLiteral("Z"), QStringLiteral("X"), QStringLiteral("C"),
            QStringLiteral("V"), QStringLiteral("B"), QStringLiteral("N"), QStringLiteral("M")};
}

std::vector<KeysArt::Cap> KeysArt::lowerRow()
{
    // A PC keyboard: Alt sits right beside Space, the window key between Ctrl and Alt. Lit are the
    // keys that open capture here: Alt and Space, or the chord the desktop gave the app's action
    // in its settings (Meta+Space on Plasma: the window key).
    bool ctrl = false, meta = false, alt = true;
    const QString chord = platform::desktopCaptureChord();
    // If the key is held or no chord is reported, the default stands and Alt stays lit. Otherwise
    // the chord replaces it: "Meta+Space" splits into two parts, lights the window key and turns
    // Alt off. The names must match exactly, including case.
    if (!platform::hotKeyHeld() && !chord.isEmpty()) {
        const QStringList parts = chord.split(QLatin1Char('+'));
        ctrl = parts.contains(QStringLiteral("Ctrl"));
        meta = parts.contains(QStringLiteral("Meta")) || parts.contains(QStringLiteral("Super"));
        alt = parts.contains(QStringLiteral("Alt"));
    }
    return {{QStringLiteral("fn"), 38, false},
            {words::keyCap(QStringLiteral("⌃")), 50, ctrl},
            {QStringLiteral("Super"), 66, meta},
            {words::keyCap(QStringLiteral("⌥")), 58, alt},
            {words::keyCap(QStringLiteral("space")), 0, true}};
}

qreal KeysArt::stretchWidth()
{
    qreal used = 40 + 6; // the cut-off key at the end and its gap
    for (const Cap &c : lowerRow())
        used += c.width + 6;
    // Each key was counted with a gap after it, but the last has none, so one gap is given back.
    // The fixed keys and gaps add up to 288, and 360 - (288 - 6) leaves 78 for Space.
    return 360 - (used - 6);
}

KeysArt::KeysArt(QStringList upper, QColor dark, std::function<void()> action, QWidget *parent)
    : parts::PlainButton(std::move(action), parent), m_upper(std::move(upper)), m_dark(dark)
{
    setFixedSize(artWidth, artHeight);
    setCursor(Qt::PointingHandCursor);
    const QString chord = platform::desktopCaptureChord();
    // This is the same condition as in lowerRow; keep the two in step, or the spoken chord and the
    // lit caps will disagree.
    setAccessibleName(!platform::hotKeyHeld() && !chord.isEmpty() ? chord
                                                                   : words::sentence(QStringLiteral("option + space")));
}

void KeysArt::showEvent(QShowEvent *e)
{
    parts::PlainButton::showEvent(e);
    FrameTicker::shared().watch(this);
}

void KeysArt::hideEvent(QHideEvent *e)
{
    parts::PlainButton::hideEvent(e);
    FrameTicker::shared().unwatch(this);
}

void KeysArt::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF all(0, 0, artWidth, artHeight);
    const QPainterPath clip = kit::Shapes::continuousRect(all, 12);
    p.setClipPath(clip);
    p.fillPath(clip, QColor(255, 255, 255, 15));

    const double seconds = m_fixed ? *m_fixed : clockSeconds();
    // A fixed time wins over reduced motion, so a chosen frame is painted the same under either
    // setting.
    const qreal press = kit::Motion::reduceMotion() && !m_fixed ? 0 : keyPress(phase(seconds, 1.8));

    // Upper row: dimmed caps, cut at the row's edge.
    p.save();
    // Intersecting keeps the rounded outline in force. The caps step by 46 from x = 40, so the
    // eighth of the default ones spans 362 to 402 and is cut at 370.
    p.setClipRect(QRectF(10, 10, 360, 36), Qt::IntersectClip);
    p.setOpacity(0.45);
    p.setFont(Font::sans(12));
    qreal x = 10 + 30;
    for (const QString &cap : m_upper) {
        const QRectF r(x, 10, 40, 36);
        p.setPen(Qt::NoPen);
        p.setBrush(m_dark);
        p.drawPath(kit::Shapes::continuousRect(r, 6));
        p.setPen(Tone::with(Tone::cream(), 0.7));
        p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, words::keyCap(cap));
        x += 46;
    }
    // Drops the row's clip and its 0.45 opacity, which would otherwise dim and hide the lower row.
    p.restore();

    // Lower row.
    const qreal y = 10 + 36 + 6;
    x = 10;
    for (const Cap &c : lowerRow()) {
        const qreal w = c.width > 0 ? c.width : stretchWidth();
        const bool space = c.width <= 0;
        if (!c.lit) {
            const QRectF r(x, y, w, 50);
            p.setPen(Qt::NoPen);
            p.setBrush(m_dark);
            p.drawPath(kit::Shapes::continuousRect(r, 7));
            p.setPen(Tone::with(Tone::cream(), 0.4));
            p.setFont(Font::sans(9.5));
            p.drawText(r.adjusted(7, 6, -7, -6), Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, c.label);
        } else {
            // The cap moves down by up to 2 while its shadow's offset shrinks by the same amount,
            // so the shadow stays at y + 2. At press 0.5 the cap is at y + 1 and the shadow 1
            // below it; at 1 the cap covers it.
            const QRectF r(x, y + press * 2, w, 50);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 89));
            p.drawPath(kit::Shapes::continuousRect(r.translated(0, (1 - press) * 2), 7));
            p.setBrush(Tone::cream());
            p.drawPath(kit::Shapes::continuousRect(r, 7));
            if (space) {
                p.setPen(T::sub());
                p.setFont(Font::sans(11, QFont::Medium));
                p.drawText(r.adjusted(8, 6, -8, -7), Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine, c.label);
            } else {
                p.setPen(T::ink());
                p.setFont(Font::sans(11, QFont::DemiBold));
                p.drawText(r.adjusted(8, 6, -8, -6), Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, c.label);
            }
        }
        x += w + 6;
    }
    // The next key, cut by the picture's edge: left corners round, right ones square.
    QPainterPath cut = kit::Shapes::continuousRect(QRectF(x, y, 40, 50), 7);
    // The square right half overlaps the rounded cap. Under QPainterPath's default odd-even rule
    // that overlap would be a hole, hence the winding fill before the outlines are merged.
    cut.addRect(QRectF(x + 20, y, 20, 50));
    cut.setFillRule(Qt::WindingFill);
    p.setPen(Qt::NoPen);
    p.setBrush(m_dark);
    p.drawPath(cut.simplified());
}

} // namespace varno::tourviews
