/*
 * Rewrites shortcut hints and interface sentences that use ⌘, ⌥ or ⇧ into Ctrl, Alt and Shift
 * wording, and words how capture is opened on this desktop. Constant tables drive the rewriting:
 * shortcut() and keyCap() look glyphs up in kKeys, while sentence() scans with kSentenceKeys and
 * corrects the Korean particle through kParticles. sentence() runs localize() first and hands the
 * key after a glyph to shortcut(). The capture texts ask the capture key functions again on each
 * call, so their answers can change while the program runs.
 */
#include "platform/PlatformWords.h"

#include "platform/CaptureKey.h"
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

// How a key name is read aloud decides the particle after it.
enum class Ending { Vowel, Rieul, Consonant };

struct SentenceKey {
    const char16_t *from;
    // Also decides matching: glyphs compare exactly, words without regard to case.
    bool glyph;       // a glyph joins the key after it; a word stands alone
    const char16_t *to;
    Ending reading;   // of the new name: 컨트롤 ends in ㄹ, 알트 and 시프트 in a vowel
};

// ↩, ⎋ and the like are absent, so sentence() renames them only right after a modifier: "⌘↩"
// becomes "Ctrl+Enter", a lone "↩" stays.
constexpr SentenceKey kSentenceKeys[] = {
    {u"⌘", true, u"Ctrl", Ending::Rieul},   {u"⌃", true, u"Ctrl", Ending::Rieul},
    {u"⌥", true, u"Alt", Ending::Vowel},    {u"⇧", true, u"Shift", Ending::Vowel},
    {u"옵션", false, u"Alt", Ending::Vowel}, {u"option", false, u"Alt", Ending::Vowel},
    {u"command", false, u"Ctrl", Ending::Rieul},
};

// Particle pairs: after a final consonant, after a vowel. Longest first.
struct Particle {
    const char16_t *consonant;
    const char16_t *vowel;
};
constexpr Particle kParticles[] = {
    {u"으로", u"로"}, {u"을", u"를"}, {u"이", u"가"}, {u"은", u"는"}, {u"과", u"와"},
};

// Serves two purposes in sentence(): the word boundary around "option" and "command", and the
// extent of the key after a glyph, so "F12" is taken whole.
bool isLatinWordChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c.isDigit() || c == u'_';
}

bool isHangul(QChar c)
{
    // The block of precomposed syllables; separate jamo fall outside it.
    return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3;
}

// The particle at `i`, if one stands there by itself (no longer word follows it).
const Particle *particleAt(const QString &text, qsizetype i, qsizetype *length)
{
    for (const Particle &p : kParticles) {
        for (const char16_t *form : {p.consonant, p.vowel}) {
            const QString f = QString::fromUtf16(form);
            if (text.mid(i, f.size()) != f)
                continue;
            const qsizetype end = i + f.size();
            if (end < text.size() && isHangul(text.at(end)))
                continue; // "옵션이에요", "로그인": not a lone particle
            *length = f.size();
            return &p;
        }
    }
    // `*length` is untouched here, so the caller sets it beforehand.
    return nullptr;
}

} // namespace

QString thisComputer() { return QStringLiteral("이 컴퓨터"); }
QString commandKey() { return QStringLiteral("Ctrl"); }
QString optionKey() { return QStringLiteral("Alt"); }
QString shiftKey() { return QStringLiteral("Shift"); }

QString captureShortcut()
{
    // A chord bound by the desktop wins over both fixed answers, whatever hotKeyHeld() says.
    if (const QString desktop = desktopCaptureChord(); !desktop.isEmpty())
        return desktop;
    return hotKeyHeld() ? QStringLiteral("Ctrl+N") : QStringLiteral("Alt+Space");
}

QString captureKeyReason()
{
    switch (captureKeyGap()) {
    case KeyGap::heldByOther:
        // Without a holder's name the general sentence below is used, so "%1" is never filled with
        // nothing.
        if (const QString holder = captureKeyHolder(); !holder.isEmpty())
            return QStringLiteral("%1에서 Alt+Space를 쓰고 있어요.").arg(holder);
        return QStringLiteral("다른 프로그램이 Alt+Space를 쓰고 있어요.");
    case KeyGap::waylandSession:
        // No program holds it: the session gives global keys to nobody unless the desktop binds them.
        return QStringLiteral("이 데스크톱(Wayland)은 Alt+Space를 앱에 넘겨주지 않아요.");
    case KeyGap::lost:
        return QStringLiteral("Alt+Space를 잡아 두던 varno의 작은 프로세스가 끝나 다시 잡지 못했어요.");
    case KeyGap::none:
        break;
    }
    return {};
}

QString captureHelp()
{
    if (hotKeyHeld() || !desktopCaptureChord().isEmpty())
        return QStringLiteral("담아두기 (%1)").arg(captureShortcut());
    // Spaced by hand: captureShortcut() would give "Alt+Space" in this case.
    return QStringLiteral("담아두기 (Alt + Space)");
}

QString shortcut(const QString &glyphs)
{
    // The capture key is named as it is reached on this desktop.
    if (glyphs == QStringLiteral("⌥Space") || glyphs == QStringLiteral("⌥ Space"))
        return captureShortcut();
    // `rest` gathers the characters between glyphs, and each glyph closes it off as a part. "⇧⌘9"
    // gives Shift, Ctrl and a final rest of "9", joined as "Shift+Ctrl+9".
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
    // No glyph was found, so the input goes back untrimmed. sentence() relies on this when it
    // passes a plain key such as "Space".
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

namespace varno::platform::words {

QString sentence(const QString &input)
{
    const QString text = localize(input);
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const SentenceKey *key = nullptr;
        qsizetype keyLength = 0;
        for (const SentenceKey &k : kSentenceKeys) {
            const QString from = QString::fromUtf16(k.from);
            const bool matches = k.glyph ? text.mid(i, from.size()) == from
                                         : text.mid(i, from.size()).compare(from, Qt::CaseInsensitive) == 0;
            if (!matches)
                continue;
            // Words only as whole words: "optional" and "commander" stay.
            if (!k.glyph && from.at(0).isLetter() && from.at(0).unicode() < 0x80
                && ((i > 0 && isLatinWordChar(text.at(i - 1)))
                    || (i + from.size() < text.size() && isLatinWordChar(text.at(i + from.size())))))
                continue;
            key = &k;
            keyLength = from.size();
            break;
        }
        if (!key) {
            out += text.at(i++);
            continue;
        }
        out += QString::fromUtf16(key->to);
        i += keyLength;
        if (key->glyph) {
            // "⌥ Space", "⌘/": the key that follows joins with a plus.
            qsizetype j = i;
            // Only `j` moves over the spaces; `i` stays, so they are still copied when no key
            // follows.
            while (j < text.size() && text.at(j) == u' ')
                ++j;
            qsizetype end = j;
            while (end < text.size() && isLatinWordChar(text.at(end)))
                ++end;
            // Hangul is excluded because it is the sentence going on: in "⌘를" the 를 is a particle,
            // not a key.
            if (end == j && j < text.size() && !text.at(j).isSpace() && !isHangul(text.at(j)))
                end = j + 1; // one symbol key: "/", "\\", ","
            // `end == j + 1` also guarantees that `j` is a valid index.
            const bool nextIsGlyph = end == j + 1 && QStringLiteral("⌘⌃⌥⇧").contains(text.at(j));
            if (end > j && !nextIsGlyph) {
                out += QLatin1Char('+');
                out += shortcut(text.mid(j, end - j));
                i = end;
                // Skips the particle step: what follows now belongs to the joined key, whose
                // reading the table does not know.
                continue;
            }
            if (nextIsGlyph) {
                out += QLatin1Char('+');
                // The next round renames this modifier itself, so "⌘⇧9" grows into "Ctrl+Shift+9".
                i = j;
                continue;
            }
        }
        qsizetype particleLength = 0;
        if (const Particle *p = particleAt(text, i, &particleLength)) {
            // After ㄹ, 으로 shortens to 로 as after a vowel, but the other pairs keep the consonant
            // form: "⌘를" becomes "Ctrl을", and "⌘으로" becomes "Ctrl로".
            out += QString::fromUtf16(key->reading == Ending::Vowel ? p->vowel
                                      : key->reading == Ending::Rieul && QString::fromUtf16(p->consonant) == u"으로"
                                          ? p->vowel
                                          : p->consonant);
            // Advances by the form found in the input, which may differ in length from the one
            // written: "옵션으로" skips two characters and writes 로.
            i += particleLength;
        }
    }
    return out;
}

QString keyCap(const QString &label)
{
    const QString l = label.trimmed();
    if (l == u"␣" || l.compare(QStringLiteral("space"), Qt::CaseInsensitive) == 0 || l == u"스페이스")
        return QStringLiteral("Space");
    if (l == u"옵션" || l.compare(QStringLiteral("option"), Qt::CaseInsensitive) == 0)
        return optionKey();
    if (l.compare(QStringLiteral("command"), Qt::CaseInsensitive) == 0)
        return commandKey();
    // The whole label must be one glyph; a combination such as "⌘K" is left to shortcut() and
    // returned unchanged here.
    for (const Word &k : kKeys)
        if (l == QString::fromUtf16(k.glyph))
            return QString::fromUtf16(k.word);
    // The original label, with any surrounding spaces that `l` dropped.
    return label;
}

} // namespace varno::platform::words
