/*
 * Builds the card list, title and empty line of the popover, and passes the clicked card's id to
 * the callback. The constructor creates the widgets and hooks, then ends in refresh(), which reads
 * the team and the store and fills both the list's rows and the m_rows hash. The two share one
 * string key per card, so painting, the spoken text and clicks find a card again from its row key
 * alone. A later change of team or store shows up only after another refresh().
 */
#include "ui/team/TeamNowPicker.h"

#include "store/Store.h"
#include "ui/kit/PaintedList.h"
#include "ui/kit/PlainText.h"
#include "ui/parts/Tints.h"
#include "ui/parts/Type.h"
#include "ui/team/TeamPieces.h"
#include "ui/theme/Theme.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace varno::teamui {

namespace {
// The heading height is the 10 above, 14 of text and 3 below that paintRow() insets by, 27 in all;
// change them together.
const struct {
    int width = 320, pad = 6, listMax = 320, row = 32, heading = 10 + 14 + 3, leastRows = 3;
    qreal noteShare = 0.45;
} kStyle;
enum { kRow = 0, kHeading = 1 };

// Asks for all its rows up to the cap and takes less where the window has no room for the
// picker under the row that opened it: the rest scroll.
class PickList : public kit::PaintedList
{
public:
    // refresh() stores the wanted height as the list's maximum, so that bound doubles as the
    // preferred height here.
    QSize sizeHint() const override { return {kit::PaintedList::sizeHint().width(), maximumHeight()}; }
    // A minimum width of 0 leaves the width to the card, which is fixed.
    QSize minimumSizeHint() const override { return {0, minimumHeight()}; }
};
} // namespace

// The store is held by reference and has to outlive the picker. The team is used for the first
// refresh() and not kept. An empty onPick is allowed, since pick() tests it.
TeamNowPicker::TeamNowPicker(Store &store, const Team &team, std::optional<QUuid> current,
                             std::function<void(QUuid)> onPick, QWidget *parent)
    : parts::PopoverFrame(11, parent), m_store(store), m_current(current), m_onPick(std::move(onPick))
{
    setObjectName(u"teamNowPicker"_s);
    auto *card = new QWidget;
    card->setFixedWidth(kStyle.width);
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(kStyle.pad, kStyle.pad, kStyle.pad, kStyle.pad);
    v->setSpacing(0);
    m_title = new QLabel;
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(Font::sans(12, QFont::DemiBold));
    m_title->setContentsMargins(9, 6, 9, 4);
    v->addWidget(m_title);
    m_list = new PickList;
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->setAutoFillBackground(false);
    // The painter, spoken text and click hooks are in place before refresh() at the end supplies
    // the first rows.
    m_list->setRowPainter([this](const kit::RowContext &c) { paintRow(c); });
    // Headings speak their folder name without the two-character "f:" prefix. Cards speak their
    // text, then a comma and the note when there is one.
    m_list->accessibleText = [this](const kit::PaintedRow &r) {
        if (r.kind == kHeading)
            return kit::PlainText::flatten(r.key.mid(2));
        const auto row = m_rows.constFind(r.key);
        if (row == m_rows.cend())
            return QString();
        return kit::PlainText::flatten(row->text) + (row->note ? u", "_s + kit::PlainText::flatten(row->note->text()) : QString());
    };
    connect(m_list, &kit::PaintedList::clicked, this, [this](const QString &key) {
        // A heading key starts with "f:", which does not parse as a UUID, so it gives a null id
        // and picks nothing.
        const QUuid id = QUuid::fromString(key);
        if (!id.isNull())
            pick(id);
    });
    v->addWidget(m_list);
    m_empty = new QLabel(u"고를 팀 작업이 없어요"_s);
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setFont(Font::sans(12.5));
    QPalette pal = m_empty->palette();
    pal.setColor(QPalette::WindowText, T::dim2());
    m_empty->setPalette(pal);
    m_empty->setContentsMargins(9, 9, 9, 9);
    v->addWidget(m_empty);
    cardLayout()->addWidget(card);
    refresh(team);
}

// Gives the whole title kept for screen readers, not the possibly shortened text on the label.
QString TeamNowPicker::title() const
{
    return m_title->accessibleName();
}

void TeamNowPicker::refresh(const Team &team)
{
    // A team's long name gives way to "작업에서 고르기"; a screen reader hears all of it.
    const kit::PlainText::Sentence title = pickTitleLine(team, m_current);
    const QMargins m = m_title->contentsMargins();
    // The room is the card's 320 less 6 padding on each side and the label's own 9 and 9, which
    // leaves 290.
    m_title->setText(kit::PlainText::fitNames(title, m_title->font(), kStyle.width - 2 * kStyle.pad - m.left() - m.right()));
    m_title->setAccessibleName(kit::PlainText::flatten(kit::PlainText::wholeText(title)));
    m_groups = pickGroups(team, m_current);
    std::vector<kit::PaintedRow> rows;
    m_rows.clear();
    for (const PickGroup &g : m_groups) {
        // The "f:" prefix keeps a folder's key from ever matching a card's key, whatever the
        // folder is called.
        rows.push_back({u"f:"_s + g.folder, kHeading, kStyle.heading, false});
        for (const TeamCard &c : g.cards) {
            const QString key = c.id.toString(QUuid::WithoutBraces);
            rows.push_back({key, kRow, kStyle.row, true});
            // The store is read here, once per refresh; the row painter reads only this.
            m_rows.insert(key, Row{c.text, pickNoteLine(m_store, c), m_store.iAmDoing(c.id)});
        }
    }
    // Rows go in once m_rows is complete, so a lookup made by the list finds its card, and before
    // contentHeight() is read, so the height is that of the new rows.
    m_list->setItems(std::move(rows));
    const int natural = std::min(m_list->contentHeight(), kStyle.listMax);
    m_list->setMaximumHeight(natural);
    // A long list may shrink to one heading, three rows and the padding: 27 + 96 + 6 = 129.
    // Content of 500 gives a maximum of 320 and a minimum of 129; content of 91 gives 91 for both.
    m_list->setMinimumHeight(std::min(natural, kStyle.heading + kStyle.leastRows * kStyle.row + kStyle.pad));
    m_list->updateGeometry();
    m_list->setVisible(!m_groups.isEmpty());
    m_empty->setVisible(m_groups.isEmpty());
    m_list->viewport()->update();
    // Comes after the visibility switches, because a hidden widget takes no room in the layout.
    adjustSize();
}

// Saves the painter first, so each early return has to restore it.
void TeamNowPicker::paintRow(const kit::RowContext &c)
{
    QPainter &p = *c.painter;
    p.save();
    if (c.row.kind == kHeading) {
        QFont f = parts::monoFont(10);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
        p.setFont(f);
        // A fixed brown: folder headings do not follow the accent.
        p.setPen(headingBrown());
        kit::PlainText::paint(&p, QRectF(c.rect).adjusted(9, 10, -9, -3), c.row.key.mid(2));
        p.restore();
        return;
    }
    const auto row = m_rows.constFind(c.row.key);
    if (row == m_rows.cend()) {
        p.restore();
        return;
    }
    const bool now = row->now;
    p.setRenderHint(QPainter::Antialiasing);
    if (c.hovered || now) {
        p.setPen(Qt::NoPen);
        // Hover wins over the weaker wash of a card being worked on.
        p.setBrush(parts::accentWash(c.hovered ? 0.10 : 0.06));
        p.drawRoundedRect(QRectF(c.rect), 7, 7);
    }
    const QRectF inner = QRectF(c.rect).adjusted(9, 0, -9, 0);
    qreal right = inner.right();
    if (const std::optional<kit::PlainText::NamedLine> &note = row->note) {
        // The note takes at most part of the row: a teammate's long name gives way (whole
        // characters, "…", " 하는 중" kept) and the card's title keeps the rest.
        const QFont nf = Font::sans(11);
        const QFontMetricsF nfm(nf);
        // With an inner width of 290 the note gets at most 130.5.
        const QString n = kit::PlainText::elideName(*note, nfm, inner.width() * kStyle.noteShare);
        const qreal nw = nfm.horizontalAdvance(n);
        p.setFont(nf);
        QColor col(0x8A, 0x54, 0x26);
        col.setAlphaF(now ? 1.0f : 0.7f);
        p.setPen(col);
        p.drawText(QRectF(right - nw - 1, inner.y(), nw + 2, inner.height()), Qt::AlignRight | Qt::AlignVCenter, n);
        // The title ends 8 before the note, or runs to the inner edge when there is none.
        right -= nw + 8;
    }
    p.setFont(Font::sans(13));
    p.setPen(T::ink());
    kit::PlainText::paint(&p, QRectF(inner.x(), inner.y(), std::max<qreal>(0, right - inner.x()), inner.height()),
                          row->text);
    p.restore();
}

} // namespace varno::teamui
