/*
 * Lays out and paints the rows of popover menus. Painting works inwards from both sides: leading
 * marks push the left edge along, trailing ones pull the right edge back, and the title gets what
 * remains. The size hints repeat the same sums with the same fonts and constants, so a change to
 * one side has to be made in the other. The folder and icon lines only choose a look; the general
 * menu line does the measuring and drawing for them.
 */
#include "ui/parts/MenuLines.h"

#include "ui/kit/Shapes.h"
#include "ui/parts/Tints.h"
#include "ui/parts/Type.h"
#include "ui/theme/Controls.h"
#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace varno::parts {

namespace {

// Measures shared by the size hints and the painting. The folder chooser row takes all its sizes
// from here, while a menu line takes height, inset, text size and wash from its look and only the
// marks, gaps and trailing note from here.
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
    static constexpr qreal trailingSize = 11;
    static constexpr qreal trailingGap = 8;
};

const QString kCheck = QStringLiteral("✓");
const QString kPlus = QStringLiteral("+");

void paintWash(QPainter &p, const QRectF &r, const QColor &c, qreal radius = LineStyle::radius)
{
    if (c.alpha() == 0)
        return;
    p.fillPath(kit::Shapes::continuousRect(r, radius), c);
}

// Text vertically centred in the row, from `x`, at most `w` wide.
void paintText(QPainter &p, const QFont &f, const QColor &c, qreal x, qreal h, const QString &s)
{
    // Centres the font's full height and converts to a baseline: with h 30, height 16 and ascent
    // 12, the baseline lies at 7 + 12 = 19.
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
    // The calls apply to the drawing in reverse: the icon's centre moves to the origin, the icon
    // shrinks, and the centre moves back. The 13 wide icon is drawn 12 wide, half a unit in on
    // each side.
    p.translate(c);
    p.scale(LineStyle::trashScale, LineStyle::trashScale);
    p.translate(-c);
    theme::Icons::paintTrash(p, topLeft, T::dim1());
    p.restore();
}

// The folder a card is in reads as the checked line of the menu.
QAccessible::State currentState(bool current)
{
    // Checkable is set only together with checked, so the other rows read as plain items and not
    // as unchecked ones.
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
    // The order decides overlaps: hover replaces the accent wash of a suggested row, and a row
    // that is both suggested and current shows the accent wash.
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
    // Mirrors the sums in paintEvent(). A title 80 wide with the suggestion dot needs 18 + 80 + 5
    // + 8 = 111. Rounding up at the end keeps a fraction of a pixel from eliding the title.
    qreal w = 2 * LineStyle::inset + fm.horizontalAdvance(flatLine(labelText()));
    if (m_suggested)
        w += LineStyle::dot + LineStyle::pickGap;
    if (m_check)
        w += LineStyle::pickGap + QFontMetricsF(Font::sans(LineStyle::checkSize)).horizontalAdvance(kCheck);
    return QSize(int(std::ceil(w)), int(LineStyle::height));
}

QSize FolderPickRow::minimumSizeHint() const
{
    // Counts the two insets only, 18 in all, so a narrow menu can squeeze the row and the title is
    // elided.
    return QSize(int(2 * LineStyle::inset), int(LineStyle::height));
}

void FolderPickRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    paintWash(p, r, background(hovered(), m_suggested, m_current, m_check));
    // The title's free span runs from x to right; each mark drawn below takes its width and a gap
    // out of it.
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
    // The clamp gives an elision width of 0 when the marks fill a very narrow row, where right - x
    // would be negative.
    const QString shown = QFontMetricsF(f).elidedText(flatLine(labelText()), Qt::ElideRight, qMax<qreal>(0, right - x));
    paintText(p, f, T::ink(), x, r.height(), shown);
}

MenuLine::MenuLine(QString title, Look look, std::function<void()> action, QWidget *parent)
    : PlainButton(std::move(action), parent), m_look(std::move(look))
{
    setLabelText(title);
    setAccessibleRole(QAccessible::MenuItem);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (m_look.fixedHeight)
        setFixedHeight(m_look.height);
}

void MenuLine::setTrailing(const QString &trailing)
{
    if (trailing == m_trailing)
        return;
    m_trailing = trailing;
    setAccessibleDescription(trailing);
    updateGeometry();
    update();
}

qreal MenuLine::markWidth() const
{
    // The mark gets its slot or its own width, whichever is larger: the trash icon takes 14 in a
    // slot of 14 and 13 in a slot of 0. Hints and painting both call this, which keeps the title's
    // start in step with the measured width.
    switch (m_look.mark) {
    case Mark::None: return 0;
    case Mark::Plus: return std::max(m_look.markSlot, QFontMetricsF(Font::sans(LineStyle::plusSize)).horizontalAdvance(kPlus));
    case Mark::Trash: return std::max(m_look.markSlot, LineStyle::trash.width());
    }
    return 0;
}

QString MenuLine::shownTitle() const
{
    // Only the middle-elided look flattens line breaks; the other looks keep the label as given.
    // The hint has to measure the same string that is drawn.
    return m_look.fit == Fit::ElideMiddle ? flatLine(labelText()) : labelText();
}

QSize MenuLine::sizeHint() const
{
    // A fixed hint wins over measuring, so the menu's width does not depend on its titles.
    if (m_look.hintWidth > 0)
        return QSize(m_look.hintWidth, m_look.height);
    const QFontMetricsF fm(Font::sans(m_look.textSize));
    qreal w = 2 * m_look.inset + fm.horizontalAdvance(shownTitle());
    if (m_look.mark != Mark::None)
        w += markWidth() + LineStyle::menuGap;
    return QSize(int(std::ceil(w)), m_look.height);
}

QSize MenuLine::minimumSizeHint() const
{
    // Only this look may shrink down to its insets and mark, 18 + 14 = 32 for a folder line with
    // the trash icon. The other looks leave the minimum to the base button.
    if (m_look.fit == Fit::ElideMiddle)
        return QSize(int(2 * m_look.inset + markWidth()), m_look.height);
    return PlainButton::minimumSizeHint();
}

void MenuLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    if (hovered()) {
        const QColor wash = m_look.wash.isValid() ? m_look.wash : inkWash();
        // The wash can be inset from the row, but hovering still covers the whole rectangle.
        paintWash(p, r.adjusted(m_look.washX, m_look.washY, -m_look.washX, -m_look.washY), wash, m_look.washRadius);
    }
    qreal x = m_look.inset;
    qreal right = r.width() - m_look.inset;
    if (m_look.mark != Mark::None) {
        const qreal slot = markWidth();
        if (m_look.mark == Mark::Trash) {
            // Centres the icon in its slot: 13 wide in a slot of 14 starts half a unit in.
            const qreal tx = x + (slot - LineStyle::trash.width()) / 2;
            paintSmallTrash(p, QPointF(tx, (r.height() - LineStyle::trash.height()) / 2));
        } else {
            const QFont pf = Font::sans(LineStyle::plusSize);
            const qreal pw = QFontMetricsF(pf).horizontalAdvance(kPlus);
            paintText(p, pf, T::dim1(), x + (slot - pw) / 2, r.height(), kPlus);
        }
        // Moves the title past the mark: with an inset of 9 and a slot of 14 it starts at 9 + 14 +
        // 9 = 32.
        x += slot + LineStyle::menuGap;
    }
    // Drawn before the title because its width decides where the title must end. The note itself
    // is never elided.
    if (!m_trailing.isEmpty()) {
        const QFont f = Font::sans(LineStyle::trailingSize);
        p.setFont(f);
        p.setPen(T::dim3());
        const qreal w = QFontMetricsF(f).horizontalAdvance(m_trailing);
        p.drawText(QRectF(right - w, 0, w, r.height()), Qt::AlignVCenter | Qt::AlignRight, m_trailing);
        right -= w + LineStyle::trailingGap;
    }
    const QFont f = Font::sans(m_look.textSize);
    const QColor ink = m_look.text.isValid() ? m_look.text : T::ink();
    // The width is held at 0 or more for the case where mark and note leave no room.
    const QRectF box(x, 0, qMax<qreal>(0, right - x), r.height());
    switch (m_look.fit) {
    case Fit::ElideMiddle:
        paintText(p, f, ink, x, r.height(), QFontMetricsF(f).elidedText(shownTitle(), Qt::ElideMiddle, box.width()));
        return;
    case Fit::ElideEnd:
        p.setFont(f);
        p.setPen(ink);
        p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft, QFontMetricsF(f).elidedText(labelText(), Qt::ElideRight, box.width()));
        return;
    case Fit::Full:
    case Fit::Wrap:
        p.setFont(f);
        p.setPen(ink);
        // Full and Wrap share this call and differ only in the word wrap flag; neither shortens
        // the text.
        p.drawText(box, int(Qt::AlignVCenter | Qt::AlignLeft) | (m_look.fit == Fit::Wrap ? int(Qt::TextWordWrap) : 0),
                   labelText());
        return;
    }
}

namespace {

MenuLine::Look folderLook(bool trash)
{
    MenuLine::Look l;
    l.mark = trash ? MenuLine::Mark::Trash : MenuLine::Mark::Plus;
    // A common slot lines up the titles of "+" and trash lines, as long as the plus is no wider
    // than 14.
    l.markSlot = LineStyle::slot;
    l.fit = MenuLine::Fit::ElideMiddle;
    return l;
}

MenuLine::Look iconLook()
{
    // The slot stays 0, so the icon takes its own 13 and the title starts at 9 + 13 + 9 = 31.
    MenuLine::Look l;
    l.mark = MenuLine::Mark::Trash;
    l.fit = MenuLine::Fit::Wrap;
    return l;
}

} // namespace

FolderMenuLine::FolderMenuLine(QString title, QString icon, std::function<void()> action, QWidget *parent)
    : MenuLine(std::move(title), folderLook(icon == QStringLiteral("trash")), std::move(action), parent)
{
}

MenuIconLine::MenuIconLine(QString title, std::function<void()> action, QWidget *parent)
    : MenuLine(std::move(title), iconLook(), std::move(action), parent)
{
}

} // namespace varno::parts
