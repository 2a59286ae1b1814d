#pragma once

#include <QStringView>
#include <QtGlobal>

#include <optional>

// The user's accent colour as 0xRRGGBB (bits above 23 are kept but not drawn).
// The theme builds its colour from accentValue().

// Trims spaces and tabs, drops one leading "#", and reads the rest as an
// unsigned 32-bit hexadecimal number (an optional leading "+"). No value when
// nothing is left, a character is no hex digit, or it does not fit.
std::optional<quint32> parseAccent(QStringView text);

// Replaces the process-wide accent; text that does not parse changes nothing.
void setAccent(QStringView text);
quint32 accentValue();

inline constexpr quint32 kDefaultAccentValue = 0xa2581f;
