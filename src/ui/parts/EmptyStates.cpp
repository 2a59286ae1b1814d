/*
 * Builds and paints the widgets an empty list shows. Fixed sizes sit in the style structs at the
 * top, and text widths are measured with the fonts that later draw them, so measuring and painting
 * have to change together. EmptyCenter stacks title, optional picture, hint and optional link, and
 * reads the picture's "shadowRoom" property, which InputMini sets on itself, to discount the
 * margin kept for a shadow. KeysMini derives its caps' offset from a looping clock that starts on
 * show and stops on hide. InputMini first computes its whole line in shownLine() and then paints
 * from that result, borrowing PlaceChip's static size() and paint() instead of holding a child
 * widget.
 */
#include "ui/parts/EmptyStates.h"
#include "ui/parts/OpensCapture.h"

#include "platform/PlatformWords.h"
#include "ui/parts/Type.h"
#include "ui/kit/Accessible.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Shapes.h"
#include "ui/parts/Tints.h"
#include "ui/theme/Theme.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace varno::parts {

namespace {

// Gaps and insets here are used twice, by EmptyCenter's constructor and by its heightForWidth(),
// so a gap added to one has to be added to the other.
struct EmptyStyle {
    static constexpr int inset = 30;
    static constexpr qreal titleSize = 17, titleTracking = -0.34;
    static constexpr int miniGap = 20, hintGap = 12, linkGap = 26;
    static constexpr qreal hintSize = 12, linkSize = 12.5;
    static constexpr qreal linkRule = 0.25;
};

// The sizes add up to KeysMini's fixed hint of 317 × 58. Across: 8 + 44 + 5 + 54 + 5 + 58 + 5 +
// 130 + 8 = 317, with the three cap widths taken from paintEvent(). Down: 8 + 42 + 8 = 58.
struct KeysStyle {
    static constexpr qreal pad = 8, gap = 5, capH = 42, radius = 6, frameRadius = 11;
    static constexpr qreal spaceW = 130;
    // The three phases must sum to KeysMini::cycleMs: 1260 + 180 + 360 = 1800. With a longer sum
    // the loop would restart before the caps are back up, and they would jump.
    static constexpr int restMs = 1260, downMs = 180, upMs = 360;
    static constexpr qreal depth = 2;
};

// Each pair holds the small and the big variant of one measure; size() and paint() must pick the
// same one, or the name no longer fits its capsule.
struct ChipStyle {
    static constexpr qreal smallH = 24, bigH = 26;
    static constexpr qreal smallInset = 8, bigInset = 10;
    static constexpr qreal smallDot = 5, bigDot = 6;
    static constexpr qreal smallGap = 5, bigGap = 6;
    static constexpr qreal smallText = 11, bigText = 12;
};

// The height is the card's alone; the widget is taller by the shadow's room. The arrow values
// belong to the destination chip at the right end of the line.
struct InputStyle {
    static constexpr qreal height = 46, radius = 12;
    static constexpr qreal caretW = 1.5, caretH = 17;
    static constexpr qreal arrowText = 11, arrowInset = 8, arrowH = 22;
    static constexpr qreal tracking = -0.15;
};

// Text colour shared by PlaceChip's name and InputMini's destination chip, so both read alike on
// the same pale accent wash. It is a constant and does not come from the theme.
QColor brown()
{
    return QColor(0x8A, 0x54, 0x26);
}

} // namespace

// Plain text wrapped over as many lines as it needs, aligned and painted in its own colour.
class EmptyText : public QWidget
{
public:
    EmptyText(QString text, QFont font, QColor color, Qt::Alignment align, QWidget *parent)
        : QWidget(parent), m_text(std::move(text)), m_font(std::move(font)), m_color(std::move(color)), m_align(align)
    {
        // The accessible text is fetched through a callback that captures this, so it reads the
        // member at the time of asking.
        kit::setAccessibleText(this, [this] { return m_text; });
        setAccessibleName(m_text);
        QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
    }
    QString text() const { return m_text; }
    bool hasHeightForWidth() const override { return true; }
    // Lays the text out in a box of the given width and practically unlimited height, then rounds
    // up so the last line is not cut. The width is held at 1 or more, because a layout may ask
    // with 0. The flags must equal those in paintEvent(), otherwise the text would wrap
    // differently from what was measured.
    int heightForWidth(int w) const override
    {
        const QRectF r = QFontMetricsF(m_font).boundingRect(QRectF(0, 0, qMax(1, w), 1e6), Qt::TextWordWrap | m_align, m_text);
        return int(std::ceil(r.height()));
    }
    // The hint is the text on one unwrapped line. Narrower widths are served by heightForWidth(),
    // which grows the height instead.
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(m_font);
        return QSize(int(std::ceil(fm.horizontalAdvance(m_text))), int(std::ceil(fm.height())));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(m_font);
        p.setPen(m_color);
        p.drawText(QRectF(rect()), Qt::TextWordWrap | m_align, m_text);
    }

private:
    QString m_text;
    QFont m_font;
    QColor m_color;
    Qt::Alignment m_align;
};

namespace {

// The returned widget belongs to the parent. The default alignment suits the centred empty state;
// TeamNoticeBox passes left alignment instead.
EmptyText *plainLabel(const QString &text, const QFont &f, const QColor &c, QWidget *parent,
                     Qt::Alignment align = Qt::AlignHCenter | Qt::AlignTop)
{
    return new EmptyText(text, f, c, align, parent);
}

// The link under an empty state: a text with a thin rule below it.
class UnderLink : public PlainButton
{
public:
    UnderLink(QString text, std::function<void()> action, QWidget *parent) : PlainButton(std::move(action), parent)
    {
        setLabelText(text);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(Font::sans(EmptyStyle::linkSize));
        // The two extra pixels make room under the text for the rule, which paintEvent() puts in
        // the bottom row, leaving one row between them.
        return QSize(int(std::ceil(fm.horizontalAdvance(labelText()))), int(std::ceil(fm.height())) + 2);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont f = Font::sans(EmptyStyle::linkSize);
        const QFontMetricsF fm(f);
        p.setFont(f);
        p.setPen(hovered() ? T::ink() : T::sub());
        p.drawText(QPointF(0, fm.ascent()), labelText());
        // The rule spans the widget's full width. It matches the text because EmptyCenter adds the
        // link with a centre alignment, which keeps it at its hinted width instead of stretching
        // it.
        p.fillRect(QRectF(0, height() - 1, width(), 1), inkAt(EmptyStyle::linkRule));
    }
};

} // namespace

// ---- EmptyCenter

EmptyCenter::EmptyCenter(QString title, QString hint, std::optional<EmptyLink> link, QWidget *mini, QWidget *parent)
    : QWidget(parent), m_layout(new QVBoxLayout(this)), m_mini(mini)
{
    setObjectName(QStringLiteral("emptyCenter"));
    m_layout->setContentsMargins(EmptyStyle::inset, EmptyStyle::inset, EmptyStyle::inset, EmptyStyle::inset);
    // Automatic spacing is off, so the gaps between the parts come from the addSpacing() calls
    // alone and can differ from part to part.
    m_layout->setSpacing(0);
    QFont tf = Font::sans(EmptyStyle::titleSize, QFont::Medium);
    tf.setLetterSpacing(QFont::AbsoluteSpacing, EmptyStyle::titleTracking);
    m_title = plainLabel(title, tf, T::ink(), this);
    m_title->setObjectName(QStringLiteral("emptyTitle"));
    m_layout->addWidget(m_title);
    // A picture that keeps room for its shadow lays out as if the room were not there.
    const QMargins room = m_mini ? m_mini->property("shadowRoom").value<QMargins>() : QMargins();
    if (m_mini) {
        // Reparenting hands the picture to this widget, which deletes it along with its other
        // children. The raw pointer is read again in heightForWidth() and sizeHint(), so nobody
        // else may delete the picture while this widget lives.
        m_mini->setParent(this);
        m_layout->addSpacing(EmptyStyle::miniGap - room.top());
        m_layout->addWidget(m_mini, 0, Qt::AlignHCenter);
    }
    m_hint = plainLabel(hint, Font::sans(EmptyStyle::hintSize), T::dim1(), this);
    m_hint->setObjectName(QStringLiteral("emptyHint"));
    m_layout->addSpacing(EmptyStyle::hintGap - room.bottom());
    m_layout->addWidget(m_hint);
    // Without a link m_link keeps its null default, which heightForWidth() tests before adding the
    // link's gap and height.
    if (link) {
        m_link = new UnderLink(link->label, link->action, this);
        m_link->setObjectName(QStringLiteral("emptyLink"));
        m_layout->addSpacing(EmptyStyle::linkGap);
        m_layout->addWidget(m_link, 0, Qt::AlignHCenter);
    }
}

QString EmptyCenter::title() const
{
    return m_title->text();
}

QString EmptyCenter::hint() const
{
    return m_hint->text();
}

// Repeats the constructor's stack as a sum: insets, title, picture, hint, link. An InputMini adds
// 20 + 82 − 8 − 28 = 66, that is the gap plus the bare 46 high card. The texts wrap within the
// width less both insets, so 400 leaves them 340; widths of 60 or less are treated as 1.
int EmptyCenter::heightForWidth(int w) const
{
    const int inner = qMax(1, w - 2 * EmptyStyle::inset);
    int h = 2 * EmptyStyle::inset + m_title->heightForWidth(inner);
    if (m_mini) {
        const QMargins room = m_mini->property("shadowRoom").value<QMargins>();
        h += EmptyStyle::miniGap + m_mini->sizeHint().height() - room.top() - room.bottom();
    }
    h += EmptyStyle::hintGap + m_hint->heightForWidth(inner);
    if (m_link)
        h += EmptyStyle::linkGap + m_link->sizeHint().height();
    return h;
}

// At least 400 wide, more if the picture with both insets needs it. KeysMini asks for 317 + 60 =
// 377 and stays at 400, while a 340 wide InputMini asks for 376 + 60 = 436, as its side shadow
// room is counted here.
QSize EmptyCenter::sizeHint() const
{
    const int w = qMax(400, m_mini ? m_mini->sizeHint().width() + 2 * EmptyStyle::inset : 0);
    return QSize(w, heightForWidth(w));
}

// ---- KeysMini

namespace {

// One key left of the space bar. A dark cap follows the animated offset; a light one stays put and
// gets an edge below it.
struct Cap {
    qreal w;
    QString label;
    bool dark;
};

} // namespace

KeysMini::KeysMini(std::function<void()> action, QWidget *parent) : PlainButton(std::move(action), parent)
{
    setObjectName(QStringLiteral("keysMini"));
    setProperty(kOpensCapture, true);
    setLabelText(varno::platform::words::shortcut(QStringLiteral("⌥Space")));
    kit::setToolTip(this, varno::platform::words::captureHelp());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Start, end and duration make the animated value equal to the milliseconds elapsed in the
    // current cycle, which is the unit offsetAt() expects. The loop count of −1 repeats it until
    // hideEvent() stops it.
    m_loop.setStartValue(0);
    m_loop.setEndValue(cycleMs);
    m_loop.setDuration(cycleMs);
    m_loop.setLoopCount(-1);
    connect(&m_loop, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const qreal y = offsetAt(v.toInt());
        // The offset stays 0 for the first 1260 ms of a cycle, so this test spares a repaint on
        // every tick of the resting phase.
        if (y != m_y) {
            m_y = y;
            update();
        }
    });
}

// Maps a time to the offset in pixels: 0 at rest, eased down to 2, then eased back to 0. At 1350
// the caps are half way down, 90 / 180 = 0.5, giving 1; at 1440 they reach 2; at 1620 they are
// back at 1.
qreal KeysMini::offsetAt(int ms)
{
    // Adding a cycle before the second remainder brings negative times into range too: −100
    // becomes 1700. The animation's end value 1800 becomes 0, the same rest position the next loop
    // starts from.
    ms = ((ms % cycleMs) + cycleMs) % cycleMs;
    static const QEasingCurve ease(QEasingCurve::InOutQuad);
    if (ms < KeysStyle::restMs)
        return 0;
    if (ms < KeysStyle::restMs + KeysStyle::downMs)
        return KeysStyle::depth * ease.valueForProgress(qreal(ms - KeysStyle::restMs) / KeysStyle::downMs);
    const qreal t = qreal(ms - KeysStyle::restMs - KeysStyle::downMs) / KeysStyle::upMs;
    return KeysStyle::depth * (1 - ease.valueForProgress(qMin<qreal>(1, t)));
}

QSize KeysMini::sizeHint() const
{
    return QSize(317, 58);
}

// The reduced motion setting is read on showing, so a change made while the widget is visible
// takes effect the next time it is shown. With reduced motion the loop does not start and the caps
// stay at offset 0.
void KeysMini::showEvent(QShowEvent *e)
{
    PlainButton::showEvent(e);
    if (!kit::Motion::reduceMotion())
        m_loop.start();
}

void KeysMini::hideEvent(QHideEvent *e)
{
    // The cycle ends at rest: a picture that comes back starts unpressed.
    m_loop.stop();
    // The stopped loop delivers no further values, so the offset has to be cleared by hand, and
    // after the stop.
    m_y = 0;
    PlainButton::hideEvent(e);
}

void KeysMini::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(0.5, 0.5, width() - 1, height() - 1);
    p.fillPath(kit::Shapes::continuousRect(frame, KeysStyle::frameRadius), T::side());
    p.setPen(QPen(inkAt(0.1), 0.5));
    p.drawPath(kit::Shapes::insetStrokePath(QRectF(rect()), KeysStyle::frameRadius, 0.5));
    p.setPen(Qt::NoPen);

    // A PC keyboard's bottom row up to the space bar; the hot key's caps are the dark ones.
    const Cap caps[] = {{44, varno::platform::words::commandKey(), false}, {54, QStringLiteral("super"), false},
                        {58, varno::platform::words::optionKey(), true}};
    // x moves along by cap width plus gap: 8, 57, 116, and 179 for the space bar, which ends at
    // 309 and leaves the same 8 of padding on the right.
    qreal x = KeysStyle::pad;
    const qreal top = KeysStyle::pad;
    for (const Cap &c : caps) {
        const qreal dy = c.dark ? m_y : 0;
        const QRectF r(x, top + dy, c.w, KeysStyle::capH);
        if (c.dark) {
            p.fillPath(kit::Shapes::continuousRect(r, KeysStyle::radius), T::ink());
        } else {
            // A copy one pixel lower, painted first, shows as the light cap's lower edge. The dark
            // caps have none, since they move themselves.
            p.fillPath(kit::Shapes::continuousRect(r.translated(0, 1), KeysStyle::radius), inkAt(0.18));
            p.fillPath(kit::Shapes::continuousRect(r, KeysStyle::radius), T::window());
        }
        const QFont f = c.dark ? Font::sans(10, QFont::DemiBold) : Font::sans(8.5);
        const qreal inset = c.dark ? 7 : 6;
        p.setFont(f);
        p.setPen(c.dark ? T::shell() : T::dim3());
        p.drawText(r.adjusted(inset, 5, -inset, -5), Qt::AlignLeft | Qt::AlignBottom, c.label.toLower());
        p.setPen(Qt::NoPen);
        x += c.w + KeysStyle::gap;
    }
    // The space bar uses the same offset as the dark cap in the loop, so the two go down together.
    // Fully pressed it ends at 8 + 2 + 42 = 52, still inside the 58 high frame.
    const QRectF space(x, top + m_y, KeysStyle::spaceW, KeysStyle::capH);
    p.fillPath(kit::Shapes::continuousRect(space, KeysStyle::radius), T::ink());
    p.setFont(Font::sans(10, QFont::DemiBold));
    p.setPen(T::shell());
    p.drawText(space.adjusted(0, 0, 0, -6), Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("space"));
}

// ---- PlaceChip

PlaceChip::PlaceChip(QString name, bool big, QWidget *parent) : QWidget(parent), m_name(std::move(name)), m_big(big)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    kit::setAccessibleText(this, [this] { return m_name; });
    setAccessibleName(m_name);
}

// Width is two insets, dot, gap and the name, rounded up: 26 plus the text for a small chip, 32
// plus the text for a big one. The name is not limited here, so a long one makes a long chip.
QSizeF PlaceChip::size(const QString &name, bool big)
{
    const QFontMetricsF fm(Font::sans(big ? ChipStyle::bigText : ChipStyle::smallText, QFont::DemiBold));
    const qreal w = 2 * (big ? ChipStyle::bigInset : ChipStyle::smallInset) + (big ? ChipStyle::bigDot : ChipStyle::smallDot)
                    + (big ? ChipStyle::bigGap : ChipStyle::smallGap) + fm.horizontalAdvance(name);
    return QSizeF(std::ceil(w), big ? ChipStyle::bigH : ChipStyle::smallH);
}

QSize PlaceChip::sizeHint() const
{
    // Rounding to whole pixels loses nothing, because the width is already rounded up and both
    // heights are whole numbers.
    return size(m_name, m_big).toSize();
}

// Expects a rectangle of the dimensions size() gives for the same name and variant; it neither
// cuts nor clips the name. The painter's state is saved and restored, so InputMini can call it in
// the middle of its own painting.
void PlaceChip::paint(QPainter &p, const QRectF &r, const QString &name, bool big)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(kit::Shapes::capsule(r), accentWash(0.1));
    if (big) {
        p.setPen(QPen(accentWash(0.5), 1));
        // Moving the outline in by half the pen's width keeps the 1 wide stroke inside the
        // rectangle.
        p.drawPath(kit::Shapes::capsule(r.adjusted(0.5, 0.5, -0.5, -0.5)));
    }
    const qreal dot = big ? ChipStyle::bigDot : ChipStyle::smallDot;
    const qreal x = r.left() + (big ? ChipStyle::bigInset : ChipStyle::smallInset);
    p.setPen(Qt::NoPen);
    p.setBrush(T::accent());
    p.drawEllipse(QRectF(x, r.center().y() - dot / 2, dot, dot));
    const QFont f = Font::sans(big ? ChipStyle::bigText : ChipStyle::smallText, QFont::DemiBold);
    const QFontMetricsF fm(f);
    p.setFont(f);
    p.setPen(brown());
    // Drawing at a point needs the baseline: centre, up by half the font's height, down by its
    // ascent. InputMini places its text the same way.
    p.drawText(QPointF(x + dot + (big ? ChipStyle::bigGap : ChipStyle::smallGap), r.center().y() - fm.height() / 2 + fm.ascent()),
               name);
    p.restore();
}

void PlaceChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, QRectF(rect()), m_name, m_big);
}

// ---- InputMini

InputMini::InputMini(InputMiniSpec spec, std::function<void()> action, QWidget *parent)
    : PlainButton(std::move(action), parent), m_spec(std::move(spec))
{
    setObjectName(QStringLiteral("inputMini"));
    setProperty(kOpensCapture, true);
    kit::setToolTip(this, QStringLiteral("담아두기 창 열기"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The label joins example and tag as they were given, before any cutting in shownLine(), so a
    // shortened line still has its full text here. The gap before the # comes from lineText().
    setLabelText(lineText() + (m_spec.tag ? QStringLiteral("#") + *m_spec.tag : QString()));
    // EmptyCenter reads this property in its constructor, so it has to be set before the widget is
    // handed over. The name must match the one used there.
    setProperty("shadowRoom", QVariant::fromValue(shadowRoom()));
}

// The reach is 1.5 × 12 = 18 on each side; the shift of 10 turns that into 18 − 10 = 8 above and
// 18 + 10 = 28 below. These margins must follow the blur and offset given to paintShadow() in
// paintEvent().
QMargins InputMini::shadowRoom()
{
    // Blur 12 reaching 1.5 × its radius, offset 10 down.
    return QMargins(18, 8, 18, 28);
}

// The widget is larger than the card it shows, so a press in the margin around the card does not
// count as a hit on the button.
bool InputMini::hitButton(const QPoint &pos) const
{
    return cardRect().contains(QPointF(pos));
}

QRectF InputMini::cardRect() const
{
    const QMargins m = shadowRoom();
    return QRectF(m.left(), m.top(), m_spec.width, InputStyle::height);
}

QString InputMini::lineText() const
{
    // An empty example stays empty even with a tag, so the line then starts at the # with no space
    // before it.
    if (m_spec.text.isEmpty())
        return {};
    return m_spec.tag ? m_spec.text + QChar(0x00A0) : m_spec.text;
}

// A 340 wide card gives 340 + 18 + 18 = 376 by 46 + 8 + 28 = 82.
QSize InputMini::sizeHint() const
{
    const QMargins m = shadowRoom();
    return QSize(int(std::ceil(m_spec.width)) + m.left() + m.right(), int(InputStyle::height) + m.top() + m.bottom());
}

void InputMini::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    // From here on the card's corner is the origin, the same coordinates shownLine() returns, so
    // its positions can be used as they are.
    p.translate(card.topLeft());
    const QRectF local(0, 0, card.width(), card.height());
    kit::Shapes::paintShadow(p, local, InputStyle::radius, kit::Shapes::Shadow{inkAt(0.16), 12, QPointF(0, 10)});
    p.fillPath(kit::Shapes::continuousRect(local, InputStyle::radius), T::window());
    p.setPen(QPen(inkAt(0.2), 0.5));
    p.drawPath(kit::Shapes::insetStrokePath(local, InputStyle::radius, 0.5));
    p.setPen(Qt::NoPen);

    const qreal cy = local.center().y();
    if (m_spec.place) {
        const QSizeF s = PlaceChip::size(*m_spec.place, m_spec.bigChip);
        // The 12 must equal the inset shownLine() uses when there is a place, since the text's
        // left end is computed from it.
        PlaceChip::paint(p, QRectF(QPointF(12, cy - s.height() / 2), s), *m_spec.place, m_spec.bigChip);
    }
    const Line line = shownLine();
    if (!line.arrow.isEmpty()) {
        p.fillPath(kit::Shapes::capsule(line.arrowRect), accentWash(0.1));
        p.setFont(Font::sans(InputStyle::arrowText, QFont::Medium));
        p.setPen(brown());
        p.drawText(line.arrowRect, Qt::AlignCenter, line.arrow);
    }
    // The example and the tag share this one baseline, taken from the example's font, so the
    // heavier tag does not sit higher or lower.
    const qreal base = cy - QFontMetricsF(line.font).height() / 2 + QFontMetricsF(line.font).ascent();
    p.save();
    // Nothing leaves the field, whatever the folder's name.
    p.setClipRect(QRectF(line.left, 0, line.right - line.left, local.height()));
    if (!line.typed.isEmpty()) {
        p.setFont(line.font);
        p.setPen(T::ink());
        p.drawText(QPointF(line.left, base), line.typed);
    }
    if (!line.tag.isEmpty()) {
        p.setFont(line.tagFont);
        p.setPen(T::accent());
        p.drawText(QPointF(line.tagX, base), line.tag);
    }
    p.restore();
    // Painted after the clip is lifted; shownLine() has already kept the caret's right edge within
    // the field.
    p.fillRect(QRectF(line.caretX, cy - InputStyle::caretH / 2, InputStyle::caretW, InputStyle::caretH), T::accent());
}

// Narrows the field from both ends, the place chip on the left and the destination chip on the
// right, then fits example, tag and caret into what is left. A 340 wide card without chips gives
// 14 to 326, less 2.5 for the caret, so 309.5 for text. The place chip is not shortened, so the
// remaining widths are held at 0 or more.
InputMini::Line InputMini::shownLine() const
{
    Line l;
    const QRectF card = cardRect();
    const QRectF local(0, 0, card.width(), card.height());
    const bool place = m_spec.place.has_value();
    const qreal inset = place ? 12 : 14;
    const qreal spacing = m_spec.bigChip ? 10 : 8;
    l.left = inset;
    l.right = local.width() - inset;
    if (place)
        l.left += PlaceChip::size(*m_spec.place, m_spec.bigChip).width() + spacing;
    if (m_spec.arrow) {
        // The destination chip takes at most 40 % of the field; a long name is cut in it.
        const QFontMetricsF afm(Font::sans(InputStyle::arrowText, QFont::Medium));
        const QString full = QStringLiteral("→ ") + flatLine(*m_spec.arrow);
        // For a field of 312 this is 124 after rounding down, with 108 left for text between the
        // insets. Since the limit is a whole number, rounding the chip's width up below cannot
        // push a text that fits past it.
        const qreal most = std::floor(std::max<qreal>(0, l.right - l.left) * 0.4);
        const qreal room = std::max<qreal>(0, most - 2 * InputStyle::arrowInset);
        l.arrow = afm.horizontalAdvance(full) <= room ? full : afm.elidedText(full, Qt::ElideRight, room);
        const qreal w = std::ceil(afm.horizontalAdvance(l.arrow) + 2 * InputStyle::arrowInset);
        l.arrowRect = QRectF(l.right - w, local.center().y() - InputStyle::arrowH / 2, w, InputStyle::arrowH);
        l.right -= w + spacing;
    }
    l.font = Font::sans(place ? 14.5 : 15);
    l.font.setLetterSpacing(QFont::AbsoluteSpacing, InputStyle::tracking);
    l.tagFont = l.font;
    l.tagFont.setWeight(QFont::Medium);
    const QFontMetricsF fm(l.font), tfm(l.tagFont);
    // One pixel between text and caret, plus the caret itself, is set aside before the text is
    // fitted.
    const qreal caretRoom = 1 + InputStyle::caretW;
    const qreal avail = qMax<qreal>(0, l.right - l.left - caretRoom);
    const QString typed = flatLine(lineText());
    const QString tag = m_spec.tag ? QStringLiteral("#") + flatLine(*m_spec.tag) : QString();
    const qreal typedW = typed.isEmpty() ? 0 : fm.horizontalAdvance(typed);
    const qreal tagW = tag.isEmpty() ? 0 : tfm.horizontalAdvance(tag);
    // A long name never pushes the example out: past the field, each keeps part of the line.
    qreal typedRoom = typedW, tagRoom = tagW;
    if (typedW + tagW > avail) {
        // A part that needs no more than half keeps its full width and the other takes the rest;
        // if both need more, they split evenly. With 200 available, widths 60 and 300 get 60 and
        // 140, while 300 and 300 get 100 each.
        const qreal half = avail / 2;
        if (typedW <= half) {
            tagRoom = avail - typedW;
        } else if (tagW <= half) {
            typedRoom = avail - tagW;
        } else {
            typedRoom = half;
            tagRoom = avail - half;
        }
    }
    qreal x = l.left;
    if (!typed.isEmpty()) {
        l.typed = typedW <= typedRoom ? typed : fm.elidedText(typed, Qt::ElideRight, typedRoom);
        // Advances by the text as drawn, after any cut, so the tag follows directly on the
        // ellipsis.
        x += fm.horizontalAdvance(l.typed);
    }
    l.tagX = x;
    if (!tag.isEmpty()) {
        l.tag = tagW <= tagRoom ? tag : tfm.elidedText(tag, Qt::ElideRight, tagRoom);
        x += tfm.horizontalAdvance(l.tag);
    }
    // When the text fills its room exactly, both values agree: 323.5 + 1 and 326 − 1.5 are 324.5.
    // The limit matters when the chips leave too little room, where the caret would otherwise
    // stand past the field's end.
    l.caretX = qMin(x + 1, l.right - InputStyle::caretW);
    return l;
}

// ---- TeamNoticeBox

TeamNoticeBox::TeamNoticeBox(QString title, QString sub, QWidget *content, QWidget *parent)
    : QWidget(parent), m_content(content)
{
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(18, 16, 18, 16);
    v->setSpacing(0);
    EmptyText *t = plainLabel(title, Font::sans(14, QFont::DemiBold), T::ink(), this, Qt::AlignLeft | Qt::AlignTop);
    EmptyText *s = plainLabel(sub, Font::sans(12), T::sub(), this, Qt::AlignLeft | Qt::AlignTop);
    v->addWidget(t);
    v->addSpacing(4);
    v->addWidget(s);
    if (m_content) {
        m_content->setParent(this);
        v->addSpacing(12);
        // The alignment keeps the content at its own width on the left instead of stretching it
        // across the box.
        v->addWidget(m_content, 0, Qt::AlignLeft);
    }
}

void TeamNoticeBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(kit::Shapes::continuousRect(QRectF(rect()), 10), T::column());
}

} // namespace varno::parts
