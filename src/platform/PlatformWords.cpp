#include "platform/PlatformWords.h"
#include <QStringList>

namespace varno::platform::words {

namespace {

struct Word {
    const char16_t *glyph;
    const char16_t *word;
};

// One table for every glyph a shortcut hint may use.
constexpr Word kKeys[] = {
    {u"⌘", u"Ctrl"},  {u"⌥", u"Alt"},   {u"⇧", u"Shift"}, {u"⌃", u"Ctrl"},
    {u"↩", u"Enter"}, {u"⎋", u"Esc"},   {u"⌫", u"Backspace"}, {u"⇥", u"Tab"},
    {u"␣", u"Space"},
};

} // namespace

QString thisComputer() { return QStringLiteral("이 컴퓨터"); }
QString commandKey() { return QStringLiteral("Ctrl"); }
QString optionKey() { return QStringLiteral("Alt"); }
QString shiftKey() { return QStringLiteral("Shift"); }

QString shortcut(const QString &glyphs)
{
    QStringList parts;
    QString rest;
    qsizetype i = 0;
    while (i < glyphs.size()) {
        bool matched = false;
        for (const Word &k : kKeys) {
            const QString g = QString::fromUtf16(k.glyph);
            if (glyphs.mid(i, g.size()) == g) {
                if (!rest.trimmed().isEmpty())
                    parts.append(rest.trimmed());
                rest.clear();
                parts.append(QString::fromUtf16(k.word));
                i += g.size();
                matched = true;
                break;
            }
        }
        if (!matched)
            rest.append(glyphs.at(i++));
    }
    if (parts.isEmpty())
        return glyphs;
    if (!rest.trimmed().isEmpty())
        parts.append(rest.trimmed());
    return parts.join(QLatin1Char('+'));
}

QString localize(const QString &text)
{
    QString out = text;
    out.replace(QStringLiteral("이 Mac"), thisComputer());
    return out;
}

} // namespace varno::platform::words
