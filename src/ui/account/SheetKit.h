#pragma once
// The pieces the sign-in and team sheets share: the card surface, plain-text labels and
// paragraphs, the ruled scope rows, the e-mail method button, quiet text buttons, the legal
// links and the pills. Text from records is always plain text here.

#include "ui/kit/Shapes.h"
#include "ui/parts/PlainButton.h"
#include "ui/parts/TextLabels.h"
#include "ui/theme/Controls.h"
#include "ui/theme/Theme.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QWidget>

#include <functional>
#include <utility>

namespace varno::account {

// sRGB #8A5426: other members' initials, the "코드 보냄" chip.
inline QColor brown() { return QColor(0x8A, 0x54, 0x26); }
// #14130F at an opacity.
inline QColor inkA(qreal a) { return T::alpha(T::ink(), a); }

QFont sans(qreal size, QFont::Weight weight = QFont::Normal, qreal tracking = 0);

// The card surface: fill, a hairline border inside the edge and a soft shadow. The widget
// carries margins for the shadow; the card is centred in it.
struct PaperStyle {
    qreal width = 360;
    qreal radius = 12;
    QColor fill = T::window();
    QColor border = inkA(0.16);
    kit::Shapes::Shadow shadow{QColor(0x1E, 0x1A, 0x14, int(0.28 * 255)), 26, {0, 22}};
    QMargins padding{24, 22, 24, 16};
    std::optional<qreal> height; // fixed height, else from the content
};

class Paper : public QWidget {
    Q_OBJECT
public:
    explicit Paper(const PaperStyle &style, QWidget *parent = nullptr);
    QVBoxLayout *column() const { return m_column; }
    QRect cardRect() const;
    // Exactly the style's width (plus the shadow's margins); the height its content needs there.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int margin() const { return m_margin; }
    // Sideways displacement of the card (the shake), in points.
    void setShake(qreal dx);
    // Runs one short wobble.
    void shake();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    PaperStyle m_style;
    QVBoxLayout *m_column;
    int m_margin;
    qreal m_dx = 0;
};

// Sideways offset of the wobble at progress t: keys 0, −7, 6, −4, 3, 0 at t = 0, .2, … 1.
qreal shakeOffset(qreal t);

// The sheets' one line of plain text: the shared label, centred as the painter centres text in
// a box, shrinking to nothing when the row is short.
class LineText : public parts::OneLine {
    Q_OBJECT
public:
    LineText(QString text, QFont font, QColor color, QWidget *parent = nullptr);
};

// The sheets' wrapping plain text: each line the font's own height plus `lineSpacing`, half of
// it above the line and half below.
class Para : public parts::WrapText {
    Q_OBJECT
public:
    Para(QString text, QFont font, QColor color, qreal lineSpacing = 0, QWidget *parent = nullptr);
};

// A painted button whose look is a function: its label is taken literally (an "&" in an
// address is a character, never a mnemonic).
class PaintedButton : public parts::PlainButton {
    Q_OBJECT
public:
    explicit PaintedButton(QWidget *parent = nullptr);
    std::function<void(QPainter &, const QRectF &, bool hover)> painter;
    QSize hint;
    QSize sizeHint() const override { return hint; }

protected:
    void paintEvent(QPaintEvent *) override;
};

// The e-mail method: a full-width ring button.
class MethodButton : public PaintedButton {
    Q_OBJECT
public:
    MethodButton(qreal height, qreal size, bool emailHot, QWidget *parent = nullptr);
    void setHot(bool hot);
    void setBusyMethod(const std::optional<QString> &busy);

private:
    qreal m_size;
    bool m_hot;
};

// A capsule with a title: dark when on, faint when off. A click while off does nothing.
struct PillStyle {
    qreal height = 28;
    qreal fontSize = 12;
    qreal padding = 13;
    QColor onText = T::shell(), onFill = T::ink();
    QColor offText = T::dim3(), offFill = inkA(0.06);
};
class Pill : public PaintedButton {
    Q_OBJECT
public:
    Pill(QString title, PillStyle style, std::function<void()> action, QWidget *parent = nullptr);
    void setTitle(const QString &t);
    void setOn(bool on);
    bool on() const { return m_on; }
    std::function<void()> action;

private:
    void resize();
    QString m_title;
    PillStyle m_style;
    bool m_on = true;
};

// The dark pill of the sheets (12 pt medium) and the ink pill of the sheets' answers (12.5 pt).
Pill *darkPill(const QString &title, qreal height, std::function<void()> action, QWidget *parent = nullptr);
Pill *inkPill(const QString &title, std::function<void()> action, QWidget *parent = nullptr);

// A small grey text button held at its natural size.
theme::HoverText *quietText(const QString &title, qreal size, std::function<void()> action,
                            QWidget *parent = nullptr);

// "개인정보처리방침 · 이용약관", opening the product site's pages in the browser.
QWidget *legalLinks(qreal size, QWidget *parent = nullptr);
// Where the legal links lead; tests replace it to see the address without a browser.
std::function<void(const QUrl &)> &openUrlHook();

// Ruled rows of a short title and a detail.
class ScopeRows : public QWidget {
    Q_OBJECT
public:
    struct Style {
        qreal titleWidth = 44, fontSize = 11, rowPad = 7, rowHeight = 0; // rowHeight 0: padding
        qreal spacing = 10;
        QColor topRule = inkA(0.10), rowRule = inkA(0.08);
    };
    ScopeRows(QList<std::pair<QString, QString>> rows, Style style, QWidget *parent = nullptr);
    ScopeRows(QList<std::pair<QString, QString>> rows, QWidget *parent = nullptr)
        : ScopeRows(std::move(rows), Style(), parent)
    {
    }
    void setRows(const QList<std::pair<QString, QString>> &rows);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    qreal rowHeight() const;
    QList<std::pair<QString, QString>> m_rows;
    Style m_style;
};

// Layout helpers.
QHBoxLayout *row(int spacing = 0);
void addGap(QBoxLayout *box, int points);

} // namespace varno::account
