/*
 * Paints the capture sheet's small controls by hand and tells the layout how much room each one
 * needs. A setter stores the new state, updates the accessible name where there is one and asks
 * for a repaint; where the width depends on that state it also calls updateGeometry(). sizeHint()
 * and paintEvent() add up the same paddings, gaps and text widths separately, so a number changed
 * in one has to change in the other. Long texts are elided only for painting, while accessible
 * names keep them whole.
 */
#include "ui/capture/SheetParts.h"
#include "ui/parts/Hairline.h"

#include "ui/kit/Accessible.h"
#include "ui/kit/OutsideClick.h"
#include "ui/kit/PlainText.h"
#include "ui/kit/PressRule.h"
#include "ui/kit/Shapes.h"
#include "ui/parts/Glyphs.h"
#include "ui/theme/Theme.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QPointer>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

namespace varno::capture {

namespace {

QFont sans(qreal size, QFont::Weight w)
{
    return Font::sans(size, w);
}

qreal textW(const QFont &f, const QString &s)
{
    return QFontMetricsF(f).horizontalAdvance(s);
}

// The radius is half the height, which makes both ends full half circles. The painter is left with
// no pen and with `fill` as its brush, so callers set their own before they draw on.
void capsule(QPainter &p, const QRectF &r, const QColor &fill)
{
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

// Built on the first call and then shared, so that measuring and painting the destination chip use
// the same font.
const QFont &destFont()
{
    static const QFont f = sans(12.5, QFont::DemiBold);
    return f;
}

} // namespace

QColor SheetStyle::ink(qreal a)
{
    return T::alpha(T::ink(), a);
}

QColor SheetStyle::accent(qreal a)
{
    return T::alpha(T::accent(), a);
}

// Centres the text's full height, ascent plus descent, rather than its visible letters, so
// different strings in one row share a baseline. With a box centre of 15, an ascent of 12 and a
// descent of 4, the baseline is 19 and the text spans 7 to 23. Nothing is clipped or elided here:
// callers fit the string first.
void centredText(QPainter &p, const QRectF &box, qreal x, const QFont &f, const QColor &c, const QString &s)
{
    const QFontMetricsF m(f);
    const qreal baseline = box.center().y() + (m.ascent() - m.descent()) / 2;
    p.setFont(f);
    p.setPen(c);
    p.drawText(QPointF(x, baseline), s);
}

// Callers subtract paddings and neighbours from a row's width and may end below zero in a narrow
// one; the clamp turns that into a width of 0.
QString oneLine(const QString &s, const QFont &f, int width)
{
    return kit::PlainText::elide(s, QFontMetricsF(f), qMax(0, width));
}

// The scale comes from the box's width alone, so `b` should be square. In a 13-pixel box one unit
// is about 1.08 pixels and the outline about 1.2 thick. The painter's state is saved and restored,
// so the caller's pen and brush survive.
void paintFolderIcon(QPainter &p, const QRectF &b, const QColor &c)
{
    // A folder with its tab, drawn in a 12-unit box.
    const qreal s = b.width() / 12.0;
    QPainterPath path;
    path.moveTo(b.left() + 1 * s, b.top() + 2.5 * s);
    path.lineTo(b.left() + 4.5 * s, b.top() + 2.5 * s);
    path.lineTo(b.left() + 5.8 * s, b.top() + 4 * s);
    path.lineTo(b.left() + 11 * s, b.top() + 4 * s);
    path.lineTo(b.left() + 11 * s, b.top() + 10.5 * s);
    path.lineTo(b.left() + 1 * s, b.top() + 10.5 * s);
    path.closeSubpath();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c, 1.1 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.restore();
}

void paintCaretDown(QPainter &p, const QRectF &b, const QColor &c, qreal stroke)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Half the stroke is kept free on each side so the round ends stay inside the box: in an 8 by
    // 5 box with a stroke of 1.4 the points run from 0.7 to 7.3 across and from 0.7 to 4.3 down.
    const qreal h = stroke / 2;
    QPainterPath path;
    path.moveTo(b.left() + h, b.top() + h);
    path.lineTo(b.center().x(), b.bottom() - h);
    path.lineTo(b.right() - h, b.top() + h);
    p.drawPath(path);
    p.restore();
}

// ---- destination chip

DestChip::DestChip(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("담을 곳 바꾸기 — Shift+Tab"));
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("captureDestination"));
    // It opens and closes the menu: a double click must not do both.
    kit::guardPresses(this);
}

// Unchanged values return early, which saves a new layout and a repaint. The button's text and
// accessible name get the whole name, while the painted one may be elided.
void DestChip::set(const QString &name, bool team)
{
    if (name == m_name && team == m_team)
        return;
    m_name = name;
    m_team = team;
    setText(name);
    setAccessibleName(name);
    updateGeometry();
    update();
}

QSize DestChip::sizeHint() const
{
    // From the left: padding 9, dot 6, gap 6, the name as elided, gap 6, chevron 8, padding 10.
    // That is 45 plus the name, so a name 60.3 wide asks for 105.3, rounded up to 106 to keep its
    // last pixels from being cut.
    const qreal w = 9 + 6 + 6 + textW(destFont(), oneLine(m_name, destFont(), SheetStyle::destNameMax)) + 6 + 8 + 10;
    return QSize(int(std::ceil(w)), SheetStyle::destHeight);
}

void DestChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    capsule(p, r, m_team ? SheetStyle::accent(0.10) : SheetStyle::ink(0.055));
    const QColor fg = m_team ? SheetStyle::brown() : T::sub();
    // x walks the same steps as sizeHint(): the dot at 9, the name at 21, and the chevron 6 after
    // the name's painted end, which leaves 10 free on the right.
    qreal x = 9;
    p.setBrush(m_team ? T::accent() : T::dim3());
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(x, r.center().y() - 3, 6, 6));
    x += 6 + 6;
    // Elided to the same limit as in sizeHint(); a different one here would put the chevron off
    // its measured place.
    const QString name = oneLine(m_name, destFont(), SheetStyle::destNameMax);
    centredText(p, r, x, destFont(), fg, name);
    x += textW(destFont(), name) + 6;
    paintCaretDown(p, QRectF(x, r.center().y() - 2.5, 8, 5), fg, 1.4);
}

// ---- key hint

KeyHint::KeyHint(QWidget *parent) : QWidget(parent)
{
    // The hint takes no mouse events, so a press on it reaches what lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize KeyHint::sizeHint() const
{
    const QFont f = sans(9.5, QFont::Normal);
    const QFontMetricsF m(f);
    // As wide as the wider word. The second line starts one pixel before the first one's height
    // ends, hence the minus 1: with a line height of 12 the hint is 23 high.
    return QSize(int(std::ceil(qMax(m.horizontalAdvance(QStringLiteral("Shift")), m.horizontalAdvance(QStringLiteral("Tab"))))),
                 int(std::ceil(2 * m.height() - 1)));
}

void KeyHint::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QFont f = sans(9.5, QFont::Normal);
    const QFontMetricsF m(f);
    p.setFont(f);
    p.setPen(T::dim3());
    p.drawText(QPointF(0, m.ascent()), QStringLiteral("Shift"));
    p.drawText(QPointF(0, m.height() - 1 + m.ascent()), QStringLiteral("Tab"));
}

// ---- folder chip

FolderTag::FolderTag(const QString &name, QWidget *parent) : QAbstractButton(parent), m_name(name)
{
    setCursor(Qt::PointingHandCursor);
    kit::guardPresses(this); // a toggle: a double click picks, never picks and drops
    setFocusPolicy(Qt::NoFocus);
    setText(QStringLiteral("#") + name);
    setAccessibleName(QStringLiteral("#") + name);
    // The picked chip reads as checked.
    kit::setAccessible(this, {QAccessible::CheckBox, {}, [this] {
                                  QAccessible::State s;
                                  s.checkable = true;
                                  s.checked = m_on;
                                  return s;
                              },
                              [this] { click(); }});
}

// Only stores and shows the state, without emitting clicked(), so the owner can call it from a
// click handler. The label turns semibold when on and so changes width, which is why the layout is
// told too.
void FolderTag::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    updateGeometry();
    update();
}

QSize FolderTag::sizeHint() const
{
    const QFont f = sans(12, m_on ? QFont::DemiBold : QFont::Normal);
    // 7 of padding on each side of the text, which is cut at 260, so a chip asks for about 274 at
    // most. paintEvent() uses the same 7 and 260.
    return QSize(int(std::ceil(7 + textW(f, oneLine(text(), f, 260)) + 7)), SheetStyle::chipHeight);
}

void FolderTag::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_on)
        capsule(p, rect(), SheetStyle::accent(0.12));
    const QFont f = sans(12, m_on ? QFont::DemiBold : QFont::Normal);
    // On wins over hover: a picked chip stays brown under the pointer, and only an unpicked one
    // darkens.
    const QColor c = m_on ? SheetStyle::brown() : m_hover ? T::ink() : T::dim1();
    centredText(p, rect(), 7, f, c, oneLine(text(), f, 260));
}

void FolderTag::enterEvent(QEnterEvent *e)
{
    QAbstractButton::enterEvent(e);
    // Kept as a flag because paintEvent() picks the text colour from it; each change needs its own
    // update().
    m_hover = true;
    update();
}

void FolderTag::leaveEvent(QEvent *e)
{
    QAbstractButton::leaveEvent(e);
    m_hover = false;
    update();
}

// ---- draft chip

namespace {
// This gap is part of the widget's own width: sizeHint() adds it and paintEvent() takes it off the
// capsule again.
constexpr int kDraftGap = 10; // before the folder label
// Limits only the draft's line; the head and the count of older drafts are measured outside it and
// so are never elided.
constexpr int kDraftLineMax = 220;
constexpr int kDraftSep = 5; // around the dot between the name and the line
} // namespace

DraftChip::DraftChip(QWidget *parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("captureDraft"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus); // the keyboard stays in the field
    kit::setToolTip(this, QStringLiteral("이전 초안 되살리기 (↑)"));
    kit::guardPresses(this);
    kit::setAccessible(this, {QAccessible::Button, {}, {}, [this] { click(); }});
}

// The text for the button and for screen readers: the whole line, without the arrow that is
// painted. The count appears only when there are older drafts, so 2 adds " 외 2" and 0 adds
// nothing.
QString DraftChip::label() const
{
    QString s = QStringLiteral("이전 초안 · ") + m_line;
    if (m_older > 0)
        s += QStringLiteral(" 외 %1").arg(m_older);
    return s;
}

void DraftChip::set(const QString &line, int older)
{
    if (line == m_line && older == m_older)
        return;
    m_line = line;
    m_older = older;
    // label() reads the members, so both must be stored before this.
    setText(label());
    setAccessibleName(label());
    updateGeometry();
    update();
}

QSize DraftChip::sizeHint() const
{
    const QFont f = sans(12, QFont::Normal);
    const QFont b = sans(12, QFont::DemiBold);
    // Padding 9, the semibold head, the dot with 5 on either side, then the line. The older count,
    // another 9 of padding and the outer gap follow below.
    qreal w = 9 + textW(b, QStringLiteral("↑ 이전 초안")) + 2 * kDraftSep + textW(f, QStringLiteral("·"))
              + textW(f, oneLine(m_line, f, kDraftLineMax));
    if (m_older > 0)
        w += textW(f, QStringLiteral(" 외 %1").arg(m_older));
    return QSize(int(std::ceil(w + 9 + kDraftGap)), SheetStyle::chipHeight);
}

void DraftChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The capsule ends 10 short of the widget's right edge, and the texts are centred on it rather
    // than on the widget.
    const QRectF chip = QRectF(rect()).adjusted(0, 0, -kDraftGap, 0);
    capsule(p, chip, SheetStyle::ink(underMouse() ? 0.09 : 0.06));
    const QFont f = sans(12, QFont::Normal);
    const QFont b = sans(12, QFont::DemiBold);
    const QString head = QStringLiteral("↑ 이전 초안");
    qreal x = 9;
    centredText(p, chip, x, b, SheetStyle::brown(), head);
    x += textW(b, head) + kDraftSep;
    centredText(p, chip, x, f, T::dim2(), QStringLiteral("·"));
    x += textW(f, QStringLiteral("·")) + kDraftSep;
    const QString line = oneLine(m_line, f, kDraftLineMax);
    centredText(p, chip, x, f, T::ink(), line);
    // Advances by the elided line's width, not the limit's, so the count follows directly after a
    // short line.
    x += textW(f, line);
    if (m_older > 0)
        centredText(p, chip, x, f, T::dim2(), QStringLiteral(" 외 %1").arg(m_older));
}

// ---- picked pill

PickedPill::PickedPill(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(QStringLiteral("폴더 빼기"));
    setObjectName(QStringLiteral("capturePicked"));
    kit::guardPresses(this);
    // The folder the line goes to: selected; a press drops it.
    kit::setAccessible(this, {QAccessible::Button, {}, [] {
                                  QAccessible::State s;
                                  s.selectable = true;
                                  s.selected = true;
                                  return s;
                              },
                              [this] { click(); }});
}

// The bare name is kept to compare with the next call; the "#" goes into the text that is measured
// and painted.
void PickedPill::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    setText(QStringLiteral("#") + name);
    setAccessibleName(QStringLiteral("#") + name);
    updateGeometry();
    update();
}

QSize PickedPill::sizeHint() const
{
    const QFont f = sans(13, QFont::DemiBold);
    const QFont x = sans(10, QFont::Normal);
    // Padding 10, the name, gap 6, the cross in its smaller font, padding 8. The name stops at
    // pickedNameMax, so the cross stays in view however long the folder's name is.
    const qreal w = 10 + textW(f, oneLine(text(), f, SheetStyle::pickedNameMax)) + 6 + textW(x, QStringLiteral("✕")) + 8;
    return QSize(int(std::ceil(w)), SheetStyle::pickedHeight);
}

void PickedPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    capsule(p, rect(), SheetStyle::accent(0.12));
    const QFont f = sans(13, QFont::DemiBold);
    const QString t = oneLine(text(), f, SheetStyle::pickedNameMax);
    centredText(p, rect(), 10, f, SheetStyle::brown(), t);
    // The cross is placed from the painted name's end, so it has to use the same elided string `t`
    // that was just drawn.
    centredText(p, rect(), 10 + textW(f, t) + 6, sans(10, QFont::Normal), T::alpha(SheetStyle::brown(), 0.6),
                QStringLiteral("✕"));
}

// ---- new-folder pill

NewFolderPill::NewFolderPill(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("captureNewFolder"));
}

// The sentence in full, for the accessible name; only sizeHint() and paintEvent() shorten it.
QString NewFolderPill::label() const
{
    return kit::PlainText::wholeText(labelLine());
}

kit::PlainText::Sentence NewFolderPill::labelLine() const
{
    // The `true` marks the name as the part that fitNames() may shorten; the words around it are
    // kept.
    return {{QStringLiteral("+ #")}, {m_name, true}, {QStringLiteral(" 새 폴더")}};
}

void NewFolderPill::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    // Comes after `m_name` is stored, as label() builds the sentence from it.
    setAccessibleName(label());
    updateGeometry();
    update();
}

QSize NewFolderPill::sizeHint() const
{
    const QFont f = sans(12, QFont::DemiBold);
    // Asks for the sentence fitted to 300, with 7 on each side.
    return QSize(int(std::ceil(7 + textW(f, kit::PlainText::fitNames(labelLine(), f, 300)) + 7)), SheetStyle::chipHeight);
}

void NewFolderPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(SheetStyle::accent(0.45), 1);
    // Dash lengths count in pen widths, so with a pen of 1 these are 3 pixels drawn and 2 left
    // out.
    pen.setDashPattern({3, 2});
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The outline is centred on its path; moving the path half a pixel inwards keeps the 1-pixel
    // line whole inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    const QFont f = sans(12, QFont::DemiBold);
    // Fitted to the real width less the two paddings of 7, not to the 300 of sizeHint(), so the
    // name shrinks further when the layout gives less room.
    centredText(p, rect(), 7, f, SheetStyle::brown(), kit::PlainText::fitNames(labelLine(), f, width() - 14));
}

// ---- folder label

FolderLabel::FolderLabel(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The key hint takes room of its own, so a change alters the width as well as the look.
void FolderLabel::setTab(bool tab)
{
    if (tab == m_tab)
        return;
    m_tab = tab;
    updateGeometry();
    update();
}

QSize FolderLabel::sizeHint() const
{
    // Icon 13, gap 5, the word; with the key hint a gap of 6 and its text; then 10, the half-pixel
    // separator and 6 after it. With a word 20 wide that makes 54.5, so 55, and a hint 18 wide
    // raises it to 79.
    qreal w = 13 + 5 + textW(sans(11.5, QFont::Medium), QStringLiteral("폴더"));
    if (m_tab)
        w += 5 + 1 + textW(sans(10.5, QFont::Normal), QStringLiteral("Tab"));
    w += 10 + 0.5 + 6;
    return QSize(int(std::ceil(w)), SheetStyle::chipHeight);
}

void FolderLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRectF r = rect();
    paintFolderIcon(p, QRectF(0, r.center().y() - 6.5, 13, 13), T::dim1());
    qreal x = 13 + 5;
    const QFont f = sans(11.5, QFont::Medium);
    centredText(p, r, x, f, T::dim1(), QStringLiteral("폴더"));
    x += textW(f, QStringLiteral("폴더"));
    if (m_tab) {
        x += 5 + 1;
        const QFont k = sans(10.5, QFont::Normal);
        centredText(p, r, x, k, T::dim3(), QStringLiteral("Tab"));
        x += textW(k, QStringLiteral("Tab"));
    }
    // x now stands at the end of the last text drawn, so the separator keeps its distance with and
    // without the key hint.
    x += 10;
    // The separator is as high as the label's text.
    const qreal h = QFontMetricsF(f).height();
    parts::fillHairline(p, QRectF(x, r.center().y() - h / 2, 0.5, h), SheetStyle::ink(0.14));
}

// ---- destination menu row

MenuRow::MenuRow(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    kit::guardPresses(this);
    setFocusPolicy(Qt::NoFocus);
    // The chosen destination reads as checked, as its drawn check shows.
    kit::setAccessible(this, {QAccessible::RadioButton, {}, [this] {
                                  QAccessible::State s;
                                  s.checkable = true;
                                  s.checked = m_chosen;
                                  return s;
                              },
                              [this] { click(); }});
}

// Stores and repaints on every call. No updateGeometry() is needed, since sizeHint() depends on
// the fonts and fixed sizes and not on the name.
void MenuRow::set(const QString &name, bool team, bool chosen)
{
    m_name = name;
    m_team = team;
    m_chosen = chosen;
    setText(name);
    setAccessibleName(name);
    setAccessibleDescription(team ? QStringLiteral("팀 모두 봐요") : QStringLiteral("나만 보여요"));
    update();
}

QSize MenuRow::sizeHint() const
{
    const QFontMetricsF a(sans(12.5, QFont::Normal)), b(sans(11, QFont::Normal));
    // Two text lines with 1 between them and 5 above and below, but never under menuRowMin: line
    // heights of 15 and 13 give 39, so the row is 40, while 17 and 15 give 43. The width is the
    // card's 200 less its padding of 6 on each side, 188.
    const int h = int(std::ceil(5 + a.height() + 1 + b.height() + 5));
    return QSize(SheetStyle::menuWidth - 2 * SheetStyle::menuPad, qMax(SheetStyle::menuRowMin, h));
}

void MenuRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    if (m_chosen) {
        p.setPen(Qt::NoPen);
        p.setBrush(SheetStyle::ink(0.05));
        p.drawRoundedRect(r, 6, 6);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(m_team ? T::accent() : T::dim3());
    p.drawEllipse(QRectF(9, r.center().y() - 3, 6, 6));
    const QFont nf = sans(12.5, QFont::Normal), sf = sans(11, QFont::Normal);
    const QFontMetricsF a(nf), b(sf);
    // The two lines are centred as one block: in a row 40 high with line heights of 15 and 13 the
    // block is 29 and starts at 5.5.
    const qreal colH = a.height() + 1 + b.height();
    const qreal top = r.center().y() - colH / 2;
    const qreal x = 9 + 6 + 8;
    const QFont check = sans(11, QFont::Normal);
    // Room for the check and its gap is taken only on the chosen row, so the other names may run
    // further right.
    const qreal checkW = m_chosen ? textW(check, QStringLiteral("✓")) + 8 : 0;
    // In a row 188 wide the name starts at 23 and has 156 left after the right padding of 9; a
    // check 10 wide with its gap of 8 reduces that to 138.
    const int avail = int(r.width() - x - 9 - checkW);
    p.setFont(nf);
    p.setPen(T::ink());
    p.drawText(QPointF(x, top + a.ascent()), oneLine(m_name, nf, avail));
    p.setFont(sf);
    p.setPen(T::dim2());
    p.drawText(QPointF(x, top + a.height() + 1 + b.ascent()),
               m_team ? QStringLiteral("팀 모두 봐요") : QStringLiteral("나만 보여요"));
    if (m_chosen)
        centredText(p, r, r.width() - 9 - textW(check, QStringLiteral("✓")), check, T::accent(), QStringLiteral("✓"));
}

// ---- destination menu

MenuPanel::MenuPanel(QWidget *parent) : QWidget(parent)
{
    auto *l = new QVBoxLayout(this);
    // 32 of shadow room plus 6 of card padding on each side. Rows of 188 therefore make a widget
    // 264 wide, and panel() takes the shadow room off again to leave the 200 of menuWidth.
    l->setContentsMargins(reach + SheetStyle::menuPad, reach + SheetStyle::menuPad, reach + SheetStyle::menuPad,
                          reach + SheetStyle::menuPad);
    l->setSpacing(0);
    setObjectName(QStringLiteral("captureMenu"));
    // The shadow's room reaches over the destination chip that opened the menu: a press there
    // goes to the chip (a second click closes the menu) or to the sheet beside the card.
    kit::setPressMargins(this, QMargins(reach, reach, reach, reach));
}

// `count` must be zero or more, as it is compared as size_t. Rows that stay keep their old name
// and state and new ones are blank, so the caller calls set() on each row afterwards.
void MenuPanel::setRowCount(int count)
{
    while (m_rows.size() > size_t(count)) {
        delete m_rows.back();
        m_rows.pop_back();
    }
    while (m_rows.size() < size_t(count)) {
        auto *r = new MenuRow(this);
        // Taken before the push, so it is the new row's own position. It stays right because rows
        // are added and removed only at the end.
        const int index = int(m_rows.size());
        connect(r, &QAbstractButton::clicked, this, [this, index] {
            // `onChoose` is looked up at the click, so it may be set or replaced after the rows
            // are made.
            if (onChoose)
                onChoose(index);
        });
        layout()->addWidget(r);
        m_rows.push_back(r);
    }
}

void MenuPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = panel();
    // The order matters: the shadow spreads around and under the card, the fill then covers its
    // middle, and the half-pixel border goes on last.
    kit::Shapes::paintShadow(p, r, 10, {SheetStyle::ink(0.2), 17, QPointF(0, 14)});
    p.setPen(Qt::NoPen);
    p.setBrush(T::window());
    p.drawPath(kit::Shapes::continuousRect(r, 10));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(SheetStyle::ink(0.14), 0.5));
    p.drawPath(kit::Shapes::insetStrokePath(r, 10, 0.5));
}

void MenuPanel::mousePressEvent(QMouseEvent *e)
{
    // Qt passes an unaccepted press on to the parent. Accepting it ends a press on the card's
    // padding here instead of letting the sheet act on it.
    e->accept();
}

// ---- banner

Banner::Banner(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("captureBanner"));
    // A notification, as the toast is: a screen reader speaks it as it comes into view.
    QPointer<Banner> self(this);
    // The name is asked for when it is needed, so it follows set() and setFailure(); if the banner
    // is gone by then the answer is an empty string.
    kit::setAccessible(this, kit::AccessibleControl{QAccessible::Notification, [self] {
                                                        return self ? self->accessibleName() : QString();
                                                    }, {}, {}});
}

// Runs last in set() and setFailure(), because the events make a screen reader ask for the
// accessible name, which must be the new one by then. Without a listener or while hidden it does
// nothing.
void Banner::announce()
{
    // Shown already (a second capture within its time): it leaves and comes back, so the new
    // words are heard too.
    if (!QAccessible::isActive() || !isVisible())
        return;
    QAccessibleEvent hidden(this, QAccessible::ObjectHide);
    QAccessible::updateAccessibility(&hidden);
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
    QAccessibleEvent name(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&name);
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

// An empty `m_failure` means success; textRow(), shown() and paintEvent() tell the two cases apart
// in the same way.
QString Banner::headline() const
{
    return m_failure.isEmpty() ? m_where + QStringLiteral("에 담았어요") : m_failure;
}

// `reason` must not be empty, since an empty one reads as a success. The place and text are
// cleared so that nothing of an earlier capture remains.
void Banner::setFailure(const QString &reason)
{
    m_failure = reason;
    m_where.clear();
    m_text.clear();
    setAccessibleName(reason);
    update();
    announce();
}

void Banner::set(const QString &where, const QString &text)
{
    // Cleared first, because headline() below would otherwise still return the old failure.
    m_failure.clear();
    m_where = where;
    m_text = text;
    setAccessibleName(headline() + QLatin1Char(' ') + text);
    update();
    announce();
}

// Does not depend on the words, so the setters need only a repaint: the sheet's full width, and
// one semibold line between the strip's paddings. A line height of 15 gives 10 + 15 + 11 = 36.
QSize Banner::sizeHint() const
{
    const qreal h = QFontMetricsF(sans(12, QFont::DemiBold)).height();
    return QSize(SheetStyle::width, int(std::ceil(SheetStyle::stripTop + h + SheetStyle::stripBottom)));
}

// The row where the words go. At a width of 560 a failure gets 22 to 538; a success starts at 42,
// as the check mark of 12 and its gap of 8 come first.
QRectF Banner::textRow() const
{
    const QRectF row = QRectF(rect()).adjusted(SheetStyle::stripLead, SheetStyle::stripTop, -SheetStyle::stripTrail,
                                               -SheetStyle::stripBottom);
    return m_failure.isEmpty() ? row.adjusted(12 + 8, 0, 0, 0) : row;
}

// Fits both texts to the present width, and paintEvent() draws exactly this pair, so a caller sees
// the words as they appear. A failure has no second text.
std::pair<QString, QString> Banner::shown() const
{
    const QRectF row = textRow();
    const QFont hf = sans(12, QFont::DemiBold);
    if (!m_failure.isEmpty())
        return {oneLine(m_failure, hf, int(row.width())), QString()};
    // The folder's name gives way, never "에 담았어요"; and it leaves the saved text a third of
    // the row, so the person sees what was saved, not only where.
    const qreal room = m_text.isEmpty() ? row.width() : row.width() * 2 / 3;
    const kit::PlainText::Sentence line{{m_where, true}, {QStringLiteral("에 담았어요")}};
    const QString head = kit::PlainText::fitNames(line, hf, room);
    const QFont tf = sans(12, QFont::Normal);
    // The text gets what the headline really used up, not a fixed share: after a headline of 100
    // in a row of 496, with the gap of 8, it has 388.
    return {head, oneLine(m_text, tf, int(row.width() - textW(hf, head) - 8))};
}

void Banner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRectF row = textRow();
    // textRow() has already moved the row past the mark, so the same 12 and 8 are taken back here:
    // from 42 to 22.
    if (m_failure.isEmpty())
        parts::glyph::paintDone(p, QRectF(row.left() - 12 - 8, row.center().y() - 5, 12, 10), T::accent(), 1.5);
    const auto [head, text] = shown();
    const QFont hf = sans(12, QFont::DemiBold);
    centredText(p, row, row.left(), hf, SheetStyle::brown(), head);
    // The same gap of 8 that shown() left out of the text's width; the two have to agree or the
    // text runs past the row.
    const qreal x = row.left() + textW(hf, head) + 8;
    centredText(p, row, x, sans(12, QFont::Normal), T::dim2(), text);
}

} // namespace varno::capture
