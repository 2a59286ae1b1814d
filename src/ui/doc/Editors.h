#pragma once
// The title and memo editors of one item, as the personal and the team panels both show them:
// built for a subject, torn down with what they hold committed to their own item, and refreshed
// without overwriting what the person is typing. Whether the keyboard follows to the next pair is
// the panel's call: only when the person's own step or the same item goes on. What a commit or an
// edit does and where the pair stands are the panel's: it passes them in.
#include "ui/text/MemoEditor.h"
#include "ui/text/TitleEditor.h"

#include <QColor>
#include <QPointer>
#include <functional>

namespace varno::doc {

struct EditorsSpec {
    QString title;
    QColor titleColor;
    qreal titleSize = 22, titleLine = 1.25;
    // Lines a long title may take before it scrolls inside them; 0 lets it grow.
    int titleLinesMax = 0;
    QString memo;
    QString memoID, placeholder;
    qreal memoMin = 0;
    // The memo's parent before it is placed (it is reparented by the layout it goes into).
    QWidget *memoParent = nullptr;
    std::function<void(const QString &)> commit;     // the title's
    std::function<void(const QString &)> memoChange; // the memo's
    // The memo as the store holds it now, for the item the memo writes to (none: unknown).
    std::function<std::optional<QString>()> storedMemo;
    // A change merged in met the person's at the same words; gets the text that did not land.
    std::function<void(const QString &)> titleClash, memoClash;
    bool memoHoldsAfterClash = false; // see text::MemoEditor::holdAfterClash
    // Put the pair in the panel's column, the title first (the order assistive technology reads
    // them in); the memo's text comes after, so it is laid out once.
    std::function<void(text::TitleEditor *)> placeTitle;
    std::function<void(text::MemoArea *)> placeMemo;
    // Called when the memo's caret may have left sight (moved, typed, relaid).
    std::function<void()> caretMoved;
};

// What the person was typing in when a pair went, for its successor.
struct HandOver {
    bool title = false, memo = false;
    QString memoWas;
    int caretWas = -1;
    bool typing() const { return title || memo; }
};

class Editors
{
public:
    // `owner` holds the connections the editors make to the panel's callbacks.
    // The memo merges a change from refresh into the open text. `mergeTitle`: so does the title
    // being edited, rather than holding the change until editing ends.
    Editors(QObject *owner, bool mergeTitle) : m_owner(owner), m_mergeTitle(mergeTitle) {}

    Editors(const Editors &) = delete;
    Editors &operator=(const Editors &) = delete;
    ~Editors() { release(); }

    // The old pair goes; what it holds (a title being edited, a syllable being composed) commits
    // to its own item on the way (read the store after). An editor that had the keyboard leaves
    // it with `rest`, never with whatever the focus chain offers next: keys typed after a change
    // the person did not make must reach no other item.
    HandOver tearDown(QWidget *rest);
    // A fresh pair. With `takeKeys` (the panel's call) it takes the keyboard from the pair that
    // was being typed in; otherwise it starts without it.
    void build(const EditorsSpec &spec, const HandOver &typing = {}, bool takeKeys = false);
    // The host is going: what the pair holds commits now, while the host is whole, and the pair
    // reports nothing more on its way out.
    void release();
    // Whether one of the pair holds its window's keyboard.
    bool typing() const;
    // Sets the texts, except where the person is typing.
    void refresh(const QString &title, const QString &memo);

    text::TitleEditor *title() const { return m_title; }
    text::MemoArea *memo() const { return m_memo; }

private:
    QObject *m_owner;
    bool m_mergeTitle;
    QPointer<text::TitleEditor> m_title;
    QPointer<text::MemoArea> m_memo;
};

} // namespace varno::doc
