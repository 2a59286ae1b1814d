/*
 * Builds the shared pieces of the account sheets: a shadowed card that lays out its content in a
 * column, text labels, painted buttons, link rows and ruled rows. The card reserves a transparent
 * margin around itself, and its layout, size hint and painting all count from that margin, which
 * is how the wobble can move card and content together. Buttons draw through a function that reads
 * their current state at paint time, so setters change a field and ask for a repaint. Small
 * factory functions fix the looks the sheets reuse.
 */
#include "ui/account/SheetKit.h"

#include "store/Store.h"
#include "ui/kit/Motion.h"
#include "ui/kit/PlainText.h"

#include <QDesktopServices>
#include <QPainter>
#include <QUrl>
#include <QVariantAnimation>

#include <cmath>

namespace varno::account {

QFont sans(qreal size, QFont::Weight weight, qreal tracking)
{
    QFont f = Font::sans(size, weight);
    // Zero leaves whatever spacing the base font came with; other values are absolute distances,
    // not percentages.
    if (tracking != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return f;
}

// ---------------------------------------------------------------- paper

Paper::Paper(const PaperStyle &style, QWidget *parent) : QWidget(parent), m_style(style)
{
    // The shake moves the card up to 7 pt sideways; the shadow needs its reach.
    m_margin = int(std::ceil(kit::Shapes::shadowReach(style.shadow))) + 8;
    m_column = new QVBoxLayout(this);
    m_column->setSpacing(0);
    // The layout covers the whole widget, shadow margin included, so the margin is added to the
    // padding to keep the content inside the card.
    m_column->setContentsMargins(m_margin + style.padding.left(), m_margin + style.padding.top(),
                                 m_margin + style.padding.right(), m_margin + style.padding.bottom());
    // The card keeps its width whatever it holds (a fixed-size layout would shrink it to its
    // content); the height follows the content at that width.
    setFixedWidth(int(style.width) + 2 * m_margin);
    if (style.height)
        setFixedHeight(int(*style.height) + 2 * m_margin);
    setSizePolicy(QSizePolicy::Fixed, style.height ? QSizePolicy::Fixed : QSizePolicy::Preferred);
    // The margin must stay see-through, or the shadow would fall on an opaque rectangle.
    setAttribute(Qt::WA_TranslucentBackground);
}

// The width was fixed in the constructor, so minimumWidth() is the true width. Wrapped text needs
// its height worked out at that width; the layout's plain hint is enough when nothing inside
// wraps.
QSize Paper::sizeHint() const
{
    const int w = minimumWidth();
    if (m_style.height)
        return {w, minimumHeight()};
    return {w, m_column->hasHeightForWidth() ? m_column->totalHeightForWidth(w) : m_column->totalSizeHint().height()};
}

QSize Paper::minimumSizeHint() const
{
    // The same size as the hint, so a surrounding layout is not told the card could go lower than
    // its content.
    return sizeHint();
}

QRect Paper::cardRect() const
{
    // The shift is rounded as in setShake(), which keeps the painted card and its content in step
    // to the pixel.
    return rect().adjusted(m_margin, m_margin, -m_margin, -m_margin).translated(int(std::round(m_dx)), 0);
}

void Paper::setShake(qreal dx)
{
    m_dx = dx;
    const QMargins p = m_style.padding;
    const int d = int(std::round(dx));
    // What is added on the left is taken off on the right, so the content width stays the same and
    // text does not wrap anew during the wobble. With padding 24 and dx -7 the sides become 17 and
    // 31, still 48 together.
    m_column->setContentsMargins(m_margin + p.left() + d, m_margin + p.top(), m_margin + p.right() - d,
                                 m_margin + p.bottom());
    update();
}

qreal shakeOffset(qreal t)
{
    static constexpr qreal keys[] = {0, -7, 6, -4, 3, 0};
    // Written as a negation so that NaN also gives 0.
    if (!(t > 0) || t >= 1)
        return 0;
    // Five equal stretches join the six keys, with a straight line between neighbours. At t = 0.3,
    // t * 5 is 1.5, so i is 1 and f is 0.5: halfway from -7 to 6, which is -0.5. The cap at 4
    // keeps i + 1 inside the table.
    const int i = std::min(int(std::floor(t * 5)), 4);
    const qreal f = t * 5 - i;
    return keys[i] + (keys[i + 1] - keys[i]) * f;
}

void Paper::shake()
{
    if (kit::Motion::reduceMotion())
        return;
    // A child of the card, so it cannot outlive it, and it deletes itself when it stops.
    auto *a = new QVariantAnimation(this);
    a->setStartValue(0.0);
    a->setEndValue(1.0);
    a->setDuration(400);
    // The easing bends the progress passed to shakeOffset(), so the outer swings take longer than
    // the middle ones.
    a->setEasingCurve(QEasingCurve::InOutQuad);
    connect(a, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setShake(shakeOffset(v.toReal())); });
    // Puts the margins back to their resting values once the run ends.
    connect(a, &QVariantAnimation::finished, this, [this] { setShake(0); });
    a->start(QAbstractAnimation::DeleteWhenStopped);
}

void Paper::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(cardRect());
    // Shadow first, then the fill over it, then the hairline, which is inset to stay within the
    // card's edge.
    kit::Shapes::paintShadow(p, card, m_style.radius, m_style.shadow);
    p.fillPath(kit::Shapes::continuousRect(card, m_style.radius), m_style.fill);
    p.setPen(QPen(m_style.border, 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(kit::Shapes::insetStrokePath(card, m_style.radius, 0.5));
}

// ---------------------------------------------------------------- text

namespace {

parts::LineLook sheetLine()
{
    parts::LineLook look;
    look.place = parts::LineLook::Place::TextCentre;
    look.minWidth = 0;
    return look;
}

parts::WrapLook sheetPara(const QFont &font, qreal spacing)
{
    parts::WrapLook look;
    look.box = {spacing, spacing / 2, spacing / 2};
    // Measured from the font that draws the text, so a paragraph keeps its proportions at any
    // size.
    look.lineHeight = QFontMetricsF(font).height();
    look.hintWidth = 320;
    look.hintFitsText = true;
    return look;
}

} // namespace

LineText::LineText(QString text, QFont font, QColor color, QWidget *parent)
    : parts::OneLine(std::move(text), font, color, sheetLine(), parent)
{
}

Para::Para(QString text, QFont font, QColor color, qreal lineSpacing, QWidget *parent)
    : parts::WrapText(std::move(text), font, color, sheetPara(font, lineSpacing), parent)
{
}

// ---------------------------------------------------------------- buttons

PaintedButton::PaintedButton(QWidget *parent) : parts::PlainButton({}, parent)
{
    setCursor(Qt::PointingHandCursor);
}

void PaintedButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Without a painter the button stays blank but can still be clicked.
    if (painter)
        painter(p, QRectF(rect()), hovered());
}

MethodButton::MethodButton(qreal height, qreal size, bool emailHot, QWidget *parent)
    : PaintedButton(parent), m_size(size), m_hot(emailHot)
{
    setObjectName(QStringLiteral("emailMethod"));
    setLabelText(QStringLiteral("이메일로 계속하기"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(height));
    hint = QSize(200, int(height));
    // Hover is ignored here. Ring and label are read afresh at each paint, and the ring's width
    // also sets its inset, so the thicker hot ring does not spill over the edge.
    painter = [this](QPainter &p, const QRectF &r, bool) {
        const qreal w = m_hot ? 1 : 0.5;
        const QColor ring = m_hot ? T::alpha(T::accent(), 0.6) : inkA(0.25);
        p.setPen(QPen(ring, w));
        p.setBrush(Qt::NoBrush);
        p.drawPath(kit::Shapes::insetStrokePath(r, 9, w));
        p.setFont(sans(m_size, QFont::Medium));
        p.setPen(T::ink());
        p.drawText(r, Qt::AlignCenter, labelText());
    };
}

void MethodButton::setHot(bool hot)
{
    if (hot != m_hot) {
        m_hot = hot;
        update();
    }
}

void MethodButton::setBusyMethod(const std::optional<QString> &busy)
{
    // An empty optional equals no string, so both "nothing busy" and "another method busy" show
    // the normal label.
    setLabelText(busy == QStringLiteral("email") ? QStringLiteral("로그인 중…") : QStringLiteral("이메일로 계속하기"));
}

Pill::Pill(QString title, PillStyle style, std::function<void()> act, QWidget *parent)
    : PaintedButton(parent), action(std::move(act)), m_title(std::move(title)), m_style(style)
{
    setLabelText(m_title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Reads the members when painting, so setOn() and setTitle() have no need to replace the
    // function.
    painter = [this](QPainter &p, const QRectF &r, bool) {
        p.fillPath(kit::Shapes::capsule(r), m_on ? m_style.onFill : m_style.offFill);
        p.setFont(sans(m_style.fontSize, QFont::Medium));
        p.setPen(m_on ? m_style.onText : m_style.offText);
        p.drawText(r, Qt::AlignCenter, m_title);
    };
    // A disabled pill still takes the click and does nothing.
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Both are tested at the click, so the public action may be changed later or left empty.
        if (m_on && action)
            action();
    });
    resize();
}

// Hides QWidget's own resize() and fits the pill to its title. The font must match the painter's,
// or the title would be cut or sit loose: a title 40.2 wide with padding 13 gives 66.2, rounded up
// to 67.
void Pill::resize()
{
    const QFontMetricsF fm(sans(m_style.fontSize, QFont::Medium));
    hint = QSize(int(std::ceil(fm.horizontalAdvance(m_title) + 2 * m_style.padding)), int(m_style.height));
    setFixedSize(hint);
}

void Pill::setTitle(const QString &t)
{
    if (t == m_title)
        return;
    m_title = t;
    // The painter draws m_title, while the button base keeps its own label; both must change
    // together.
    setLabelText(t);
    resize();
    update();
}

void Pill::setOn(bool on)
{
    if (on == m_on)
        return;
    // The widget stays enabled; this switches the colours and whether a click runs the action.
    m_on = on;
    update();
}

Pill *darkPill(const QString &title, qreal height, std::function<void()> action, QWidget *parent)
{
    // The height is the caller's; text size, padding and colours stay at the PillStyle defaults.
    PillStyle s;
    s.height = height;
    return new Pill(title, s, std::move(action), parent);
}

Pill *inkPill(const QString &title, std::function<void()> action, QWidget *parent)
{
    PillStyle s;
    s.height = 30;
    s.fontSize = 12.5;
    s.padding = 14;
    return new Pill(title, s, std::move(action), parent);
}

theme::HoverText *quietText(const QString &title, qreal size, std::function<void()> action, QWidget *parent)
{
    auto *t = new theme::HoverText(title, size, T::dim3(), T::ink(), QFont::Normal, false, false, std::move(action),
                                   parent);
    t->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    t->setAccessibleName(title);
    return t;
}

// The default opens the system's browser. The links call this at the click, so a replacement also
// reaches links built earlier.
std::function<void(const QUrl &)> &openUrlHook()
{
    static std::function<void(const QUrl &)> hook = [](const QUrl &u) { QDesktopServices::openUrl(u); };
    return hook;
}

QWidget *legalLinks(qreal size, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    auto link = [&](const QString &title, const QString &path) {
        auto *t = new theme::HoverText(title, size, T::dim3(), T::ink(), QFont::Normal, false, false,
                                       [path] { openUrlHook()(QUrl(Store::kInviteSite + path)); }, w);
        t->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        t->setAccessibleName(title);
        return t;
    };
    h->addWidget(link(QStringLiteral("개인정보처리방침"), QStringLiteral("/privacy/")));
    h->addWidget(new LineText(QStringLiteral("·"), sans(size), T::dim3(), w));
    h->addWidget(link(QStringLiteral("이용약관"), QStringLiteral("/terms/")));
    w->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return w;
}

// ---------------------------------------------------------------- scope rows

ScopeRows::ScopeRows(QList<std::pair<QString, QString>> rows, Style style, QWidget *parent)
    : QWidget(parent), m_rows(std::move(rows)), m_style(style)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ScopeRows::setRows(const QList<std::pair<QString, QString>> &rows)
{
    if (rows == m_rows)
        return;
    m_rows = rows;
    // The height hint depends on the number of rows, so the parent layout has to ask again; a
    // repaint alone would leave the old height.
    updateGeometry();
    update();
}

// A height set in the style wins; otherwise it is the font's line box plus padding above and
// below, so a line box of 13 with padding 7 gives 27.
qreal ScopeRows::rowHeight() const
{
    if (m_style.rowHeight > 0)
        return m_style.rowHeight;
    return Brand::lineBox(m_style.fontSize) + 2 * m_style.rowPad;
}

QSize ScopeRows::sizeHint() const
{
    // Rounded up once for the whole block, not per row, so fractions do not add up.
    return {200, int(std::ceil(rowHeight() * m_rows.size()))};
}

void ScopeRows::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const qreal h = rowHeight();
    p.fillRect(QRectF(0, 0, width(), 0.5), m_style.topRule);
    qreal y = 0;
    const QFont bold = sans(m_style.fontSize, QFont::DemiBold);
    const QFont reg = sans(m_style.fontSize);
    for (const auto &[title, detail] : m_rows) {
        const QRectF r(0, y, width(), h);
        p.setFont(bold);
        p.setPen(T::body());
        kit::PlainText::paint(&p, QRectF(r.left(), r.top(), m_style.titleWidth, h), title);
        p.setFont(reg);
        p.setPen(T::sub());
        // Details share one left edge whatever the title's length: 44 + 10 = 54 with the default
        // style.
        const qreal x = m_style.titleWidth + m_style.spacing;
        kit::PlainText::paint(&p, QRectF(x, r.top(), width() - x, h), detail);
        y += h;
        // The rule takes the last half point of its own row, so the final one still lies inside
        // the widget.
        p.fillRect(QRectF(0, y - 0.5, width(), 0.5), m_style.rowRule);
    }
}

QHBoxLayout *row(int spacing)
{
    // Created without a parent: the caller must add it to a layout or widget, which then owns it.
    auto *h = new QHBoxLayout;
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(spacing);
    return h;
}

void addGap(QBoxLayout *box, int points)
{
    // Zero and negative gaps add nothing, so a caller can pass a computed gap without testing it.
    if (points > 0)
        box->addSpacing(points);
}

} // namespace varno::account
