#include "ui/parts/MenuLines.h"

#include "ui/kit/Shapes.h"
#include "ui/parts/Tints.h"
#include "ui/parts/Type.h"
#include "ui/theme/Controls.h"
#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace parts {

namespace {

struct LineStyle {
    static constexpr qreal height = 30;
    static constexpr qreal inset = 9;
    static constexpr qreal radius = 6;
    static constexpr qreal textSize = 12.5;
    static constexpr qreal pickGap = 8;
    static constexpr qreal menuGap = 9;
    static constexpr qreal dot = 5;
    static constexpr qreal checkSize = 11;
    static constexpr qreal plusSize = 14;
    static constexpr qreal slot = 14;
    static constexpr QSizeF trash{13, 14};
    static constexpr qreal trashScale = 12.0 / 13.0;
    static constexpr qreal suggestedWash = 0.07;
};

const QString kCheck = QStringLiteral("✓");
const QString kPlus = QStringLiteral("+");

void paintWash(QPainter &p, const QRectF &r, const QColor &c)
{
    if (c.alpha() == 0)
        return;
    p.fillPath(kit::Shapes::continuousRect(r, LineStyle::radius), c);
}

// Text vertically centred in the row, from `x`, at most `w` wide.
void paintText(QPainter &p, const QFont &f, const QColor &c, qreal x, qreal h, const QString &s)
{
    const QFontMetricsF fm(f);
    p.setFont(f);
    p.setPen(c);
    p.drawText(QPointF(x, (h - fm.height()) / 2 + fm.ascent()), s);
}

// The trash icon shrunk about its centre; it still takes its full 13 × 14 in the row.
void paintSmallTrash(QPainter &p, QPointF topLeft)
{
    p.save();
    const QPointF c = topLeft + QPointF(LineStyle::trash.width() / 2, LineStyle::trash.height() / 2);
    p.translate(c);
    p.scale(LineStyle::trashScale, LineStyle::trashScale);
    p.translate(-c);
    theme::Icons::paintTrash(p, topLeft, T::dim1());
    p.restore();
}

// The folder a card is in reads as the checked line of the menu.
QAccessible::State currentState(bool current)
{
    QAccessible::State s;
    s.checkable = current;
    s.checked = current;
    return s;
}

} // namespace

FolderPickRow::FolderPickRow(QString name, bool suggested, bool current, bool check, std::function<void()> action,
                             QWidget *parent)
    : PlainButton(std::move(action), parent), m_suggested(suggested), m_current(current), m_check(check)
{
    setLabelText(name);
    setAccessibleRole(QAccessible::MenuItem);
    setAccessibleState(currentState(current));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FolderPickRow::setState(bool suggested, bool current, bool check)
{
    if (suggested == m_suggested && current == m_current && check == m_check)
        return;
    m_suggested = suggested;
    m_current = current;
    m_check = check;
    update();
}

QColor FolderPickRow::background(bool h, bool suggested, bool current, bool check)
{
    if (h)
        return inkWash();
    if (suggested)
        return accentWash(LineStyle::suggestedWash);
    if (current || check)
        return inkWash();
    return Qt::transparent;
}

QSize FolderPickRow::sizeHint() const
{
    const QFontMetricsF fm(Font::sans(LineStyle::textSize));
    qreal w = 2 * LineStyle::inset + fm.horizontalAdvance(flatLine(labelText()));
    if (m_suggested)
        w += LineStyle::dot + LineStyle::pickGap;
    if (m_check)
        w += LineStyle::pickGap + QFontMetricsF(Font::sans(LineStyle::checkSize)).horizontalAdvance(kCheck);
    return QSize(int(std::ceil(w)), int(LineStyle::height));
}

QSize FolderPickRow::minimumSizeHint() const
{
    return QSize(int(2 * LineStyle::inset), int(LineStyle::height));
}

void FolderPickRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    paintWash(p, r, background(hovered(), m_suggested, m_current, m_check));
    qreal x = LineStyle::inset;
    qreal right = r.width() - LineStyle::inset;
    if (m_suggested) {
        p.setPen(Qt::NoPen);
        p.setBrush(T::accent());
        p.drawEllipse(QRectF(x, (r.height() - LineStyle::dot) / 2, LineStyle::dot, LineStyle::dot));
        x += LineStyle::dot + LineStyle::pickGap;
    }
    if (m_check) {
        const QFont cf = Font::sans(LineStyle::checkSize);
        const qreal cw = QFontMetricsF(cf).horizontalAdvance(kCheck);
        paintText(p, cf, T::accent(), right - cw, r.height(), kCheck);
        right -= cw + LineStyle::pickGap;
    }
    const QFont f = Font::sans(LineStyle::textSize);
    const QString shown = QFontMetricsF(f).elidedText(flatLine(labelText()), Qt::ElideRight, qMax<qreal>(0, right - x));
    paintText(p, f, T::ink(), x, r.height(), shown);
}

FolderMenuLine::FolderMenuLine(QString title, QString icon, std::function<void()> action, QWidget *parent)
    : PlainButton(std::move(action), parent), m_trash(icon == QStringLiteral("trash"))
{
    setLabelText(title);
    setAccessibleRole(QAccessible::MenuItem);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize FolderMenuLine::sizeHint() const
{
    const QFontMetricsF fm(Font::sans(LineStyle::textSize));
    const qreal w = 2 * LineStyle::inset + LineStyle::slot + LineStyle::menuGap + fm.horizontalAdvance(flatLine(labelText()));
    return QSize(int(std::ceil(w)), int(LineStyle::height));
}

QSize FolderMenuLine::minimumSizeHint() const
{
    return QSize(int(2 * LineStyle::inset + LineStyle::slot), int(LineStyle::height));
}

void FolderMenuLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    paintWash(p, r, hovered() ? inkWash() : QColor(Qt::transparent));
    const qreal x = LineStyle::inset;
    if (m_trash) {
        const qreal tx = x + (LineStyle::slot - LineStyle::trash.width()) / 2;
        paintSmallTrash(p, QPointF(tx, (r.height() - LineStyle::trash.height()) / 2));
    } else {
        const QFont pf = Font::sans(LineStyle::plusSize);
        const qreal pw = QFontMetricsF(pf).horizontalAdvance(kPlus);
        paintText(p, pf, T::dim1(), x + (LineStyle::slot - pw) / 2, r.height(), kPlus);
    }
    const qreal tx = x + LineStyle::slot + LineStyle::menuGap;
    const QFont f = Font::sans(LineStyle::textSize);
    const qreal avail = qMax<qreal>(0, r.width() - LineStyle::inset - tx);
    paintText(p, f, T::ink(), tx, r.height(), QFontMetricsF(f).elidedText(flatLine(labelText()), Qt::ElideMiddle, avail));
}

MenuIconLine::MenuIconLine(QString title, std::function<void()> action, QWidget *parent)
    : PlainButton(std::move(action), parent)
{
    setLabelText(title);
    setAccessibleRole(QAccessible::MenuItem);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize MenuIconLine::sizeHint() const
{
    const QFontMetricsF fm(Font::sans(LineStyle::textSize));
    const qreal w = 2 * LineStyle::inset + LineStyle::trash.width() + LineStyle::menuGap + fm.horizontalAdvance(labelText());
    return QSize(int(std::ceil(w)), int(LineStyle::height));
}

void MenuIconLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    paintWash(p, r, hovered() ? inkWash() : QColor(Qt::transparent));
    const qreal x = LineStyle::inset;
    paintSmallTrash(p, QPointF(x, (r.height() - LineStyle::trash.height()) / 2));
    // No line limit: a long title wraps inside the row rather than being cut.
    const qreal tx = x + LineStyle::trash.width() + LineStyle::menuGap;
    const QRectF textRect(tx, 0, qMax<qreal>(0, r.width() - LineStyle::inset - tx), r.height());
    p.setFont(Font::sans(LineStyle::textSize));
    p.setPen(T::ink());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, labelText());
}

} // namespace parts
