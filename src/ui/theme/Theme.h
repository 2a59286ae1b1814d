#pragma once
// The one palette and the one type scheme of the interface.
#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QStringView>

// The palette: warm paper backgrounds, a ladder of text tones, one green and the user's accent.
namespace varno::T {
inline QColor shell() { return QColor(0xF4, 0xF1, 0xEA); }
inline QColor window() { return QColor(0xFC, 0xFB, 0xF9); }
inline QColor side() { return QColor(0xF2, 0xEF, 0xE8); }
inline QColor column() { return QColor(0xF6, 0xF4, 0xEF); }
inline QColor hover() { return QColor(0xEA, 0xE5, 0xDA); }
inline QColor ink() { return QColor(0x14, 0x13, 0x0F); }
inline QColor body() { return QColor(0x4A, 0x45, 0x3B); }
inline QColor sub() { return QColor(0x6B, 0x64, 0x55); }
inline QColor dim1() { return QColor(0x8E, 0x86, 0x77); }
inline QColor dim2() { return QColor(0xA9, 0xA2, 0x94); }
inline QColor dim3() { return QColor(0xB3, 0xAB, 0x9B); }
inline QColor dim5() { return QColor(0xC4, 0xBD, 0xB0); }
inline QColor green() { return QColor(0x5A, 0xAE, 0x5A); }
// The current accent as 0xRRGGBB (upper bits kept as stored).
quint32 accentHex();
// The accent colour: bits 16–23, 8–15 and 0–7 of accentHex().
QColor accent();
// Replaces the accent from a hexadecimal text ("#3f7d5e", leading hash optional);
// text that does not parse leaves the accent as it was.
void setAccent(QStringView hex);
// A colour with an opacity (0..1).
inline QColor alpha(QColor c, qreal a)
{
    c.setAlphaF(float(a));
    return c;
}
} // namespace varno::T

// The type scheme: a Latin face whose missing glyphs (Hangul above all) come from a Korean face.
namespace varno::Brand {
// Loads the bundled faces once from the first folder found: $VARNO_FONTS_DIR, else a "fonts"
// folder next to or above the executable (also "build/fonts"), else $VARNO_SOURCE_DIR/build/fonts.
// Returns the number of faces loaded. Safe to call again.
int loadFonts();
// Opens the faces the first screen draws with (Latin and Korean at the regular, medium and
// semibold steps, the monospaced face, the menus' face), so that building it finds them ready.
void warmFonts();
// Family names in use (after loading): the Latin face, the Korean face, the symbol face.
QString latinFamily();
QString koreanFamily();
QString symbolFamily();
bool hasLatin();

// The scheme's font for a size in points (logical pixels) and a weight step (400/500/600/700).
// Other steps give the system font of the nearest lower weight. Cached (bounded) per key.
QFont nsFont(qreal size, int step);
// The monospaced face at a size (points, as nsFont) and weight. Its Latin letters and digits are
// fixed-pitch; Hangul, which the monospaced face lacks, comes from the scheme's Korean face at
// its own proportional advance, never from a full-width CJK face picked by the system's
// fallback, so tracking reads as the same extra space after every letter.
QFont monoFont(qreal size, QFont::Weight weight = QFont::Normal);
// The monospaced face for code, whose columns line up: its space keeps the fixed pitch (a label's
// monospaced face spaces words as the Korean face does).
QFont codeFont(qreal size, QFont::Weight weight = QFont::Normal);
QString monoFamily();
// The Korean face alone at a size and step (the Latin font when no Korean face is known).
QFont koreanFont(qreal size, int step);
// A platform or declarative weight mapped onto a step.
int stepFor(int qtWeight);
// Converts design points to the font's point size on this screen.
qreal toPointSize(qreal size);
// Fixed line height for text of a size: the taller of the Latin and the Korean face, whole.
qreal lineBox(qreal size);
// Entries in the caches (for tests of the bound).
int fontCacheSize();
int fontCacheLimit();
} // namespace varno::Brand

namespace varno::Font {
// The font factory of the views: maps a weight onto a Brand step.
inline QFont sans(qreal size, QFont::Weight weight = QFont::Normal)
{
    return Brand::nsFont(size, Brand::stepFor(weight));
}
} // namespace varno::Font
