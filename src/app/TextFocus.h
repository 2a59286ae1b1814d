#pragma once

// Which kind of text view has the keyboard: the key monitor and the Edit menu both ask.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace varno {

inline bool isTextView(const QWidget *w)
{
    return w && (qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w) ||
                 qobject_cast<const QPlainTextEdit *>(w) || w->inherits("varno::text::CaretTextView"));
}

inline bool isMemoView(const QWidget *w)
{
    return w && w->inherits("varno::text::MemoTextView");
}

} // namespace varno
