#pragma once
// Gives any single-line field (a plain QLineEdit) the interface's caret: the toolkit's caret is
// hidden and a transparent overlay, which never takes clicks, paints ours over the field.
#include "ui/text/Caret.h"

#include <QPointer>
#include <QWidget>

class QLineEdit;

namespace varno::text {

// Hides the toolkit's caret of a widget drawn by the style (line edits).
void hideToolkitCaret(QWidget *w);

class CaretOverlay : public QWidget
{
    Q_OBJECT
public:
    // Attaches an overlay to the field, or pokes the one it already has.
    static CaretOverlay *attach(QLineEdit *field);
    CaretPainter &painter() { return *m_painter; }

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    explicit CaretOverlay(QLineEdit *field);
    CaretPainter::Spot spot() const;
    QPointer<QLineEdit> m_field;
    CaretPainter *m_painter;
};

} // namespace varno::text
