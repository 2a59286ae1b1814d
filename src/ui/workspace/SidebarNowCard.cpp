/*
 * Shows the current item, or an empty state when there is none, on a card of fixed height, and
 * turns a press into a switch to the now pane. apply() stores the model and from it sets the
 * height and the pulse around the dot, then asks for a repaint. Measuring and painting both go
 * through titleLines, titleFont and dotRect. The text fits the reserved height only while the two
 * sides use the same width and the same vertical sums.
 */
#include "ui/workspace/SidebarNowCard.h"

#include "app/UIState.h"
#include "ui/kit/PlainText.h"
#include "ui/kit/Shapes.h"
#include "ui/parts/ScreenEnv.h"
#include "ui/theme/Controls.h"
#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

namespace varno::workspace {

namespace {

// heightFor, dotRect and paintEvent share the row and gap values, so a change here moves the
// drawing and the height together. The outer margins 10, 11 and 12 are literals in heightFor and
// dotRect and have to be kept in step by hand.
struct Style {
    static constexpr qreal radius = 10;
    static constexpr qreal padX = 12;
    static constexpr qreal row = 17;
    static constexpr qreal dot = 6;
    static constexpr qreal gap = 7;
    static constexpr qreal titleGap = 7;
    static constexpr qreal titleSize = 13;
    static inline const QColor paper{0xFC, 0xFB, 0xF9};
    static inline const QColor noneDot{0xC4, 0xBD, 0xB0};
    static inline const QColor label{0x8E, 0x86, 0x77};
    static inline const QColor noneText{0xA9, 0xA2, 0x94};
    static inline const QColor teamText{0x8A, 0x54, 0x26};
    static inline const QColor personalText{0x6B, 0x64, 0x55};
};

QFont titleFont()
{
    QFont f = Font::sans(Style::titleSize, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, -0.13);
    return f;
}

// The title laid out in at most two lines; the second is elided when more would follow.
QStringList titleLines(const QString &title, qreal width)
{
    // The layout's offsets index into this flattened string, so the lines below are cut from flat
    // and not from title.
    const QString flat = kit::PlainText::flatten(title);
    QTextLayout layout(flat, titleFont());
    layout.beginLayout();
    QStringList lines;
    for (int i = 0; i < 2; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (i == 1) {
            // The second line takes everything left from its start, not just the layout's own cut;
            // otherwise elide could not tell that more text follows.
            const QString rest = flat.mid(line.textStart());
            lines << kit::PlainText::elide(rest, QFontMetricsF(titleFont()), width);
        } else {
            lines << flat.mid(line.textStart(), line.textLength());
        }
    }
    layout.endLayout();
    return lines;
}

} // namespace

SidebarNowCard::SidebarNowCard(parts::ScreenEnv &env, QWidget *parent)
    : PressArea(parent), m_env(env), m_pulse(new theme::PulseLayerView(this))
{
    setObjectName(QStringLiteral("sidebarNowCard"));
    setToolTip(QStringLiteral("지금 하는 일"));
    makeAccessibleButton(this, QStringLiteral("지금 하는 일"), {});
    action = [this] {
        m_env.ui->go(Pane::now);
        m_env.ui->setNowDetail(false);
    };
    m_pulse->hide();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Without an item the height is 10 + 17 + 10 = 37. With one it is 47 plus the title lines: two
// lines of 15.6 give 78.2, rounded up to 79 so the last line is not clipped.
int SidebarNowCard::heightFor(int width) const
{
    if (!m_model.item)
        return int(10 + Style::row + 10);
    const qreal tw = width - 2 * Style::padX;
    const int lines = int(titleLines(m_model.title, tw).size());
    return int(std::ceil(11 + Style::row + Style::titleGap + lines * QFontMetricsF(titleFont()).lineSpacing() + 12));
}

QSize SidebarNowCard::sizeHint() const
{
    // A zero width would leave the title a measure of -24, so 188 is used in its place.
    return {188, heightFor(width() > 0 ? width() : 188)};
}

// With an item the dot's top is 11 + (17 - 6) / 2 = 16.5, without one 15.5. paintEvent works back
// from the dot's centre to the top of the row, so the text follows the dot.
QRectF SidebarNowCard::dotRect() const
{
    const qreal top = m_model.item ? 11 : 10;
    return {Style::padX, top + (Style::row - Style::dot) / 2, Style::dot, Style::dot};
}

void SidebarNowCard::apply(const NowCardModel &m)
{
    // An equal model is skipped only if the pulse already matches it. isVisible() is also false
    // while a parent is hidden, so a card with an item then runs the whole update again, with the
    // same values.
    if (m == m_model && m_pulse->isVisible() == m.item)
        return;
    m_model = m;
    setAccessibleDescription(m.item ? m.title : QStringLiteral("고른 일 없음"));
    if (m.item) {
        m_pulse->configure(T::alpha(T::accent(), 0.26), 3, 2.2);
        m_pulse->placeAround(dotRect());
        m_pulse->show();
        m_pulse->lower();
    } else {
        m_pulse->hide();
    }
    setFixedHeight(heightFor(width() > 0 ? width() : 188));
    update();
}

void SidebarNowCard::resizeEvent(QResizeEvent *)
{
    // A new width can wrap the title differently. Fixing the height brings a second resize event,
    // which finds the height already right and stops there.
    const int h = heightFor(width());
    if (h != height())
        setFixedHeight(h);
    if (m_model.item)
        m_pulse->placeAround(dotRect());
}

void SidebarNowCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF r = rect();
    const bool item = m_model.item;
    const bool onNow = m_model.onNow;
    const QColor ink = T::ink();

    // Fill, outline and shadow by case.
    QColor fill = Qt::transparent;
    // The hover tint shows only away from the now pane, since both onNow cases below replace this
    // outline.
    QColor outline = T::alpha(ink, hovered() ? 0.16 : 0.12);
    qreal outlineWidth = 0.5;
    if (item) {
        fill = Style::paper;
        if (onNow) {
            outline = T::accent();
            outlineWidth = 1;
        }
        kit::Shapes::Shadow s;
        s.color = T::alpha(ink, 0.06);
        s.blur = 3;
        s.offset = {0, 2};
        // The shadow goes down before the fill, so the card covers its inner part.
        kit::Shapes::paintShadow(p, r, Style::radius, s);
    } else if (onNow) {
        fill = T::alpha(Style::paper, 0.55);
        outline = T::alpha(ink, 0.2);
    }
    if (fill.alpha() > 0)
        p.fillPath(kit::Shapes::continuousRect(r, Style::radius), fill);
    p.setPen(QPen(outline, outlineWidth));
    p.setBrush(Qt::NoBrush);
    p.drawPath(kit::Shapes::insetStrokePath(r, Style::radius, outlineWidth));

    // The top row: dot, "지금", then the origin pill or "고른 일 없음".
    const QRectF dot = dotRect();
    p.setPen(Qt::NoPen);
    p.setBrush(item ? T::accent() : Style::noneDot);
    p.drawEllipse(dot);
    const qreal rowTop = dot.center().y() - Style::row / 2;
    qreal x = dot.right() + Style::gap;
    const QFont now = Font::sans(11, QFont::Medium);
    p.setFont(now);
    p.setPen(Style::label);
    const qreal nw = QFontMetricsF(now).horizontalAdvance(QStringLiteral("지금"));
    p.drawText(QRectF(x, rowTop, nw + 1, Style::row), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("지금"));
    x += nw + Style::gap;
    const qreal right = r.width() - Style::padX;
    if (!item) {
        const QFont f = Font::sans(11.5);
        p.setFont(f);
        p.setPen(Style::noneText);
        p.drawText(QRectF(x, rowTop, right - x, Style::row), Qt::AlignVCenter | Qt::AlignRight,
                   QFontMetricsF(f).elidedText(QStringLiteral("고른 일 없음"), Qt::ElideRight, right - x));
        // The empty card ends here: heightFor reserved room for this one row, with none for a
        // title.
        return;
    }
    const QFont pf = Font::sans(10.5, QFont::Medium);
    // The pill hangs from the right edge and its text gives way first. On a 188 wide card right is
    // 176; if x is 52, the origin gets 176 - 52 - 14 = 110, where 14 is the pill's side padding.
    // The clamp keeps a very narrow card from asking for a negative width.
    const QString origin = kit::PlainText::elide(m_model.origin, QFontMetricsF(pf), qMax<qreal>(0, right - x - 14));
    const qreal pw = QFontMetricsF(pf).horizontalAdvance(origin) + 14;
    const QRectF pill(right - pw, rowTop, pw, Style::row);
    QColor pillFill = T::alpha(ink, 0.055);
    if (m_model.team) {
        // The accent arrives as one 0xRRGGBB number: 0xC86428 splits into 200, 100 and 40, then is
        // thinned to a tenth.
        const quint32 hex = T::accentHex();
        pillFill = QColor(int((hex >> 16) & 0xFF), int((hex >> 8) & 0xFF), int(hex & 0xFF));
        pillFill.setAlphaF(0.1f);
    }
    p.fillPath(kit::Shapes::capsule(pill), pillFill);
    p.setFont(pf);
    p.setPen(m_model.team ? Style::teamText : Style::personalText);
    kit::PlainText::paint(&p, pill, origin, Qt::AlignCenter);

    // The title, at most two lines.
    const QFont tf = titleFont();
    p.setFont(tf);
    p.setPen(ink);
    const qreal lh = QFontMetricsF(tf).lineSpacing();
    // The title starts at 11 + 17 + 7 = 35, the same sum heightFor puts ahead of its lines.
    qreal y = rowTop + Style::row + Style::titleGap;
    for (const QString &line : titleLines(m_model.title, r.width() - 2 * Style::padX)) {
        kit::PlainText::paint(&p, QRectF(Style::padX, y, r.width() - 2 * Style::padX, lh), line);
        y += lh;
    }
}

} // namespace varno::workspace
