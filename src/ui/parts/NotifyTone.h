/*
 * Turns a single dark flag into the colours the cards paint with. Each colour is worked out on
 * call, so a tone is cheap to copy, but a copy keeps its flag when the application palette
 * changes; a widget needs a new tone to follow.
 */
#pragma once
// The fixed light and dark palette of the floating cards (check-in, resume, update). It does not
// follow the user's accent.
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>

namespace varno::parts {

struct NotifyTone {
    bool dark = false;

    static QColor rgba(quint32 rgb, qreal a = 1)
    {
        // fromRgb ignores the alpha byte and gives an opaque colour, so six-digit values work; the
        // alpha is then set from its own argument.
        QColor c = QColor::fromRgb(rgb);
        c.setAlphaF(float(a));
        return c;
    }
    // Light unless the application palette is dark.
    static NotifyTone current()
    {
        // Lightness runs from 0 to 255, so 127 still counts as dark and 128 as light.
        return NotifyTone{QGuiApplication::palette().color(QPalette::Window).lightness() < 128};
    }

    QColor surface() const { return dark ? rgba(0x221F19) : rgba(0xFAF8F3); }
    QColor sunken() const { return dark ? rgba(0xF4F1EA, 0.06) : rgba(0x14130F, 0.05); }
    QColor hairline() const { return dark ? rgba(0xF4F1EA, 0.16) : rgba(0x14130F, 0.10); }
    QColor ink() const { return dark ? rgba(0xF4F1EA) : rgba(0x14130F); }
    QColor ink2() const { return dark ? rgba(0xF4F1EA, 0.72) : rgba(0x57513F); }
    QColor ink3() const { return dark ? rgba(0xF4F1EA, 0.60) : rgba(0x6B6455); }
    QColor accent() const { return dark ? rgba(0xE0A877) : rgba(0x8D4B19); }
    QColor accentDot() const { return dark ? rgba(0xE0A877) : rgba(0xA2581F); }
    QColor highlight() const { return dark ? rgba(0xA2581F, 0.75) : rgba(0xE0A877, 0.55); }
    QColor highlightOn() const { return dark ? rgba(0xA2581F) : rgba(0xE0A877, 0.85); }
    QColor rowBG() const { return dark ? rgba(0xE0A877, 0.14) : rgba(0xA2581F, 0.10); }
    QColor rowRing() const { return dark ? rgba(0xE0A877, 0.40) : rgba(0xA2581F, 0.30); }
    bool operator==(const NotifyTone &) const = default;
};

} // namespace varno::parts
