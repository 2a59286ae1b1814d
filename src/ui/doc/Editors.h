#pragma once
// The title and memo editors of one item, as the personal and the team panels both show them:
// built for a subject, torn down with the keyboard and caret handed to their successors, and
// refreshed without overwriting what the person is typing. What a commit or an edit does and
// where the pair stands are the panel's: it passes them in.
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
};

class Editors
{
public:
    // `owner` holds the connections the editors make to the panel's callbacks.
    // `holdMemoWhileFocused`: the memo takes no text from refresh while its focus id is active,
    // rather than merging the change into the open text.
    Editors(QObject *owner, bool holdMemoWhileFocused) : m_owner(owner), m_holdMemo(holdMemoWhileFocused) {}

    // The old pair goes; its title commits to its own item on the way (read the store after).
    // With `handOver`, what was being typed in is noted for build().
    HandOver tearDown(bool handOver);
    // A fresh pair; a live item takes the keyboard from the pair that was being typed in.
    void build(const EditorsSpec &spec, const HandOver &typing = {}, bool live = true);
    // Sets the texts, except where the person is typing.
    void refresh(const QString &title, const QString &memo);

    text::TitleEditor *title() const { return m_title; }
    text::MemoArea *memo() const { return m_memo; }

private:
    QObject *m_owner;
    bool m_holdMemo;
    QString m_memoID;
    QPointer<text::TitleEditor> m_title;
    QPointer<text::MemoArea> m_memo;
};

} // namespace varno::doc
