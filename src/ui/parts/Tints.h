#pragma once
// Colours built at paint time, so they follow an accent change on the next repaint.
#include "ui/theme/Theme.h"

namespace varno::parts {

// Ink at an opacity (the hover and selection washes).
inline QColor inkAt(qreal opacity)
{
    return T::alpha(T::ink(), opacity);
}
inline QColor inkWash()
{
    return inkAt(0.05);
}
// The current accent at an opacity, read from the accent number each time.
inline QColor accentWash(qreal opacity)
{
    const quint32 v = T::accentHex();
    QColor c(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF));
    c.setAlphaF(float(opacity));
    return c;
}
// Text on accent-tinted chips and pills: a fixed brown that does not follow the accent.
inline QColor tintText()
{
    return QColor(0x8A, 0x54, 0x26);
}

} // namespace varno::parts
