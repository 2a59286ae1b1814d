/*
 * Shows a small card that stands for a teammate's screen, built from one MateValue. mateRoles
 * splits the members into the person shown and the rest, and rebuild turns that into a fresh
 * widget tree under m_content. setValue rebuilds only when something other than the flash flag
 * differs; the flash runs separately as an animated strength that paintEvent draws behind the
 * user's own row. Pointers into the tree, such as m_ownRow and m_noticeBlock, last only until the
 * next rebuild.
 */
#include "ui/tour/views/MateScreen.h"
#include "ui/parts/TextLabels.h"

#include "ui/kit/Motion.h"
#include "ui/kit/PlainText.h"
#include "ui/kit/Shapes.h"
#include "ui/parts/Glyphs.h"
#include "ui/parts/NowBlocks.h"
#include "ui/parts/Type.h"
#include "ui/theme/Theme.h"
#include "ui/tour/views/CardBits.h"
#include "ui/tour/views/JoinCards.h"
#include "ui/tour/views/TourKit.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>
#include <utility>

namespace varno::tourviews {

// Picks the first member whose name equals mateName, or the first member if none matches; without
// a team or members there is no mate and the fallbacks below apply. With members A and B and
// mateName B, the mate is B and others holds A; with an unknown name, the mate is A and others
// holds B.
MateRoles mateRoles(const MateValue &v)
{
    MateRoles r;
    if (v.hasTeam && !v.members.empty()) {
        auto it = std::find_if(v.members.begin(), v.members.end(),
                               [&](const MateMember &m) { return m.name == v.mateName; });
        r.mate = it != v.members.end() ? *it : v.members.front();
    }
    // The mate is left out by id and not by name, so a second member with the same name is still
    // listed.
    if (v.hasTeam)
        for (const MateMember &m : v.members)
            if (!r.mate || m.id != r.mate->id)
                r.others.push_back(m);
    r.mateNow = r.mate && !r.mate->now.isEmpty() ? r.mate->now : nothingPicked();
    // The team chip needs both a folder and a current text other than the exact one for private
    // work, so changing that wording elsewhere would make the chip appear for private work.
    r.mateOnTeam = r.mate && !r.mate->folder.isEmpty() && r.mate->now != QStringLiteral("개인 작업 중");
    return r;
}

namespace {

QColor tint(qreal alpha)
{
    const quint32 hex = T::accentHex();
    // Adding 0.5 rounds instead of truncating: alpha 0.10 gives 25.5, which becomes 26.
    return QColor(int((hex >> 16) & 0xFF), int((hex >> 8) & 0xFF), int(hex & 0xFF), int(alpha * 255 + 0.5));
}

// A panel with a fill (and a radius) behind its layout.
class Fill : public QWidget
{
public:
    Fill(QColor c, qreal radius, QWidget *parent, bool topOfCard = false)
        : QWidget(parent), m_c(c), m_r(radius), m_top(topOfCard)
    {
    }
    QColor m_c;
    qreal m_r;
    bool m_top; // only the top corners round, following the card's own

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_c);
        if (m_top) {
            QPainterPath box;
            box.addRect(rect());
            // The rounded shape is made 2 * radius taller than the widget, so its lower corners
            // fall below the edge and the intersection cuts them off. The header, 30 high with
            // radius 14, uses a 58 high shape and keeps a straight bottom edge.
            p.drawPath(kit::Shapes::continuousRect(QRectF(rect()).adjusted(0, 0, 0, 2 * m_r), m_r).intersected(box));
        }
        else if (m_r > 0)
            p.drawPath(kit::Shapes::continuousRect(rect(), m_r));
        else
            p.drawRect(rect());
    }
};

// The "finished" mark with its highlighter stroke.
class DoneMark : public QWidget
{
public:
    explicit DoneMark(QWidget *parent) : QWidget(parent)
    {
        auto *l = new QHBoxLayout(this);
        l->setContentsMargins(3, 0, 3, 0);
        l->setSpacing(5);
        auto *g = new parts::DoneGlyph(11, 9, 1.4, this);
        g->setColor(T::body());
        l->addWidget(g);
        l->addWidget(textLabel(QStringLiteral("끝냈어요"), Font::sans(12.5, QFont::Medium), T::body(), false, this));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The stroke runs from 58 % to 92 % of the height, low across the text. A parent paints
        // before its children, so the words stay on top of it.
        p.fillRect(QRectF(0, 0.58 * height(), width(), 0.34 * height()), QColor(0xE8, 0xB0, 0x5C, 115));
    }
};

// One line of a record (a title, a team name): cut at a whole grapheme with "…" when narrow.
parts::OneLine *oneLine(const QString &text, const QFont &f, const QColor &c, QWidget *parent)
{
    auto *l = new parts::OneLine(text, f, c, parent);
    // Ignoring the width hint keeps a long text from forcing its row wider than the fixed-width
    // card; the line takes whatever the layout gives it.
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return l;
}

QWidget *memberRow(const QString &name, const QString &now, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(8);
    l->addWidget(new TourAvatar(plainName(name), 18, 8.5, false, w));
    QLabel *n = textLabel(plainName(name), Font::sans(12), T::sub(), false, w);
    const QString flatName = plainName(name);
    // The name stops at 120 so that a long one still leaves room for the text beside it.
    n->setText(kit::PlainText::elide(flatName, QFontMetricsF(n->font()), 120));
    l->addWidget(n);
    QWidget *t = oneLine(now.isEmpty() ? nothingPicked() : now, Font::sans(12), T::dim2(), w);
    t->setObjectName(QStringLiteral("now"));
    l->addWidget(t, 1);
    return w;
}

QWidget *ruledSection(QWidget *content, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 14, 0, 0);
    l->setSpacing(0);
    l->addWidget(new Strip(QColor(0x14, 0x13, 0x0F, 20), 0, 1, false, w));
    l->addSpacing(12);
    // Adding the content to this layout also reparents it to w, so the section owns it whatever
    // parent it was created with.
    l->addWidget(content);
    return w;
}

} // namespace

MateScreen::MateScreen(const MateValue &v, QWidget *parent) : QWidget(parent), m_value(v)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(cardWidth);
    // This layout must exist before rebuild runs, because rebuild fetches it through layout() and
    // adds the content to it.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // A value that arrives already flashing starts at full strength, with no fade in.
    m_flash = v.meFlash ? 1 : 0;
    m_flashAnim.setDuration(800);
    m_flashAnim.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_flashAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &x) {
        m_flash = x.toReal();
        if (m_ownRow)
            m_ownRow->update();
        // The tint is painted by the card itself and reaches past the row's edges, so updating the
        // row alone would not be enough.
        update();
    });
    rebuild();
}

void MateScreen::setValue(const MateValue &v)
{
    // Both comparisons need the old value, so they come before m_value is overwritten.
    const bool flashChanged = v.meFlash != m_value.meFlash;
    // meFlash is left out on purpose: a change of flash alone must not rebuild the tree. A new
    // field of MateValue that affects the content has to be added here, or its changes will not
    // show.
    const bool same = v.mateName == m_value.mateName && v.team == m_value.team && v.hasTeam == m_value.hasTeam &&
                      v.members == m_value.members && v.userName == m_value.userName && v.ownNow == m_value.ownNow &&
                      v.notice == m_value.notice;
    m_value = v;
    if (!same)
        rebuild();
    if (flashChanged) {
        const qreal to = v.meFlash ? 1 : 0;
        if (kit::Motion::reduceMotion()) {
            m_flash = to;
            update();
        } else {
            m_flashAnim.stop();
            // Starting from the current strength lets a change midway turn around smoothly: a fade
            // in stopped at 0.4 goes back from 0.4 and not from 1.
            m_flashAnim.setStartValue(m_flash);
            m_flashAnim.setEndValue(to);
            m_flashAnim.start();
        }
    }
}

void MateScreen::rebuild()
{
    // Deleting the container destroys every row and label inside it, so m_ownRow is cleared at
    // once to keep a paint from using a dead widget.
    delete m_content;
    m_ownRow = nullptr;
    const MateValue &v = m_value;
    const MateRoles roles = mateRoles(v);
    m_content = new QWidget(this);
    auto *col = new QVBoxLayout(m_content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    // Header.
    auto *header = new Fill(T::side(), 14, m_content, true);
    header->setFixedHeight(30);
    auto *hl = new QHBoxLayout(header);
    hl->setContentsMargins(12, 0, 12, 0);
    hl->setSpacing(8);
    hl->addWidget(new TourAvatar(plainName(v.mateName), 16, 8, false, header));
    auto *whose = new parts::OneLine(QString(), Font::sans(11.5, QFont::Medium), T::body(), header);
    whose->setText(kit::PlainText::NamedLine{QString(), plainName(v.mateName), QStringLiteral("의 화면")});
    hl->addWidget(whose, 1);
    auto *live = new QHBoxLayout;
    live->setSpacing(5);
    live->addWidget(new Strip(T::green(), 5, 5, true, header));
    QFont mono = parts::monoFont(9);
    mono.setLetterSpacing(QFont::AbsoluteSpacing, 0.72);
    live->addWidget(textLabel(QStringLiteral("실시간"), mono, QColor(0x5A, 0x9A, 0x55), false, header));
    hl->addLayout(live);
    col->addWidget(header);
    col->addWidget(new Strip(QColor(0x14, 0x13, 0x0F, 20), 0, 1, false, m_content));

    // Body.
    auto *body = new QWidget(m_content);
    auto *bl = new QVBoxLayout(body);
    bl->setContentsMargins(20, 18, 20, 16);
    bl->setSpacing(0);
    auto *working = new QHBoxLayout;
    working->setSpacing(8);
    working->addWidget(new parts::PulseDot(7, T::accent(), false, true, body));
    working->addWidget(textLabel(QStringLiteral("지금 작업 중"), Font::sans(11), T::dim1(), false, body));
    if (roles.mateOnTeam) {
        auto *chip = new Fill(tint(0.10), 4, body);
        chip->setFixedHeight(18);
        auto *cl = new QHBoxLayout(chip);
        cl->setContentsMargins(7, 0, 7, 0);
        QLabel *t = textLabel(QString(), Font::sans(10.5), Tone::brown(), false, chip);
        // The no-break space ties the team name to the word after it. The text is held to 150, to
        // which the chip adds 7 of padding on each side.
        t->setText(kit::PlainText::elide(plainName(v.team) + QChar(0x00A0) + QStringLiteral("팀 작업"),
                                         QFontMetricsF(t->font()), 150));
        cl->addWidget(t);
        working->addWidget(chip);
    }
    working->addStretch(1);
    bl->addLayout(working);
    bl->addSpacing(6);
    QFont big = Font::sans(18, QFont::DemiBold);
    big.setLetterSpacing(QFont::AbsoluteSpacing, -0.36);
    QLabel *now = textLabel(QString(), big, T::ink(), true, body);
    // At most two lines: cut by whole graphemes until the text fits two lines of the column.
    {
        const QFontMetricsF fm(big);
        const QString flat = kit::PlainText::flatten(roles.mateNow);
        // The height of two lines plus 1 of slack, at the 280 width used for measuring.
        const QRectF two(0, 0, 280, fm.lineSpacing() * 2 + 1);
        QString shown = flat;
        auto fits = [&](const QString &s) {
            // Wrapping anywhere lets a long run without spaces count as extra lines instead of
            // sticking out sideways; the 10000 height only keeps the measurement from being
            // limited.
            return fm.boundingRect(QRectF(0, 0, 280, 10000), Qt::TextWordWrap | Qt::TextWrapAnywhere, s).height() <= two.height();
        };
        if (!fits(shown)) {
            int lo = 0, hi = int(shown.size());
            while (lo < hi) {
                // Finds the longest prefix that still fits with the ellipsis added. The midpoint
                // rounds up because a fit sets lo = mid: with lo = 4 and hi = 5 it tests 5, while
                // rounding down would test 4 forever. If no prefix fits, lo stays 0 and only "…"
                // is shown.
                const int mid = (lo + hi + 1) / 2;
                if (fits(flat.left(mid) + QStringLiteral("…")))
                    lo = mid;
                else
                    hi = mid - 1;
            }
            // The search counts UTF-16 units, so lo may land inside a character. If an emoji takes
            // units 4 and 5 and lo is 5, the cut moves back to 4 and the emoji is dropped whole.
            QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, flat);
            f.setPosition(lo);
            if (!f.isAtBoundary())
                f.toPreviousBoundary();
            // The finder reports -1 when it runs out of boundaries; the max turns that into an
            // empty prefix.
            shown = flat.left(std::max<qsizetype>(0, f.position())) + QStringLiteral("…");
        }
        now->setText(shown);
        now->setObjectName(QStringLiteral("mateNow"));
    }
    bl->addWidget(now);
    bl->addSpacing(10);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(16);
    // Cancels the 3 of padding inside DoneMark, so its glyph lines up with the text above while
    // the highlighter stroke sticks out to the left.
    actions->setContentsMargins(-3, 0, 0, 0);
    actions->addWidget(new DoneMark(body));
    actions->addWidget(textLabel(QStringLiteral("메모 →"), Font::sans(12.5), T::sub(), false, body));
    actions->addStretch(1);
    bl->addLayout(actions);

    auto *thoughts = new QWidget(body);
    auto *tl = new QHBoxLayout(thoughts);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(6);
    tl->addWidget(new parts::CloudGlyph(Tone::orange(), QSizeF(14, 10), thoughts));
    tl->addWidget(textLabel(QStringLiteral("오늘 떠오른 생각"), Font::sans(11, QFont::DemiBold), T::dim1(), false, thoughts));
    tl->addStretch(1);
    tl->addWidget(textLabel(QStringLiteral("+ 담아두기"), Font::sans(11.5), Tone::brown(), false, thoughts));
    bl->addWidget(ruledSection(thoughts, body));

    auto *list = new QWidget(body);
    auto *ll = new QVBoxLayout(list);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->setSpacing(8);
    ll->addWidget(oneLine(plainName(v.team), Font::sans(11, QFont::DemiBold), T::dim1(), list));
    // Kept as a member because paintEvent needs the row's position to place the flash.
    m_ownRow = memberRow(v.userName, v.ownNow, list);
    m_ownRow->setObjectName(QStringLiteral("ownRow"));
    ll->addWidget(m_ownRow);
    for (const MateMember &m : roles.others)
        ll->addWidget(memberRow(m.name, m.now, list));
    bl->addWidget(ruledSection(list, body));

    // The old block went away with the previous content, so the pointer is reset even when there
    // is no new notice.
    m_noticeBlock = nullptr;
    if (!v.notice.isEmpty()) {
        bl->addSpacing(12);
        auto *notice = new Fill(tint(0.10), 8, body);
        auto *nl = new QVBoxLayout(notice);
        nl->setContentsMargins(10, 9, 10, 9);
        nl->addWidget(wrapText(v.notice, Font::sans(12), Tone::brown(), notice));
        bl->addWidget(notice);
        m_noticeBlock = notice;
        // The exchange runs before the visibility test, so a notice built while hidden is recorded
        // and does not rise later. A rebuild with the same text leaves the block still; only a new
        // text on a visible card animates.
        if (v.notice != std::exchange(m_shownNotice, v.notice) && isVisible())
            riseIn(notice, 10, 350);
    } else {
        // Forgetting the text lets the same notice rise again after it has been gone.
        m_shownNotice.clear();
    }
    col->addWidget(body);
    static_cast<QVBoxLayout *>(layout())->addWidget(m_content);
    // A child created after its parent is already on screen stays hidden until shown, which is the
    // case for each rebuild of a visible card.
    m_content->show();
    // The width is fixed but the height depends on the rows and the notice, so the card is resized
    // to its new content.
    adjustSize();
}

void MateScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFC, 0xFB, 0xF9, 250));
    p.drawPath(kit::Shapes::continuousRect(r, 14));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x14, 0x13, 0x0F, 41), 0.5));
    p.drawPath(kit::Shapes::insetStrokePath(r, 14, 0.5));
    p.setPen(Qt::NoPen);
    if (m_ownRow && m_flash > 0) {
        // The row sits several widgets deep, so its corner is mapped to the card's coordinates.
        // The tint extends 6 sideways and 3 up and down, peaks at alpha 0.22, and lies under the
        // row because the card paints before its children.
        const QRectF row(m_ownRow->mapTo(this, QPoint(0, 0)), QSizeF(m_ownRow->size()));
        p.setBrush(Tone::with(Tone::orange(), 0.22 * m_flash));
        p.drawPath(kit::Shapes::continuousRect(row.adjusted(-6, -3, 6, 3), 6));
    }
}

void MateScreen::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // The entrance belongs to the card as a whole; rebuilds replace only m_content and do not
    // bring it back.
    if (!std::exchange(m_entered, true))
        riseIn(this, -6, 200);
}

} // namespace varno::tourviews
