#pragma once

// The memo line syntax: "- [ ] "/"- [x] " checklist items, "- "/"* " bullets,
// "1. " numbered items, "# "/"## "/"### " headings, anything else plain text.
// A marker counts only at the very first character of a line; lines are split
// at "\n" only. Everything here is a pure function.

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace Memo {

enum class Kind { text, check, bullet, num, h1, h2, h3 };

struct Marker
{
    Kind kind = Kind::text;
    bool checked = false;
    qsizetype length = 0; // in UTF-16 units
    bool operator==(const Marker &) const = default;
};

struct Block
{
    Kind kind = Kind::text;
    bool checked = false;
    QString text; // the line without its marker, untrimmed
    bool operator==(const Block &) const = default;
};

struct Progress
{
    int done = 0;
    int total = 0;
    bool operator==(const Progress &) const = default;
};

Marker marker(QStringView line);
QList<Block> parse(QStringView text);
// None when no checklist item has text.
std::optional<Progress> progress(QStringView text);
// "☐ a" -> "- [ ] a", "☑ b" -> "- [x] b", "• c" -> "- c" (leading spaces dropped).
QString fromLegacy(const QString &text);
// The first non-blank line with a short prefix ("1. ", "· ", "☐ ", "☑ ").
QString lead(QStringView text);
// Up to `lines` display lines (no limit when lines <= 0); headings are skipped.
QStringList preview(QStringView text, int lines);

} // namespace Memo
