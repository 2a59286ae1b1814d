/*
 * Draws the small pieces of a status view and works out their sizes. Setters compare with the
 * current state, ask for a new layout where the size may change, and repaint; hover and
 * cross-fades run through a Tween that the paint code reads. Size and paint code share fonts,
 * padding and wrapping rules, so a change to one has to be made in the other. The pulsing dot
 * differs from the rest: its ring is a separate sibling widget, which has to be kept in step by
 * hand.
 */
#include "ui/parts/NowBlocks.h"
#include "ui/kit/Accessible.h"
#include "ui/kit/FieldKeyHold.h"
#include "ui/kit/PlainText.h"
#include "ui/kit/PointerRest.h"

#include "model/Dates.h"
#include "ui/kit/Shapes.h"
#include "ui/parts/Tints.h"
#include "ui/parts/Type.h"
#include "ui/text/CheckBoxMark.h"
#include "ui/theme/Controls.h"
#include "ui/theme/Theme.h"

#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace varno::parts {

namespace {
constexpr struct {
    int hoverMs = 140;
    int railMs = 420;
    qreal noteSize = 15;
    qreal noteGap = 10.5;
    // Has no alpha byte, which is fine because QColor's QRgb constructor ignores alpha and makes
    // the colour opaque.
    QRgb noteRest = 0x3F3B32;
    qreal actionSize = 13;
    qreal actionMinH = 30;
    qreal resumeHead = 9.5;
    qreal resumeLink = 12;
    qreal resumeTitle = 14.5;
    qreal resumePadV = 13;
    qreal resumePadH = 15;
    qreal resumeGap = 9;
    qreal chipSize = 10.5;
    qreal chipH = 18;
    qreal chipPad = 7;
} kStyle;

// Text with a 1 pt rule 2 below it, vertically centred in `r`.
void paintUnderlined(QPainter &p, const QRectF &r, const QString &s, const QFont &f, const QColor &c, const QColor &rule)
{
    const QFontMetricsF fm(f);
    // Centres the text and its rule as one block, the text height plus 2. In a box 30 high with
    // text 16 high, the text starts at 6 and the rule fills 23 to 24.
    const qreal top = r.top() + (r.height() - fm.height() - 2) / 2;
    p.setFont(f);
    p.setPen(c);
    p.drawText(QPointF(r.left(), top + fm.ascent()), s);
    p.fillRect(QRectF(r.left(), top + fm.height() + 1, fm.horizontalAdvance(s), 1), rule);
}

// Height of `text` wrapped at `width` with `f`.
qreal wrappedHeight(const QString &text, const QFont &f, qreal width, int *lines = nullptr)
{
    QTextLayout layout(text, f);
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    qreal h = 0;
    int n = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Callers subtract padding from the widget's width, which can leave zero or less; the
        // floor of 1 keeps the line width positive.
        line.setLineWidth(qMax<qreal>(1, width));
        line.setPosition(QPointF(0, h));
        h += line.height();
        ++n;
    }
    layout.endLayout();
    if (lines)
        *lines = n;
    return h;
}

// Wraps with the same option and the same minimum width as wrappedHeight, so the text breaks where
// it was measured. Nothing is clipped to the rectangle: its height is not used, and lines that do
// not fit run on below it.
void drawWrapped(QPainter &p, const QString &text, const QFont &f, const QRectF &r, const QColor &c)
{
    QTextLayout layout(text, f);
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    qreal h = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(qMax<qreal>(1, r.width()));
        line.setPosition(QPointF(0, h));
        h += line.height();
    }
    layout.endLayout();
    // The layout carries no colours of its own, so it draws with the painter's pen.
    p.setPen(c);
    layout.draw(&p, r.topLeft());
}
} // namespace

// ---- PulseDot

PulseDot::PulseDot(qreal size, QColor color, bool ring, bool pulsing, QWidget *parent)
    : QWidget(parent), m_size(size), m_color(color), m_ring(ring), m_pulsing(pulsing)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

PulseDot::~PulseDot()
{
    // The pulse is a child of the dot's parent, so it would outlive the dot if left alone. If the
    // parent has already destroyed it, the QPointer is null and the delete does nothing.
    delete m_pulse;
}

void PulseDot::setLook(qreal size, QColor color, bool ring, bool pulsing)
{
    if (size == m_size && color == m_color && ring == m_ring && pulsing == m_pulsing)
        return;
    // Colour and pulsing do not enter sizeHint, so changing them needs no new layout.
    const bool grow = size != m_size || ring != m_ring;
    m_size = size;
    m_color = color;
    m_ring = ring;
    m_pulsing = pulsing;
    if (grow)
        updateGeometry();
    syncPulse();
    update();
}

QSize PulseDot::sizeHint() const
{
    // The halo adds 3 on each side: a dot of 7 takes 13 with the ring and 7 without it.
    const int side = int(std::ceil(m_size + (m_ring ? 6 : 0)));
    return {side, side};
}

void PulseDot::paint(QPainter &p, QPointF centre, qreal size, const QColor &color, bool ring)
{
    // The painter may belong to a caller drawing a whole row, so its state is saved and put back.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    if (ring) {
        const qreal r = (size + 6) / 2;
        p.setBrush(T::shell());
        p.drawEllipse(centre, r, r);
    }
    p.setBrush(color);
    p.drawEllipse(centre, size / 2, size / 2);
    p.restore();
}

void PulseDot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, QRectF(rect()).center(), m_size, m_color, m_ring);
}

// Brings the pulse in line with the dot's state, place and visibility. It can be called at any
// time and repeatedly, and is called from setLook and from the move, resize and show events.
void PulseDot::syncPulse()
{
    QWidget *host = parentWidget();
    // Without a parent there is nowhere to put a sibling, and a hidden dot must not leave a ring
    // pulsing alone. The view is kept for the next time.
    if (!m_pulsing || !host || !isVisible()) {
        if (m_pulse)
            m_pulse->hide();
        return;
    }
    // If the dot has been moved to another parent, the old view sits in the wrong widget and is
    // replaced.
    if (!m_pulse || m_pulse->parentWidget() != host) {
        delete m_pulse;
        m_pulse = new theme::PulseLayerView(host);
    }
    m_pulse->configure(accentWash(kPulseOpacity), kPulseScale, kPulseSeconds);
    // geometry() is in the parent's coordinates, which are also those of the pulse; rect() would
    // place the ring at the parent's top left corner.
    const QPointF c = QRectF(geometry()).center();
    m_pulse->placeAround(QRectF(c - QPointF(m_size / 2, m_size / 2), QSizeF(m_size, m_size)));
    // Works because both widgets have the same parent, which the check above ensures. The disc
    // then covers the middle of the ring.
    m_pulse->stackUnder(this);
    m_pulse->show();
}

void PulseDot::moveEvent(QMoveEvent *)
{
    // A sibling does not follow the dot when a layout moves it.
    syncPulse();
}

void PulseDot::resizeEvent(QResizeEvent *)
{
    syncPulse();
}

void PulseDot::showEvent(QShowEvent *)
{
    syncPulse();
}

void PulseDot::hideEvent(QHideEvent *)
{
    // Hiding the dot alone does not hide its sibling.
    if (m_pulse)
        m_pulse->hide();
}

// ---- Rail

Rail::Rail(bool solid, QWidget *parent) : QWidget(parent), m_solid(solid), m_t(new Tween(this, kStyle.railMs))
{
    // Starts in the final look, so that a new rail does not cross-fade when it first appears.
    m_t->jump(solid);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedWidth(2);
}

void Rail::setSolid(bool solid, bool animated)
{
    m_solid = solid;
    if (animated)
        m_t->setTarget(solid);
    else
        m_t->jump(solid);
}

// Both looks are drawn while fading: at a solidness of 0.25 the dashes have opacity 0.75 and the
// bar 0.25. At 0 or 1 one of them is skipped. setOpacity replaces any opacity the caller had set,
// and restore brings that back.
void Rail::paint(QPainter &p, const QRectF &column, qreal solidness)
{
    p.save();
    const qreal cx = column.center().x();
    if (solidness < 1) {
        QPen pen(inkAt(0.2), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        // Dash lengths count in pen widths, so with a pen of 1 this is 2 drawn and 3 left free.
        // The flat cap keeps the dashes from growing into the gaps.
        pen.setDashPattern({2, 3});
        p.setOpacity(1 - solidness);
        p.setPen(pen);
        p.drawLine(QPointF(cx, column.top()), QPointF(cx, column.bottom()));
    }
    if (solidness > 0) {
        p.setOpacity(solidness);
        p.fillRect(QRectF(cx - 1, column.top(), 2, column.height()), accentWash(0.5));
    }
    p.restore();
}

void Rail::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, QRectF(rect()), m_t->value());
}

// ---- NoteLine

NoteLine::NoteLine(QStringList lines, bool placeholder, std::function<void()> action, QWidget *parent)
    : PlainButton(std::move(action), parent), m_lines(std::move(lines)), m_placeholder(placeholder),
      m_hover(new Tween(this, kStyle.hoverMs))
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(m_lines.join(QLatin1Char('\n')));
}

void NoteLine::setLines(const QStringList &lines, bool placeholder)
{
    if (lines == m_lines && placeholder == m_placeholder)
        return;
    const bool resize = lines.size() != m_lines.size();
    m_lines = lines;
    m_placeholder = placeholder;
    setAccessibleName(m_lines.join(QLatin1Char('\n')));
    if (resize)
        updateGeometry();
    update();
}

QColor NoteLine::lineColor() const
{
    // A placeholder keeps its dim colour under the pointer too.
    if (m_placeholder)
        return T::dim3();
    return theme::mix(QColor(kStyle.noteRest), T::ink(), m_hover->value());
}

QStringList NoteLine::shownLines(int width) const
{
    if (width < 0)
        width = this->width();
    // Memo lines are never broken here. A width of 0, which sizeHint passes, also gives the lines
    // back unbroken.
    if (!m_placeholder || m_lines.size() != 1 || width <= 0)
        return m_lines;
    const QString &t = m_lines.first();
    const QFontMetricsF fm(Brand::nsFont(kStyle.noteSize, 400));
    if (fm.horizontalAdvance(t) <= width)
        return m_lines;
    // At a space: after a sentence when the rest fits beside it, else as late as the width allows.
    int late = -1, sentence = -1;
    // Walks the spaces from left to right and stops at the first one whose left part is too wide.
    // The test i > 0 ends the search when no space is left or the text starts with one, and keeps
    // i - 1 a valid index.
    for (qsizetype i = t.indexOf(QLatin1Char(' ')); i > 0; i = t.indexOf(QLatin1Char(' '), i + 1)) {
        if (fm.horizontalAdvance(t.left(i)) > width)
            break;
        late = int(i);
        if (t.at(i - 1) == QLatin1Char('.') && fm.horizontalAdvance(t.mid(i + 1)) <= width)
            sentence = int(i);
    }
    // Take "One. Two three" with each character 10 wide. At a width of 90 the rest after the full
    // stop just fits, giving "One." and "Two three". At 80 it does not, so the last space that
    // fits wins: "One. Two" and "three".
    const int at = sentence >= 0 ? sentence : late;
    // No space lies within the width, so the text stays on one line.
    if (at < 0)
        return m_lines;
    // The space at the break is dropped. The second part may still be wider than the line when the
    // break was not at a sentence.
    return {t.left(at), t.mid(at + 1)};
}

int NoteLine::heightForWidth(int width) const
{
    const qreal line = naturalLine(kStyle.noteSize);
    // An empty list still takes the height of one line. Gaps lie between lines only, so two lines
    // need one gap of 10.5.
    const int n = qMax(1, int(shownLines(width).size()));
    return int(std::ceil(n * line + (n - 1) * kStyle.noteGap));
}

QSize NoteLine::sizeHint() const
{
    return QSize(200, heightForWidth(0));
}

void NoteLine::hoverChanged(bool h)
{
    m_hover->setTarget(h);
}

void NoteLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal line = naturalLine(kStyle.noteSize);
    qreal y = 0;
    const QColor c = lineColor();
    // Breaks at the current width, as heightForWidth does when given that same width, so the
    // painted lines match the reserved height.
    for (const QString &l : shownLines()) {
        text::NotePreviewLine::paint(p, QRectF(0, y, width(), line), l, kStyle.noteSize, c);
        y += line + kStyle.noteGap;
    }
}

// ---- UnderlinedAction

UnderlinedAction::UnderlinedAction(QString title, std::function<void()> action, QWidget *parent)
    : PlainButton(std::move(action), parent), m_title(std::move(title)), m_hover(new Tween(this, kStyle.hoverMs))
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(m_title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize UnderlinedAction::sizeHint() const
{
    const QFontMetricsF fm(Font::sans(kStyle.actionSize));
    // The advance is rounded up and given one more unit of room; the height is never below 30,
    // even when the text needs less.
    return QSize(int(std::ceil(fm.horizontalAdvance(m_title))) + 1,
                 int(std::max<qreal>(kStyle.actionMinH, std::ceil(fm.height() + 3))));
}

void UnderlinedAction::hoverChanged(bool h)
{
    m_hover->setTarget(h);
}

void UnderlinedAction::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Hovering lightens the word; the rule stays.
    paintUnderlined(p, QRectF(rect()), m_title, Font::sans(kStyle.actionSize), theme::mix(T::ink(), T::sub(), m_hover->value()),
                    inkAt(0.3));
}

// ---- PickLink

PickLink::PickLink(bool on, std::function<void()> action, QWidget *parent)
    : PlainButton(std::move(action), parent), m_on(on), m_hover(new Tween(this, kStyle.hoverMs))
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(text());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // It opens the picker and its field: the keys read with its click are the field's.
    setProperty(kit::kOpensField, true);
}

void PickLink::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    // The text is the same in both states, so the size holds and a repaint is enough.
    update();
}

QColor PickLink::textColor() const
{
    return m_on ? T::ink() : theme::mix(T::body(), T::ink(), m_hover->value());
}

QSize PickLink::sizeHint() const
{
    const QFontMetricsF fm(Font::sans(kStyle.actionSize));
    return QSize(int(std::ceil(fm.horizontalAdvance(text()))) + 1, int(std::ceil(fm.height() + 3)));
}

void PickLink::hoverChanged(bool h)
{
    m_hover->setTarget(h);
}

void PickLink::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintUnderlined(p, QRectF(rect()), text(), Font::sans(kStyle.actionSize), textColor(), inkAt(ruleOpacity()));
}

// ---- ResumeCard

ResumeCard::ResumeCard(HistoryItem item, std::function<void()> action, QWidget *parent)
    : PlainButton(std::move(action), parent), m_item(std::move(item)), m_hover(new Tween(this, kStyle.hoverMs))
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(headline(m_item) + QLatin1Char('\n') + m_item.title);
    // It resumes its own entry: another entry in its place is another card.
    setProperty(kit::kRestSubject, m_item.id.toString(QUuid::WithoutBraces));
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Fixed);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    setMaximumWidth(kMaxWidth);
}

void ResumeCard::setItem(const HistoryItem &item)
{
    if (item == m_item)
        return;
    m_item = item;
    setAccessibleName(headline(m_item) + QLatin1Char('\n') + m_item.title);
    updateGeometry();
    update();
}

QString ResumeCard::headline(const HistoryItem &item)
{
    QString s = QStringLiteral("어제 ") + Dates::string(item.endedAt, QStringLiteral("HH:mm"), false)
        + QStringLiteral("에 중단한 작업이 있어요");
    // Whole minutes from start to end, rounded down: 2759 seconds give 45. A missing time counts
    // as 0, and anything below 1, including an end before the start, leaves the duration out of
    // the headline.
    const qint64 minutes = item.at.isValid() && item.endedAt.isValid() ? item.at.secsTo(item.endedAt) / 60 : 0;
    if (minutes >= 1)
        s += QStringLiteral(" · ") + QString::number(minutes) + QStringLiteral("분");
    return s;
}

int ResumeCard::heightForWidth(int w) const
{
    // Widths beyond the maximum count as the maximum: both 420 and 500 leave 390 for the text.
    const qreal inner = qMin(w, kMaxWidth) - 2 * kStyle.resumePadH;
    const qreal head = QFontMetricsF(monoFont(kStyle.resumeHead)).height();
    // Font, weight and tracking must stay the same as for the title in paintEvent, or the title
    // could wrap into a different number of lines than measured.
    const qreal title = wrappedHeight(m_item.title, tracked(Font::sans(kStyle.resumeTitle, QFont::Medium), -0.2175), inner);
    return int(std::ceil(2 * kStyle.resumePadV + head + kStyle.resumeGap + title));
}

QSize ResumeCard::sizeHint() const
{
    return QSize(kMaxWidth, heightForWidth(kMaxWidth));
}

void ResumeCard::hoverChanged(bool h)
{
    m_hover->setTarget(h);
}

void ResumeCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    // Hovering raises the fill from 0.035 to 0.06.
    p.fillPath(kit::Shapes::continuousRect(r, 10), inkAt(0.035 + 0.025 * m_hover->value()));
    const QRectF in = r.adjusted(kStyle.resumePadH, kStyle.resumePadV, -kStyle.resumePadH, -kStyle.resumePadV);
    const QFont head = tracked(monoFont(kStyle.resumeHead), 1.14);
    const QFont link = Font::sans(kStyle.resumeLink);
    const QFontMetricsF hm(head), lm(link);
    const QString more = QStringLiteral("이어서 →");
    const qreal linkW = lm.horizontalAdvance(more);
    // The headline and the link differ in font and size, so both are drawn on one baseline, set by
    // the taller ascent.
    const qreal base = in.top() + qMax(hm.ascent(), lm.ascent());
    p.setFont(head);
    p.setPen(T::dim1());
    // The link keeps its full width and the headline is cut to what remains less a gap of 8: with
    // 390 inside and a link of 50 it gets 332. The floor of 0 covers a card too narrow for both.
    p.drawText(QPointF(in.left(), base), hm.elidedText(headline(m_item), Qt::ElideRight, qMax<qreal>(0, in.width() - linkW - 8)));
    p.setFont(link);
    p.setPen(T::accent());
    p.drawText(QPointF(in.right() - linkW, base), more);
    const qreal titleTop = in.top() + qMax(hm.height(), lm.height()) + kStyle.resumeGap;
    drawWrapped(p, m_item.title, tracked(Font::sans(kStyle.resumeTitle, QFont::Medium), -0.2175),
                QRectF(in.left(), titleTop, in.width(), in.bottom() - titleTop + 20), T::ink());
}

// ---- ScopeChip

ScopeChip::ScopeChip(std::optional<QString> team, bool popover, QWidget *parent)
    : QWidget(parent), m_team(std::move(team)), m_popover(popover)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text(m_team));
}

void ScopeChip::setTeam(const std::optional<QString> &team)
{
    if (team == m_team)
        return;
    m_team = team;
    setAccessibleName(text(m_team));
    // The chip's width follows its words, so a new team needs a new layout as well as a repaint.
    updateGeometry();
    update();
}

QString ScopeChip::text(const std::optional<QString> &team)
{
    return team ? *team + QStringLiteral(" 팀 작업") : QStringLiteral("내 작업");
}

QColor ScopeChip::textColor() const
{
    // A team decides the colour before the popover flag is looked at; the flag matters for one's
    // own work only.
    if (m_team)
        return tintText();
    return m_popover ? T::sub() : T::dim1();
}

QColor ScopeChip::fillColor() const
{
    if (m_team)
        return accentWash(0.1);
    return inkAt(m_popover ? 0.055 : 0.05);
}

// The chip's words with the team's name giving way to " 팀 작업".
static kit::PlainText::Sentence chipLine(const std::optional<QString> &team)
{
    if (!team)
        return {{ScopeChip::text(team)}};
    return {{*team, true}, {QStringLiteral(" 팀 작업")}};
}

QSize ScopeChip::sizeHint() const
{
    // A team's long name takes at most this much of its row.
    constexpr qreal nameRoom = 160;
    const QFont f = Font::sans(kStyle.chipSize);
    // Measures the fitted words, not the full name, so the chip is as wide as what it shows. The
    // room passed is 220, for the name and the words after it together.
    const qreal w = QFontMetricsF(f).horizontalAdvance(kit::PlainText::fitNames(chipLine(m_team), f, nameRoom + 60));
    return QSize(int(std::ceil(w + 2 * kStyle.chipPad)), int(kStyle.chipH));
}

void ScopeChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(kit::Shapes::continuousRect(QRectF(rect()), 4), fillColor());
    p.setFont(Font::sans(kStyle.chipSize));
    p.setPen(textColor());
    const QRectF box = QRectF(rect()).adjusted(kStyle.chipPad, 0, -kStyle.chipPad, 0);
    // The half unit of slack keeps words that sizeHint has already fitted from being shortened
    // again over a small rounding difference.
    p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               kit::PlainText::fitNames(chipLine(m_team), p.font(), box.width() + 0.5));
}

} // namespace varno::parts
