#include "ui/menubar/MenuPopoverView.h"
#include "ui/kit/ItemAct.h"
#include "ui/kit/ScrollAnchor.h"
#include "ui/kit/PointerRest.h"

#include "ui/kit/PressRule.h"
#include "ui/menubar/PopoverParts.h"
#include "ui/parts/Glyphs.h"
#include "ui/parts/NowBlocks.h"
#include "ui/theme/Controls.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace varno::menubar {

using P = PopoverStyle;

namespace {

QHBoxLayout *row(int spacing)
{
    auto *r = new QHBoxLayout;
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(spacing);
    return r;
}

WrapText *bigTitle(const QString &text, QWidget *parent)
{
    QFont f = Font::sans(18, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, -0.36);
    return new WrapText(text, f, T::ink(), 1.44, 0.72, parent);
}

} // namespace

MenuPopoverView::MenuPopoverView(PopoverIntents intents, QWidget *parent) : QWidget(parent), m_intents(std::move(intents))
{
    setObjectName(QStringLiteral("menuPopoverView"));
    setFixedWidth(320);
    // A press on the card opens the app: the second press of a double click on "끝냈어요" or on
    // the tour's pick lands on the card that took their place, and must not.
    kit::guardPresses(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
}

void MenuPopoverView::setValue(PopoverValue value)
{
    if (m_built && value.model == m_value.model && value.photos.isSharedWith(m_value.photos))
        return;
    m_value = std::move(value);
    build();
}

void MenuPopoverView::build()
{
    m_built = true;
    if (m_body)
        delete m_body; // hover states of the old card go with it; only a changed model gets here
    m_body = new QWidget(this);
    auto *col = new QVBoxLayout(m_body);
    col->setContentsMargins(P::padLeading, P::padTop, P::padTrailing, P::padBottom);
    col->setSpacing(0);
    if (m_value.model.picking)
        addPicking(col);
    else
        addNowCard(col);
    addThoughts(col);
    if (m_value.model.team)
        addTeam(col);
    if (m_value.model.update)
        addUpdate(col);
    static_cast<QVBoxLayout *>(layout())->addWidget(m_body);
    m_body->show();
    layout()->activate();
    adjustSize();
}

void MenuPopoverView::addNowCard(QVBoxLayout *col)
{
    const auto &now = m_value.model.now;
    auto *header = row(8);
    header->addWidget(new NowDot(now.present ? T::accent() : T::dim5(), now.present, m_body));
    header->addWidget(new LineText(now.header, 11, QFont::Normal, T::dim1(), m_body));
    if (now.scope) {
        auto *chip = new parts::ScopeChip(now.team, true, m_body);
        chip->setObjectName(QStringLiteral("popoverScope"));
        header->addWidget(chip);
    }
    header->addStretch(1);
    col->addLayout(header);
    col->addSpacing(6);
    auto *title = bigTitle(now.title, m_body);
    // A title an assistant or a teammate set may be very long: a few lines of it, cut with "…",
    // so "끝냈어요" and "메모 →" below stay on the screen. A screen reader hears all of it.
    title->setText(kit::PlainText::Sentence{{now.title, true}}, P::titleLines);
    title->setObjectName(QStringLiteral("popoverNowTitle"));
    col->addWidget(title);
    if (!now.present)
        return;
    col->addSpacing(10);
    auto *actions = row(16);
    // The finish button's own padding would indent it: pull it back to the column's edge.
    actions->setContentsMargins(-3, 0, 0, 0);
    const PopoverIntents intents = m_intents;
    auto *finish = kit::acting(new FinishButton(now.title, {}, m_body),
                               kit::ItemAct(now.subject, [intents](const QString &item) { intents.finish(item); }));
    actions->addWidget(finish);
    auto *memo = new theme::HoverText(QStringLiteral("메모 →"), 12.5, T::sub(), T::ink(), QFont::Normal, false, false,
                                      [intents] { intents.openMemo(); }, m_body);
    memo->setObjectName(QStringLiteral("popoverMemo"));
    // They act on the now item: another item makes them other controls under a resting pointer.
    for (QWidget *w : {static_cast<QWidget *>(memo), static_cast<QWidget *>(title)})
        w->setProperty(kit::kRestSubject, now.subject);
    actions->addWidget(memo);
    actions->addStretch(1);
    col->addLayout(actions);
}

void MenuPopoverView::addPicking(QVBoxLayout *col)
{
    auto *header = row(8);
    header->addWidget(new NowDot(T::dim5(), false, m_body));
    header->addWidget(new LineText(QStringLiteral("지금"), 11, QFont::Normal, T::dim1(), m_body));
    header->addStretch(1);
    col->addLayout(header);
    col->addSpacing(6);
    col->addWidget(bigTitle(QStringLiteral("지금 뭐 하고 있었어요?"), m_body));
    col->addSpacing(12);
    const PopoverIntents intents = m_intents;
    col->addWidget(new OfferBox(m_value.model.pickLabel, m_value.model.pickTitle, [intents] { intents.choosePick(); }, m_body));
}

void MenuPopoverView::addThoughts(QVBoxLayout *col)
{
    col->addWidget(new SectionBreak(true, m_body));
    auto *header = row(6);
    header->addWidget(new parts::CloudGlyph(P::cloud(), QSizeF(14, 10), m_body), 0, Qt::AlignVCenter);
    auto *label = new LineText(m_value.model.thoughtsHeader, 11, QFont::DemiBold, T::dim1(), m_body);
    label->setObjectName(QStringLiteral("popoverThoughtsHeader"));
    header->addWidget(label);
    header->addStretch(1);
    if (m_value.model.toggle) {
        const PopoverIntents intents = m_intents;
        auto *more = new theme::HoverText(*m_value.model.toggle, 11.5, T::dim1(), T::ink(), QFont::Normal, false, false,
                                          [intents] { intents.toggleMore(); }, m_body);
        more->setObjectName(QStringLiteral("popoverMore"));
        header->addWidget(more);
    }
    col->addLayout(header);
    if (m_value.model.thoughts.isEmpty())
        return;
    col->addSpacing(6);
    auto *list = new ThoughtList(m_value.model.thoughts);
    auto *scroll = new kit::ScrollArea(m_body);
    scroll->setObjectName(QStringLiteral("popoverThoughtsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    // The card shows through the list.
    QPalette clear = scroll->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    for (QWidget *w : {static_cast<QWidget *>(scroll), scroll->viewport(), static_cast<QWidget *>(list)}) {
        w->setPalette(clear);
        w->setAutoFillBackground(false);
    }
    scroll->setWidget(list);
    // The list grows with its rows up to 200, then scrolls.
    scroll->setFixedHeight(std::min(list->sizeHint().height(), P::listMax));
    col->addWidget(scroll);
}

void MenuPopoverView::addTeam(QVBoxLayout *col)
{
    col->addWidget(new SectionBreak(true, m_body));
    const auto &team = *m_value.model.team;
    auto *name = new LineText(team.name, 11, QFont::DemiBold, T::dim1(), m_body);
    name->setObjectName(QStringLiteral("popoverTeamName"));
    col->addWidget(name);
    col->addSpacing(8);
    if (team.members.isEmpty()) {
        col->addWidget(new LineText(kNoMembersHint, 12, QFont::Normal, T::dim2(), m_body));
        return;
    }
    auto *members = new MemberList(team.members, m_value.photos, m_body);
    members->setFixedHeight(members->sizeHint().height());
    col->addWidget(members);
}

void MenuPopoverView::addUpdate(QVBoxLayout *col)
{
    col->addWidget(new SectionBreak(false, m_body));
    const PopoverIntents intents = m_intents;
    auto *update = new UpdateRow(*m_value.model.update, [intents] { intents.getUpdate(); }, m_body);
    update->setFixedHeight(update->sizeHint().height());
    col->addWidget(update);
}

void MenuPopoverView::mousePressEvent(QMouseEvent *e)
{
    // A press on the card itself (not on one of its buttons) opens the app, but not while the
    // tour holds the card for its pick.
    m_pressed = e->button() == Qt::LeftButton;
    e->accept();
}

void MenuPopoverView::mouseReleaseEvent(QMouseEvent *e)
{
    const bool click = m_pressed && rect().contains(e->position().toPoint());
    m_pressed = false;
    e->accept();
    if (click && !m_value.model.picking)
        m_intents.openApp();
}

} // namespace varno::menubar
