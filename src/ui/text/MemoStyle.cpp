#include "ui/text/MemoStyle.h"

#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QHash>
#include <QTextCharFormat>

namespace varno::text {

namespace {

QTextCharFormat lineFormat(Memo::Kind k, bool checked)
{
    const MemoLineStyle &st = memoStyle(k);
    QTextCharFormat f;
    f.setFont(Brand::nsFont(st.size, st.step), QTextCharFormat::FontPropertiesAll);
    f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    f.setFontLetterSpacing(st.size * -0.008);
    f.setForeground(checked ? kMemoLook.dimInk : kMemoLook.ink);
    // The strike of a ticked line is painted (the gutter's paintStrike): a text strike takes the
    // text colour.
    return f;
}

const QTextCharFormat &cachedLineFormat(Memo::Kind k, bool checked)
{
    // One set per (kind, tick) for the process, like the attribute cache of the toolkit views.
    static QHash<int, QTextCharFormat> cache;
    const int key = MemoStyler::stateOf(k, checked);
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, lineFormat(k, checked));
    return it.value();
}

// A marker character drawn in its line's own font, invisible and with its advance taken back by
// letter spacing, so it takes no room. A font of its own (a tiny size, another face) would make
// the text engine resolve a new font and its fallbacks at the first layout; with a desktop's full
// font set that takes minutes.
const QTextCharFormat &hiddenFormat(Memo::Kind k, bool checked, QChar c)
{
    static QHash<quint64, QTextCharFormat> cache;
    const quint64 key = (quint64(quint32(MemoStyler::stateOf(k, checked))) << 32) | c.unicode();
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, hiddenMarkerFormat(cachedLineFormat(k, checked), c));
    return it.value();
}

} // namespace

QTextCharFormat hiddenMarkerFormat(const QTextCharFormat &line, QChar c)
{
    QTextCharFormat h = line;
    QFont f = line.font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    f.setKerning(false);
    h.setForeground(Qt::transparent);
    h.setFontKerning(false);
    h.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    h.setFontLetterSpacing(-QFontMetricsF(f).horizontalAdvance(c));
    h.setProperty(kHiddenMarker, true);
    return h;
}

const MemoLineStyle &memoStyle(Memo::Kind k)
{
    const MemoLook &l = kMemoLook;
    static const MemoLineStyle text{l.bodySize, 400, l.plainLine, 0, 0};
    static const MemoLineStyle check{l.bodySize, 400, l.plainLine, 2, l.gutter};
    static const MemoLineStyle bullet{l.bodySize, 400, l.plainLine, 0, l.gutter};
    static const MemoLineStyle h1{20, 600, 28, 14, 0};
    static const MemoLineStyle h2{17, 600, 24.65, 10, 0};
    static const MemoLineStyle h3{15, 600, 24, 6, 0};
    switch (k) {
    case Memo::Kind::check: return check;
    case Memo::Kind::bullet:
    case Memo::Kind::num: return bullet;
    case Memo::Kind::h1: return h1;
    case Memo::Kind::h2: return h2;
    case Memo::Kind::h3: return h3;
    default: return text;
    }
}

MemoStyler::MemoStyler(QTextDocument *doc) : QSyntaxHighlighter(doc) {}

void MemoStyler::highlightBlock(const QString &line)
{
    ++styledBlocks;
    const Memo::Marker m = Memo::marker(line);
    setCurrentBlockState(stateOf(m.kind, m.checked));
    const int len = int(line.size());
    if (len > m.length)
        setFormat(int(m.length), len - int(m.length), cachedLineFormat(m.kind, m.checked));
    for (int i = 0; i < int(m.length) && i < len; ++i)
        setFormat(i, 1, hiddenFormat(m.kind, m.checked, line.at(i)));
}

} // namespace varno::text
