#pragma once
// The note's styler: per block, line looks (headings, boxes, quotes, rules), markers dimmed on
// the editor's active line and hidden elsewhere, and the inline spans (code, bold, italic,
// strike, mark, card and web links). It reads the editor's size, richness and active block.
#include <QColor>
#include <QSyntaxHighlighter>

namespace varno::text {

class NoteEditor;

class NoteStyler : public QSyntaxHighlighter
{
    Q_OBJECT
public:
    NoteStyler(NoteEditor *editor, QTextDocument *doc);

protected:
    void highlightBlock(const QString &text) override;

private:
    NoteEditor *m_editor;
};

// Colours the styler and the editor share.
struct NoteColours {
    QColor dim{0xB3, 0xAB, 0x9B};
    QColor quote{0x8E, 0x86, 0x77};
    QColor placeholder{0xA9, 0xA2, 0x94};
    QColor ink{0x14, 0x13, 0x0F};
};
inline const NoteColours kNoteColours;

} // namespace varno::text
