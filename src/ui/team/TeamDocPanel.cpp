#include "ui/team/TeamDocPanel.h"
#include "ui/team/TeamDocButton.h"
#include "ui/kit/ItemAct.h"
#include "ui/kit/ScrollAnchor.h"

#include "app/UIState.h"
#include "model/Clock.h"
#include "store/Store.h"
#include "ui/doc/CaretFollow.h"
#include "ui/doc/FolderMenu.h"
#include "ui/doc/MergeClash.h"
#include "ui/kit/KeysRest.h"
#include "ui/kit/PlainText.h"
#include "ui/kit/Refresh.h"
#include "ui/kit/Ticker.h"
#include "ui/parts/ChromeButtons.h"
#include "ui/parts/Glyphs.h"
#include "ui/parts/MenuLines.h"
#include "ui/parts/PlainLabel.h"
#include "ui/parts/NowBlocks.h"
#include "ui/parts/Pills.h"
#include "ui/parts/PopoverChrome.h"
#include "ui/parts/TeamControls.h"
#include "ui/parts/Tints.h"
#include "ui/parts/Type.h"
#include "ui/team/TeamHomeView.h"
#include "ui/team/TeamPieces.h"
#include "ui/team/TeamStatusView.h"
#include "ui/text/MemoEditor.h"
#include "ui/text/MemoFocus.h"
#include "ui/text/TitleEditor.h"
#include "ui/theme/Controls.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QMouseEvent>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace varno::teamui {

namespace {

const struct {
    int top = 26, side = 28, memoTop = 22, memoBottom = 76, footBottom = 20, caretRoom = 8, footSide = 16;
    int titleLinesMax = 5;
    qreal titleSize = 22, titleLine = 1.3;
    qreal pulseSeconds = 2.6;
} kStyle;

const QString kMemoID = u"team"_s;

using parts::plainLabel;
using detail::menuState;
using detail::PaintButton;

} // namespace

TeamDocPanel::TeamDocPanel(varno::parts::ScreenEnv env, QWidget *parent)
    : QWidget(parent), m_env(env), m_store(*env.store), m_ui(*env.ui), m_intents(*env.store, *env.ui),
      m_refresh(new kit::Refresh(this, [this] { refreshNow(); }))
{
    setObjectName(u"teamDocPanel"_s);
    build();
    registerTeamDocPanel(this);
    m_hold = new doc::FollowLater(this, {[this] { return m_editors.typing(); },
                                         [this](const QWidget *w) {
                                             for (const QWidget *menu : {m_folderMenu.data(), m_assignMenu.data()})
                                                 if (menu && (menu == w || menu->isAncestorOf(w)))
                                                     return true;
                                             return false;
                                         },
                                         [this](bool) { endHold(); }});
    auto dirty = [this] { m_refresh->markDirty(); };
    connect(&m_store, &Store::changed, this, dirty);
    connect(&m_store, &Store::memberPhotosChanged, this, dirty);
    connect(&m_ui, &varno::UIState::changed, this, dirty);
    connect(&text::MemoFocus::shared(), &text::MemoFocus::activeChanged, this, dirty);
    // The format pill now covers the memo's lower end.
    connect(&text::MemoFocus::shared(), &text::MemoFocus::activeChanged, m_follow, &doc::CaretFollow::soon);
    connect(env.ticker ? env.ticker : &kit::Ticker::shared(), &kit::Ticker::tick, this, dirty);
    refreshNow();
}

TeamDocPanel::~TeamDocPanel()
{
    // The editors are deleted after this body and may commit on their way out: the change they
    // make must not reach a panel that is half gone.
    disconnect(&m_store, nullptr, this, nullptr);
    disconnect(&m_ui, nullptr, this, nullptr);
    disconnect(&text::MemoFocus::shared(), nullptr, this, nullptr);
    disconnect(m_env.ticker ? m_env.ticker : &kit::Ticker::shared(), nullptr, this, nullptr);
    // Its hooks read the editors, which go before the panel's children do.
    delete m_hold;
    m_hold = nullptr;
    m_editors.release();
    closeMenus();
}

bool TeamDocPanel::holdsKeys() const
{
    // Its editors, or the panel itself where they left the keyboard at a change of item.
    const QWidget *focus = window()->focusWidget();
    return focus && (focus == this || isAncestorOf(focus));
}

void TeamDocPanel::hideEvent(QHideEvent *e)
{
    // A panel that closes under the person's hands (the card trashed or moved away by a
    // team-mate) leaves the keyboard with the window, not with the next field of the focus chain.
    if (!e->spontaneous() && holdsKeys())
        window()->setFocus(Qt::OtherFocusReason);
    QWidget::hideEvent(e);
}

qreal TeamDocPanel::hostWidth() const
{
    // The pane the panel lies over keeps the same room free for it, from its own width: both
    // take the width from there, never from the whole window.
    if (QWidget *top = window(); top && top != this) {
        for (QWidget *pane : top->findChildren<QWidget *>()) {
            if ((qobject_cast<TeamHomeView *>(pane) || qobject_cast<TeamStatusView *>(pane)) && pane->isVisible())
                return pane->width();
        }
    }
    return parentWidget() ? parentWidget()->width() : 900;
}

QSize TeamDocPanel::sizeHint() const
{
    return {qRound(panelRoom(true, hostWidth())), parentWidget() ? parentWidget()->height() : 800};
}

void TeamDocPanel::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    placeFooter();
    placeNotice();
    // The assignee line elides to the panel's width.
    m_refresh->markDirty();
}

void TeamDocPanel::placeFooter()
{
    m_footerLayout->activate();
    // The footer keeps to the panel's margins: a long requester's name gives way inside the pill
    // ("…의 요청") rather than pushing "수락하기" past the panel's edge.
    QSize s = m_footerHost->sizeHint();
    const int room = std::max(m_footerHost->minimumSizeHint().width(), width() - 2 * kStyle.footSide);
    s.setWidth(std::min(s.width(), room));
    m_footerHost->setGeometry((width() - s.width()) / 2, height() - kStyle.footBottom - s.height(), s.width(),
                              s.height());
    m_footerHost->raise();
    if (m_notice)
        placeNotice();
    else
        keepMemoClear();
}

void TeamDocPanel::keepMemoClear()
{
    // The memo's end scrolls clear of the footer (the format pill is the tallest) or the hold's
    // notice, so the caret on its last line can be brought into sight above them.
    QWidget *over = floatingOverMemo();
    const int reach = over && over->isVisible() ? height() - over->y() : kStyle.footBottom + (over ? over->height() : 0);
    if (auto *host = findChild<QWidget *>(u"memoHost"_s)) {
        QMargins m = host->layout()->contentsMargins();
        const int room = std::max(kStyle.memoBottom, reach + kStyle.caretRoom);
        if (m.bottom() != room) {
            m.setBottom(room);
            host->layout()->setContentsMargins(m);
        }
    }
    if (m_follow)
        m_follow->soon();
}

QWidget *TeamDocPanel::floatingOverMemo() const
{
    // The higher of the two: a notice whose words wrap stands taller than the footer.
    if (m_notice && m_notice->isVisible() && (!m_footerHost || !m_footerHost->isVisible() || m_notice->y() < m_footerHost->y()))
        return m_notice;
    return m_footerHost;
}

void TeamDocPanel::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *head = new QWidget;
    m_column = new QVBoxLayout(head);
    m_column->setContentsMargins(kStyle.side, kStyle.top, kStyle.side, 0);
    m_column->setSpacing(0);
    outer->addWidget(head);

    auto *topRow = new QHBoxLayout;
    topRow->setSpacing(8);
    m_folderButton = new PaintButton(QSize(10, 20), [this] { toggleFolderMenu(); }, {});
    m_folderButton->setObjectName(u"folderButton"_s);
    topRow->addWidget(m_folderButton);
    m_badge = new WashLine(Font::sans(10.5), linkBrown(), parts::accentWash(0.12));
    m_badge->setObjectName(u"askBadge"_s);
    m_badge->setFixedHeight(19);
    m_badge->setContentsMargins(7, 0, 7, 0);
    topRow->addWidget(m_badge);
    topRow->addStretch(1);
    auto *trash = new parts::IconButton(
        QSizeF(26, 26), u"안 하기로 함 — 휴지통으로"_s, [this] { this->trash(); },
        [](QPainter &p, const QRectF &frame, const QColor &fg) {
            theme::Icons::paintTrash(p, frame.center() - QPointF(6.5, 7), fg);
        });
    topRow->addWidget(trash);
    auto *closeB = new parts::IconButton(QSizeF(26, 26), u"닫기"_s, [this] { this->close(); },
                                         [](QPainter &p, const QRectF &frame, const QColor &fg) {
                                             p.setFont(Font::sans(13));
                                             p.setPen(fg);
                                             p.drawText(frame, Qt::AlignCenter, u"✕"_s);
                                         });
    topRow->addWidget(closeB);
    topRow->addSpacing(-6);
    m_column->addLayout(topRow);
    m_column->addSpacing(12);
    // Title goes here (index 2), see rebuildEditors.
    m_column->addSpacing(6);
    m_assignRow = new PaintButton(QSize(10, 26), [this] { toggleAssign(); }, {});
    m_assignRow->setObjectName(u"assignRow"_s);
    m_pulse = new parts::PulseRing(m_assignRow);
    m_column->addWidget(m_assignRow, 0, Qt::AlignLeft);
    m_unsent = plainLabel(QString(), Font::sans(11.5), T::dim2(), this);
    m_unsent->setObjectName(u"memoUnsent"_s);
    m_unsent->setContentsMargins(kStyle.side, 4, kStyle.side, 0);
    m_column->addWidget(m_unsent);
    m_column->addSpacing(kStyle.memoTop);

    auto *scroll = new kit::ScrollArea;
    kit::takesNoKeys(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(u"QScrollArea{background:transparent}"_s);
    auto *memoHost = new QWidget;
    memoHost->setObjectName(u"memoHost"_s);
    auto *mv = new QVBoxLayout(memoHost);
    mv->setContentsMargins(kStyle.side, 0, kStyle.side, kStyle.memoBottom);
    scroll->setWidget(memoHost);
    memoHost->setAutoFillBackground(false); // the panel paints its paper or dots behind it
    outer->addWidget(scroll, 1);

    // The footer floats over the memo's lower end.
    m_footerHost = new QWidget(this);
    m_footerLayout = new QHBoxLayout(m_footerHost);
    m_footerLayout->setContentsMargins(0, 0, 0, 0);
    m_follow = new doc::CaretFollow(
        this, scroll, [this] { return m_editors.memo() ? m_editors.memo()->editor()->view() : nullptr; },
        [this] { return floatingOverMemo(); });
}

bool TeamDocPanel::shown() const
{
    return m_ref && m_store.teamCard(m_ref->team, m_ref->card);
}

void TeamDocPanel::closeMenus()
{
    delete m_folderMenu;
    delete m_assignMenu;
}

void TeamDocPanel::rebuildEditors()
{
    // One title and one memo per card: the old ones commit to their own card as they go. Another
    // card never takes the keys being typed: the new pair starts without the keyboard.
    m_editors.tearDown(this);
    m_heldIn.reset();
    if (!m_ref)
        return;
    const varno::TeamDocRef ref = *m_ref;
    const std::optional<Store::TeamCardRef> found = m_store.teamCard(ref.team, ref.card);
    doc::EditorsSpec spec;
    spec.title = found ? found->card.text : QString();
    spec.titleColor = QColor(0x14, 0x13, 0x0F);
    spec.titleSize = kStyle.titleSize;
    spec.titleLine = kStyle.titleLine;
    // A long title wraps up to a few lines and scrolls inside them; it never pushes the assignee
    // row and the memo out of the panel.
    spec.titleLinesMax = kStyle.titleLinesMax;
    spec.memo = found ? found->card.note : QString();
    spec.memoID = kMemoID;
    spec.placeholder = u"메모를 남겨두세요. 팀이 함께 봅니다."_s;
    spec.memoMin = 200;
    // Once the card went under the person's hands, the words go to the inbox card that keeps them.
    *m_keptTo = std::nullopt;
    spec.commit = [intents = m_intents, ref, store = &m_store, kept = m_keptTo](const QString &t) {
        if (*kept)
            store->renameCard(**kept, t);
        else
            intents.rename(ref, t);
    };
    spec.memoChange = [this, ref](const QString &t) { writeMemo(ref, t); };
    spec.storedMemo = [store = &m_store, ref, kept = m_keptTo]() -> std::optional<QString> {
        if (*kept)
            return std::nullopt;
        const std::optional<Store::TeamCardRef> card = store->teamCard(ref.team, ref.card);
        return card ? std::optional<QString>(card->card.note) : std::nullopt;
    };
    // Where both changed the same words, the person's stay and the team-mate's go to the inbox.
    const auto clash = [this, ref](doc::ClashOf what) {
        return [this, ref, what](const QString &theirs) {
            const std::optional<Store::TeamCardRef> card = m_store.teamCard(ref.team, ref.card);
            doc::keepTheirs(m_store, what, card ? card->card.text : QString(), theirs);
        };
    };
    spec.titleClash = clash(doc::ClashOf::TeamCardTitle);
    spec.memoClash = clash(doc::ClashOf::TeamCardMemo);
    // A team-mate at the same words keeps theirs as the person does: one clash each, not a loop.
    spec.memoHoldsAfterClash = true;
    // Editors going after the panel's own parts may still move their caret: nothing follows then.
    spec.caretMoved = [follow = QPointer<doc::CaretFollow>(m_follow)] {
        if (follow)
            follow->soon();
    };
    spec.placeTitle = [this](text::TitleEditor *title) { m_column->insertWidget(2, title); };
    spec.placeMemo = [this](text::MemoArea *memo) {
        if (auto *host = findChild<QWidget *>(u"memoHost"_s))
            static_cast<QVBoxLayout *>(host->layout())->addWidget(memo);
    };
    m_editors.build(spec);
    if (text::MemoArea *memo = m_editors.memo()) {
        memo->editor()->onHeld = [this, ref](const QString &mine) { keepHeld(ref, mine); };
        memo->editor()->onHoldEnded = [this, ref] { heldEnded(ref); };
    }
    // A key or the keyboard coming to an editor: the person is at it (see FollowLater).
    if (text::TitleEditor *title = m_editors.title())
        title->installEventFilter(this);
    if (text::MemoArea *memo = m_editors.memo())
        memo->editor()->view()->installEventFilter(this);
}

void TeamDocPanel::writeMemo(const varno::TeamDocRef &ref, const QString &text)
{
    if (m_keptIn) {
        m_store.updateNote(*m_keptIn, text + m_keptTail);
        return;
    }
    m_intents.writeMemo(ref, text);
}

bool dropVanishedDoc(const Store &store, varno::UIState &ui)
{
    const std::optional<varno::TeamDocRef> doc = ui.teamDoc();
    if (!doc || store.teamCard(doc->team, doc->card) || teamDocKept(*doc))
        return false;
    ui.setTeamDoc(std::nullopt);
    return true;
}

void TeamDocPanel::refreshNow()
{
    dropVanishedDoc(m_store, m_ui);
    const std::optional<varno::TeamDocRef> ref = m_ui.teamDoc();
    if (ref != m_ref) {
        closeMenus();
        m_ref = ref;
        m_footerBuilt = false;
        rebuildEditors();
    }
    const std::optional<Store::TeamCardRef> found = m_ref ? m_store.teamCard(m_ref->team, m_ref->card)
                                                          : std::nullopt;
    // Gone under the person's hands: the panel stays on the words (see TeamDocHold.cpp).
    if (!found && m_ref && (m_keptIn || (m_hold && m_hold->present()))) {
        holdGone();
        if (m_keptIn) {
            closeMenus();
            update();
            return;
        }
    }
    if (found) {
        m_lastTitle = found->card.text;
        if (m_keptIn) {
            // Back (an undo, a restore): the words go to the card again.
            m_keptIn.reset();
            *m_keptTo = std::nullopt;
            m_hold->drop();
            delete m_notice;
        }
    }
    // Nothing is drawn for a card that is gone (trashed or moved by a team-mate).
    for (QWidget *w : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        w->setVisible(found.has_value());
    if (!found) {
        closeMenus();
        update();
        return;
    }
    const TeamCard &card = found->card;
    m_done = card.isDone();
    m_doer = panelDoer(m_store, card);
    m_editors.refresh(card.text, card.note);
    refreshUnsent();
    // A long title reads from its first line, not scrolled to where a caret would be.
    if (text::TitleEditor *title = m_editors.title(); title && !title->hasFocus() && title->verticalScrollBar()->value() != 0)
        title->verticalScrollBar()->setValue(0);

    // Folder button.
    const QString folder = oneLine(found->folder, kFolderNameMax);
    const QFont ff = Font::sans(12, QFont::Medium);
    // The folder's name leaves the request badge beside it room for its names and arrow.
    const qreal fw = std::min<qreal>(QFontMetricsF(ff).horizontalAdvance(folder),
                                     requestBadge(m_store, card).isEmpty() ? 200 : 90);
    const bool menuOpen = bool(m_folderMenu);
    static_cast<PaintButton *>(m_folderButton)->setFixedSize(int(fw + 5 + 8 + 2), 20);
    static_cast<PaintButton *>(m_folderButton)->setLabelText(folder);
    static_cast<PaintButton *>(m_folderButton)->setAccessibleState(menuState(menuOpen));
    static_cast<PaintButton *>(m_folderButton)->setPaint([folder, ff, fw, menuOpen](QPainter &p, const QRectF &r, bool h) {
        p.setOpacity(h ? 0.7 : 1.0);
        p.setFont(ff);
        p.setPen(T::accent());
        kit::PlainText::paint(&p, QRectF(0, 0, fw + 1, r.height()), folder);
        p.translate(fw + 5 + 4, r.center().y());
        p.rotate(menuOpen ? 0 : -90);
        theme::Icons::paintCaretDown(p, QRectF(-4, -2.5, 8, 5), T::accent(), 1.5);
    });
    const kit::PlainText::Sentence badge = requestBadgeLine(m_store, card);
    m_badge->setText(badge);
    m_badge->setWash(parts::accentWash(0.12)); // the accent may have changed
    m_badge->setVisible(!badge.isEmpty());

    // Assignee row.
    const AssignLine a = assignLine(m_store, card, m_doer, Clock::now());
    const QFont af = Font::sans(12);
    const bool done = m_done;
    const bool open = bool(m_assignMenu);
    const std::optional<QString> person = a.person;
    // The line elides inside the panel's column (a long name must not run off its edge).
    const qreal chrome = (person ? 18 + 7 : 0) + (done ? 0 : 7 + 8) + 16;
    const qreal room = std::max<qreal>(40, (isVisible() ? width() : sizeHint().width()) - 2 * kStyle.side - chrome);
    // A long name gives way before what the person does with the card ("할 예정").
    const QString at = kit::PlainText::elideKeeping(oneLine(a.text, 80), a.tail, QFontMetricsF(af), room);
    m_assignShown = at;
    const qreal tw = QFontMetricsF(af).horizontalAdvance(at);
    const QString initial = initialOf(a.personIsMe ? myName(m_store) : person.value_or(QString()));
    const QImage photo = person ? m_store.photo(*person, m_ref->team, a.personID) : QImage();
    const qreal aw = (person ? 18 + 7 : 0) + tw + (done ? 0 : 7 + 8) + 16;
    // Someone at work on the card: a slow ring, muted unless it is me.
    m_pulse->set(person && a.pulse, a.softPulse, kStyle.pulseSeconds);
    const QPointer<parts::PulseRing> pulse(m_pulse);
    auto *row = static_cast<PaintButton *>(m_assignRow);
    row->setFixedSize(int(std::ceil(aw)), 26);
    row->setLabelText(oneLine(a.text, 80)); // read out whole, whatever the room
    row->setAccessibleState(menuState(open));
    row->setContentsMargins(0, 0, 0, 0);
    row->setPaint([=](QPainter &p, const QRectF &r, bool h) {
        if (!done && (h || open)) {
            p.setPen(Qt::NoPen);
            p.setBrush(parts::inkAt(0.045));
            p.drawRoundedRect(r, 7, 7);
        }
        qreal x = 8;
        if (person) {
            const QRectF face(x, r.center().y() - 9, 18, 18);
            if (pulse)
                pulse->paint(p, face);
            p.setOpacity(a.fullAvatar ? 1.0 : 0.5);
            paintFace(p, face, initial, Font::sans(9, QFont::DemiBold), a.personIsMe ? QColor(Qt::white) : T::sub(),
                      a.personIsMe ? T::accent() : T::hover(), photo);
            p.setOpacity(1);
            x += 18 + 7;
        }
        p.setFont(af);
        p.setPen(a.accentText ? T::accent() : T::dim1());
        p.drawText(QRectF(x, 0, tw + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, at);
        if (!done) {
            p.translate(x + tw + 7 + 4, r.center().y());
            p.rotate(open ? 0 : -90);
            theme::Icons::paintCaretDown(p, QRectF(-4, -2.5, 8, 5), T::dim3(), 1.4);
        }
    });
    row->setCursor(done ? Qt::ArrowCursor : Qt::PointingHandCursor);
    m_column->setContentsMargins(kStyle.side, kStyle.top, kStyle.side, 0);

    const bool editing = text::MemoFocus::shared().active() == kMemoID;
    const Footer f = footer(m_store, card, editing);
    rebuildFooter(f, found->folder, card);
    update();
}

void TeamDocPanel::rebuildFooter(Footer f, const QString &folder, const TeamCard &card)
{
    const QString item = card.id.toString(QUuid::WithoutBraces);
    const QString key = QString::number(int(f)) + folder + card.askFrom.value_or(QString()) + item;
    if (m_footerBuilt && key == m_footerKey) {
        m_footer = f;
        return;
    }
    m_footerBuilt = true;
    m_footerKey = key;
    m_footer = f;
    delete m_footerWidget;
    QWidget *w = nullptr;
    // The pills act on the card they were drawn for, or on nothing once the panel shows another.
    auto on = [this, item](void (TeamDocPanel::*act)()) {
        return kit::ItemAct(item, [this, act](const QString &drawn) {
            if (m_ref && m_ref->card.toString(QUuid::WithoutBraces) == drawn)
                (this->*act)();
        });
    };
    auto divider = [] {
        auto *d = new QWidget;
        d->setFixedSize(1, 16);
        d->setAttribute(Qt::WA_StyledBackground, true);
        d->setStyleSheet(u"background:rgba(20,19,15,0.14)"_s);
        return d;
    };
    switch (f) {
    case Footer::editing: w = new text::MemoToolPill; break;
    case Footer::finished: {
        auto *notice = new QWidget;
        notice->setObjectName(u"doneNotice"_s);
        notice->setAttribute(Qt::WA_StyledBackground, true);
        notice->setStyleSheet(u"#doneNotice{background:%1;border:0.5px solid rgba(20,19,15,0.12);border-radius:21px}"_s.arg(
            T::window().name()));
        notice->setFixedHeight(42);
        auto *h = new QHBoxLayout(notice);
        h->setContentsMargins(18, 0, 18, 0);
        h->setSpacing(7);
        h->addWidget(new parts::CheckGlyph(T::dim1(), 11, 9, 1.4));
        // A long folder name gives way to "에 보관됨".
        auto *kept = new parts::OneLine(QString(), Font::sans(12.5), T::dim1());
        kept->setText(kit::PlainText::NamedLine{u"끝난 카드 · "_s, oneLine(folder, kFolderNameMax), u"에 보관됨"_s});
        h->addWidget(kept, 1);
        w = notice;
        break;
    }
    case Footer::requested: {
        auto *pill = new text::FloatPill;
        pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed); // its name gives way to the panel
        auto *q = new parts::OneLine(QString(), Font::sans(13), T::sub());
        q->setText(kit::PlainText::NamedLine{QString(), oneLine(card.askFrom.value_or(QString()), kPersonNameMax), u"의 요청"_s});
        q->setContentsMargins(14, 0, 12, 0);
        pill->row()->addWidget(q);
        pill->row()->addWidget(kit::acting(new parts::PillStart(u"수락하기"_s, false, false, {}), on(&TeamDocPanel::accept)));
        w = pill;
        break;
    }
    case Footer::working: {
        auto *pill = new text::FloatPill;
        pill->row()->addWidget(kit::acting(new parts::PillDone(u"나중에 하기"_s, false, {}), on(&TeamDocPanel::setAside)));
        pill->row()->addWidget(divider());
        pill->row()->addSpacing(4);
        pill->row()->addWidget(kit::acting(new parts::PillStart(u"끝냈어요"_s, false, false, {}), on(&TeamDocPanel::finish)));
        w = pill;
        break;
    }
    case Footer::taken: break;
    case Footer::open: {
        auto *pill = new text::FloatPill;
        pill->row()->addWidget(kit::acting(new parts::PillDone(u"끝냈어요"_s, true, {}), on(&TeamDocPanel::finish)));
        pill->row()->addWidget(divider());
        pill->row()->addSpacing(4);
        pill->row()->addWidget(kit::acting(new parts::PillStart(u"지금 하기"_s, true, false, {}), on(&TeamDocPanel::startNow)));
        w = pill;
        break;
    }
    }
    if (w) {
        // Its buttons are the shared pills, under the kit's press rule: one that appears where the
        // pointer already is (in the place of the one just pressed) takes no second press of a
        // double click; a deliberate click after it acts.
        m_footerLayout->addWidget(w);
        // Shown now, not at the layout's next turn: until then it would count as empty and the
        // footer would stay a 0 × 0 box.
        w->show();
        m_footerWidget = w;
    }
    placeFooter();
}

void TeamDocPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!shown())
        return;
    if (m_done)
        paintDotGrid(p, rect());
    else
        p.fillRect(rect(), T::window());
    p.fillRect(QRectF(0, 0, 0.5, height()), parts::inkAt(0.10));
    const QColor strip = m_done ? QColor(Qt::transparent) : (m_doer ? T::accent() : parts::inkAt(0.18));
    p.fillRect(QRectF(0, 0, 2, height()), strip);
}

void TeamDocPanel::finish()
{
    if (m_ref)
        m_intents.finish(*m_ref);
}

void TeamDocPanel::startNow()
{
    if (m_ref)
        m_intents.start(*m_ref);
}

void TeamDocPanel::setAside()
{
    if (m_ref)
        m_intents.setAside(*m_ref);
}

void TeamDocPanel::accept()
{
    if (m_ref)
        m_intents.accept(*m_ref);
}

void TeamDocPanel::trash()
{
    if (m_ref)
        m_intents.trash(*m_ref);
}

void TeamDocPanel::close()
{
    m_intents.close();
}


QWidget *makeTeamCardPanel(varno::parts::ScreenEnv &env, QWidget *parent)
{
    return new TeamDocPanel(env, parent);
}

} // namespace varno::teamui
