#pragma once
// The memo's looks: the sizes and colours of each line kind, and the per-block styler that
// gives a line its character format and hides its marker. The styler also leaves each block's
// kind and tick in its state, which the editing rules, the layout and the gutter read.
#include "model/Memo.h"
#include "ui/text/LineBoxLayout.h"

#include <QColor>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

namespace varno::text {

// Looks of one memo line kind.
struct MemoLineStyle {
    qreal size;
    int step;
    qreal lineHeight;
    qreal spaceBefore; // f
    qreal indent;
};
const MemoLineStyle &memoStyle(Memo::Kind k);

// `line`'s format for a marker character `c` that is not shown and takes no room.
QTextCharFormat hiddenMarkerFormat(const QTextCharFormat &line, QChar c);

// Fixed looks of the memo view (the palette's values, whatever the palette does later).
struct MemoLook {
    QColor ink{0x14, 0x13, 0x0F};
    QColor dimInk{0xA9, 0xA2, 0x94};
    QColor marker{0x8E, 0x86, 0x77};
    QColor tick{0xFC, 0xFB, 0xF9}; // the window colour, on a ticked box
    qreal gutter = 25;
    qreal plainLine = 25.375;
    qreal bodySize = 14.5;
    qreal badgeFirst = 17, badgeOther = 27;
};
inline const MemoLook kMemoLook;

class MemoStyler : public QSyntaxHighlighter
{
    Q_OBJECT
public:
    explicit MemoStyler(QTextDocument *doc);
    // The block state the styler leaves: kind * 2 + ticked; -1 before styling.
    static int stateOf(Memo::Kind k, bool checked) { return int(k) * 2 + (checked ? 1 : 0); }
    static Memo::Kind kindOfState(int s) { return s < 0 ? Memo::Kind::text : Memo::Kind(s / 2); }
    static bool checkedOfState(int s) { return s >= 0 && (s & 1); }
    int styledBlocks = 0; // counts highlightBlock calls (tests, bench)

protected:
    void highlightBlock(const QString &text) override;
};

} // namespace varno::text
