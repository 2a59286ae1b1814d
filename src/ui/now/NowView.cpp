#include "ui/now/NowView.h"
#include "store/NowActs.h"

#include "model/Clock.h"
#include "model/Dates.h"
#include "ui/kit/KeysRest.h"
#include "ui/kit/Motion.h"
#include "ui/kit/FieldKeyHold.h"
#include "ui/kit/OverlayLayer.h"
#include "ui/kit/Refresh.h"
#include "ui/kit/ScrollAnchor.h"
#include "ui/kit/Ticker.h"
#include "ui/now/PickPopover.h"
#include "ui/now/Timeline.h"
#include "ui/now/TimelineRows.h"
#include "ui/parts/ChromeButtons.h"
#include "ui/parts/NowBlocks.h"
#include "ui/parts/Tints.h"
#include "ui/parts/Type.h"
#include "ui/text/MemoFocus.h"
#include "ui/text/RuledField.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QCursor>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>

namespace varno::now {

namespace {

// A still picture of a widget where it stands, in `host`; it takes no clicks.
class PictureOf : public QWidget
{
public:
    PictureOf(QWidget *of, QWidget *host) : QWidget(host), m_picture(of->grab())
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(QRect(host->mapFromGlobal(of->mapToGlobal(QPoint(0, 0))), of->size()));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.drawPixmap(rect(), m_picture);
    }

private:
    QPixmap m_picture;
};
const char *kHookOwner = "_varno_now_hooks";
constexpr int kPickFadeMs = 180;

// `p` in `from`'s coordinates, in `to`'s. The window's overlay layer is a sibling of the panes,
// never one of their ancestors, so the way goes through the common window (or the screen).
QPoint mapInto(const QWidget *from, QWidget *to, QPoint p)
{
    QWidget *win = from->window();
    if (to == win)
        return from->mapTo(win, p);
    if (to->window() == win)
        return to->mapFrom(win, from->mapTo(win, p));
    return to->mapFromGlobal(from->mapToGlobal(p));
}

// The toolbar: "지금 하는 일", the stage hint, today's date, a hairline under it.
class Toolbar : public QWidget
{
public:
    Toolbar() { setFixedHeight(int(kNow.toolbarH)); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRectF(0, height() - 0.5, width(), 0.5), parts::inkAt(0.08));
    }
};
} // namespace

NowView::NowView(Store &store, UIState &ui, QWidget *parent)
    : QWidget(parent), m_store(store), m_ui(ui), m_intents(store, ui),
      m_refresh(new kit::Refresh(this, [this] { refresh(); }))
{
    setObjectName(QStringLiteral("nowView"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, T::window());
    setPalette(pal);

    m_toolbar = new Toolbar;
    m_toolbar->setParent(this);
    auto *tl = new QHBoxLayout(m_toolbar);
    tl->setContentsMargins(20, 0, 20, 0);
    tl->setSpacing(10);
    tl->addWidget(new parts::OneLine(QStringLiteral("지금 하는 일"), parts::tracked(Font::sans(12, QFont::DemiBold), -0.06), T::ink()));
    m_hint = new parts::OneLine(stageHint(store.s()), Font::sans(12), T::dim2());
    tl->addWidget(m_hint);
    tl->addStretch(1);
    m_date = new parts::OneLine(QString(), parts::monoFont(11), T::dim2());
    tl->addWidget(m_date);

    m_scroll = new kit::ScrollArea(this);
    kit::takesNoKeys(m_scroll);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_timeline = new Timeline;
    m_scroll->setWidget(m_timeline);
    // setWidget turns on its background fill; the view behind paints the page colour.
    m_timeline->setAutoFillBackground(false);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placePicker(); });

    m_timeline->onOpenPick = [this] { openPick(); };
    // What the person opens from the timeline is their own step for the panel (see personsStep).
    m_timeline->onOpenPast = [this](const HistoryItem &h) { ownStep([&] { m_intents.openPast(h); }); };
    m_timeline->onUndo = [this](const HistoryItem &h) { undo(h); };
    m_timeline->onToggleYesterday = [this] { m_intents.toggleYesterday(); };
    m_timeline->onOpenNowDetail = [this] { ownStep([this] { openNowDetail(); }); };
    m_timeline->onOpenNowMemo = [this] {
        // The line promises the memo: once the panel is there, the memo takes the keys.
        m_focusMemo = true;
        ownStep([this] { openNowDetail(); });
        m_refresh->markDirty();
        focusMemoSoon();
    };
    m_timeline->onSetAside = [this](const QString &item) { m_intents.setAside(item); };
    m_timeline->onFinish = [this](const QString &item) { finish(item); };
    m_timeline->onResume = [this](const HistoryItem &h) { m_intents.resume(h); };
    {
        QPointer<NowView> self(this);
        m_intents.onUndoable = [self](const QUuid &id) {
            if (self)
                self->flashUndo(id);
        };
        m_intents.onFinish = [self](const QString &item) {
            if (self)
                self->finish(item);
        };
    }
    m_timeline->onTitleWidth = [this](qreal w) {
        if (w == m_titleW)
            return;
        m_titleW = w;
        m_refresh->markDirty();
    };

    m_finishAnim.setDuration(kNow.finishMs);
    m_finishAnim.setEasingCurve(kit::Motion::standard());
    m_finishAnim.setStartValue(0.0);
    m_finishAnim.setEndValue(1.0);
    connect(&m_finishAnim, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { m_timeline->setFinishProgress(m_finishing ? v.toReal() : 0); });
    m_finishWork.setSingleShot(true);
    m_finishWork.setInterval(kNow.finishDelayMs);
    connect(&m_finishWork, &QTimer::timeout, this, [this] { runFinish(); });

    connect(&m_store, &Store::changed, m_refresh, &kit::Refresh::markDirty);
    connect(&m_ui, &UIState::changed, this, [this](UIState::Field f) {
        if (f == UIState::Field::pickOpen && !m_ui.pickOpen())
            m_pickRoom = false;
        // Opened by any road: its field comes once the room is made, the keys typed on wait for it.
        if (f == UIState::Field::pickOpen && m_ui.pickOpen() && !m_pickWasOpen) {
            m_pickFocusBefore = kit::FieldKeyHold::shared().keyboardBefore(window());
            if (QApplication::activeWindow() == window())
                kit::fieldComing(window());
        }
        m_refresh->markDirty();
    });
    if (m_store.s().now)
        m_nowAt = m_store.s().now->at;
    // Clocks, dates and the today/yesterday split move on with the minute, at midnight and on wake.
    connect(&kit::Ticker::shared(), &kit::Ticker::tick, m_refresh, &kit::Refresh::markDirty);
    refresh();
}

NowView::~NowView()
{
    // Leaving the screen completes a finish that was asked for.
    m_finishWork.stop();
    runFinish();
    releaseHooks();
    delete m_pick;
}

void NowView::releaseHooks()
{
    // A newer now pane may already hold them (the old one is deleted a turn after the new one shows).
    if (m_ui.property(kHookOwner).value<QObject *>() != this)
        return;
    m_ui.setProperty(kHookOwner, QVariant());
    m_ui.finishHook = nullptr;
    m_ui.settleHook = nullptr;
}

std::optional<QUuid> NowView::undoID() const
{
    // The offer holds only while no other snapshot was taken since.
    if (m_undoID && m_store.undoToken() == m_undoToken)
        return m_undoID;
    return std::nullopt;
}

void NowView::refreshNow()
{
    m_refresh->flush();
    refresh();
}

void NowView::refresh()
{
    const AppState &s = m_store.s();
    // Another item started: its start time moved to a new present value.
    const std::optional<QDateTime> at = s.now ? std::optional<QDateTime>(s.now->at) : std::nullopt;
    const bool started = at && at != m_nowAt;
    if (started)
        m_undoID.reset();
    m_nowAt = at;

    m_toolbar->setVisible(!m_ui.sidebarCollapsed());
    m_hint->setText(stageHint(s));
    m_date->setText(Dates::string(Clock::now(), QStringLiteral("M월 d일 EEE"), true));

    TimelineState st;
    st.finishing = m_finishing;
    st.finishT = m_finishing ? m_finishAnim.currentValue().toReal() : 0;
    if (m_finishing && (kit::Motion::reduceMotion() || m_finishAnim.state() != QAbstractAnimation::Running))
        st.finishT = 1;
    st.pickRoom = m_pickRoom;
    st.pickOpen = m_ui.pickOpen();
    st.yesterdayOpen = m_ui.yesterdayOpen();
    st.undoID = undoID();
    st.titleSize = titleSize(m_titleW);
    st.panelPad = panelOpen(m_store, m_ui) ? panelWidth(width()) : 0;
    m_timeline->sync(timelineValue(m_store, st, Clock::now()));
    layoutChildren();
    syncPanel();
    syncPicker();
    // An item started while the pane shows (from the picker, the tray, capture or an assistant):
    // its row comes into sight, however long the day above it.
    if (started && isVisible())
        revealNowRowSoon();
}

void NowView::layoutChildren()
{
    const int top = m_ui.sidebarCollapsed() ? 0 : int(kNow.toolbarH);
    m_toolbar->setGeometry(0, 0, width(), int(kNow.toolbarH));
    m_scroll->setGeometry(0, top, width(), height() - top);
    if (m_doc) {
        const int w = int(panelWidth(width()));
        m_doc->setGeometry(width() - w, top, w, height() - top);
    }
}

void NowView::resizeEvent(QResizeEvent *)
{
    // The now row's actions in sight stay in sight when the window shrinks under them.
    const bool actionsShown = nowActionsInView();
    m_refresh->markDirty();
    layoutChildren();
    placePicker();
    if (actionsShown && isVisible())
        revealNowRowSoon();
}

bool NowView::nowActionsInView() const
{
    NowRow *row = m_timeline->nowRow();
    QWidget *actions = row ? row->actionsView() : nullptr;
    if (!actions || !actions->isVisible())
        return false;
    const QRect r(actions->mapTo(m_scroll->viewport(), QPoint(0, 0)), actions->size());
    return m_scroll->viewport()->rect().contains(r);
}

void NowView::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    QPointer<NowView> self(this);
    m_ui.finishHook = [self] {
        if (self)
            self->finish();
    };
    m_ui.settleHook = [self] {
        if (self)
            self->runFinish();
    };
    m_ui.setProperty(kHookOwner, QVariant::fromValue<QObject *>(this));
    revealNowRowSoon();
}

void NowView::revealNowRowSoon()
{
    // The pane opens with the now row and its actions in sight, however long the day above it.
    revealSoon([](Timeline *t) -> QWidget * { return t->nowRow(); });
}

void NowView::revealSoon(std::function<QWidget *(Timeline *)> which)
{
    QPointer<NowView> self(this);
    QTimer::singleShot(0, this, [self, which = std::move(which)] {
        if (!self || !self->isVisible())
            return;
        self->m_refresh->flush();
        self->refresh();
        for (int i = 0; i < 4; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (QWidget *row = which(self->m_timeline)) {
            const QRect r(row->mapTo(self->m_timeline, QPoint(0, 0)), row->size());
            QScrollBar *sb = self->m_scroll->verticalScrollBar();
            const int viewH = self->m_scroll->viewport()->height();
            const int v = sb->value();
            if (r.top() < v || r.bottom() > v + viewH) {
                // The row's top near the top, or its bottom at the bottom when that shows more:
                // clear of the floating "+" where there is room for it.
                const int foot = r.height() + parts::CaptureFab::clearance <= viewH ? parts::CaptureFab::clearance : 24;
                const int want = r.height() + foot <= viewH ? r.bottom() + foot - viewH : r.top() - 12;
                sb->setValue(qBound(sb->minimum(), r.top() < v ? r.top() - 12 : want, sb->maximum()));
            }
        }
    });
}

void NowView::hideEvent(QHideEvent *e)
{
    QWidget::hideEvent(e);
    if (e->spontaneous())
        return; // a minimised window keeps its pane
    m_finishWork.stop();
    runFinish();
    m_finishing = false;
    releaseHooks();
}

// ---- finishing

void NowView::finish(const std::optional<QString> &drawn)
{
    if (m_finishing || !m_store.s().now || (drawn && !nowIs(m_store, *drawn)))
        return;
    // The item under way as the finish begins is the one it finishes, whatever starts meanwhile.
    const QString item = drawn.value_or(nowKey(*m_store.s().now));
    const bool detail = m_ui.nowDetail();
    m_ui.setNowDetail(false);
    m_finishing = true;
    m_finishAnim.stop();
    if (kit::Motion::reduceMotion())
        m_timeline->setFinishProgress(1);
    else
        m_finishAnim.start();
    m_finishWork.stop();
    QPointer<NowView> self(this);
    m_finishAction = [self, detail, item] {
        if (self)
            self->storeFinish(detail, item);
    };
    m_finishWork.start();
    m_refresh->markDirty();
}

void NowView::runFinish()
{
    if (!m_finishAction)
        return;
    auto action = std::move(m_finishAction);
    m_finishAction = nullptr;
    action();
}

void NowView::storeFinish(bool detail, const QString &item)
{
    m_finishing = false;
    m_finishAnim.stop();
    m_timeline->setFinishProgress(0);
    // The item may have gone meanwhile (finished from the check-in card or by an assistant):
    // then nothing is finished here and no undo is offered for an entry this did not write.
    if (!nowIs(m_store, item)) {
        m_refresh->markDirty();
        return;
    }
    m_intents.finishNow(detail, item);
    m_refresh->markDirty();
    // What comes next takes the now row's place: the prompt and its link stay in sight, also
    // at the foot of a long day.
    revealSoon([](Timeline *t) { return t->pickSlot(); });
}

void NowView::flashUndo(const QUuid &id)
{
    m_undoToken = m_store.undoToken();
    m_undoID = id;
    QPointer<NowView> self(this);
    QTimer::singleShot(kNow.undoOfferMs, this, [self, id] {
        if (self && self->m_undoID == id) {
            self->m_undoID.reset();
            self->m_refresh->markDirty();
        }
    });
    m_refresh->markDirty();
}

void NowView::undo(const HistoryItem &item)
{
    m_undoID.reset();
    m_intents.undo(item);
    m_refresh->markDirty();
}

void NowView::ownStep(const std::function<void()> &step)
{
    if (!m_doc) {
        step();
        return;
    }
    if (!m_doc->personsStep(step))
        return;
    // Pressed while typing in the panel: the item it opens takes the keys, in its memo, once
    // the panel has turned to it.
    QPointer<NowView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->m_doc && self->m_doc->isVisible() && self->m_doc->memoArea())
            text::MemoFocus::shared().requestFocusEnd(doc::kDocMemoID);
    });
}

void NowView::openNowDetail()
{
    m_intents.openNowDetail();
}

void NowView::focusMemoSoon()
{
    QPointer<NowView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->m_focusMemo)
            return;
        if (self->m_docShown && self->m_docShown->kind != DocChoice::Kind::now) {
            self->m_focusMemo = false;
            return;
        }
        if (!self->m_doc || !self->m_doc->isVisible() || !self->m_doc->memoArea())
            return; // the panel is still coming: syncPanel asks again
        self->m_focusMemo = false;
        text::MemoFocus::shared().requestFocusEnd(doc::kDocMemoID);
    });
}

// ---- the document panel

doc::DocActions NowView::docActions()
{
    return m_intents.docActions();
}

void NowView::syncPanel()
{
    const std::optional<DocChoice> choice = docChoice(m_store, m_ui);
    if (choice == m_docShown && (choice.has_value() == bool(m_doc)))
        return;
    // The shown item went from outside (the check-in's "끝났어요", an entry deleted or taken back,
    // a card finished elsewhere) while the person is at its panel's editor: the panel stays with
    // it until they leave the editor or ask, then asks again. What the person closed goes.
    if (m_doc && m_docShown && choice != m_docShown) {
        using K = DocChoice::Kind;
        const DocChoice &was = *m_docShown;
        const bool stillAsked = (was.kind == K::past && m_ui.pastDoc() && m_ui.pastDoc()->id == was.id)
            || (was.kind == K::card && m_ui.cardDoc() && m_ui.cardDoc()->id == was.id)
            || (was.kind == K::now && (m_ui.nowDetail() || !choice));
        if (stillAsked && m_doc->holdForHost())
            return;
    }
    m_docShown = choice;
    if (!choice) {
        if (m_doc) {
            QPointer<doc::DocPanel> old = m_doc;
            m_doc = nullptr;
            kit::Motion::fadeOut(old, kit::Motion::closeMs, QPoint(0, 10), [old] {
                if (old)
                    old->deleteLater();
            });
        }
        return;
    }
    const bool fresh = !m_doc;
    if (fresh) {
        m_doc = new doc::DocPanel(m_store, docActions(), this);
        m_doc->hide();
        m_doc->onFollow = [this] {
            const QPointer<doc::DocPanel> mine = m_doc;
            syncPanel();
            return m_doc != mine;
        };
    }
    using K = DocChoice::Kind;
    switch (choice->kind) {
    case K::card: m_doc->setSubject(doc::DocSubject::card(choice->id)); break;
    case K::now: m_doc->setSubject(doc::DocSubject::now()); break;
    case K::past: m_doc->setSubject(doc::DocSubject::past(choice->id)); break;
    }
    layoutChildren();
    m_doc->raise();
    // A pane still being built has no size yet: a slide would pin the panel where it stood
    // before the first layout.
    if (fresh && isVisible())
        kit::Motion::fadeIn(m_doc, kit::Motion::navMs, QPoint(0, 10));
    else if (fresh)
        m_doc->show();
    if (m_focusMemo)
        focusMemoSoon();
}

// ---- the picker

void NowView::openPick()
{
    if (m_ui.pickOpen()) {
        m_ui.setPickOpen(false);
        m_pickRoom = false;
        m_refresh->markDirty();
        return;
    }
    m_pickRoom = true;
    m_refresh->flush();
    refresh();
    // The scroll step, if one is needed, comes in syncPicker: every way of opening takes it.
    m_ui.setPickOpen(true);
}

bool NowView::scrollForPicker()
{
    // The link out of sight (above or below) or too near the bottom: the slot goes to the top
    // first and the picker opens below its link once the scroll has settled.
    QWidget *anchor = m_timeline->pickAnchor();
    QWidget *slot = m_timeline->pickSlot();
    if (!anchor || !slot || m_pickScrolling)
        return m_pickScrolling;
    for (int i = 0; i < 4; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QRect r(anchor->mapTo(this, QPoint(0, 0)), anchor->size());
    const QRect view(m_scroll->mapTo(this, QPoint(0, 0)), m_scroll->viewport()->size());
    const bool inSight = r.top() >= view.top() && r.bottom() <= view.bottom();
    // Clicked where it stands: the link stays under the pointer, so a second click there closes
    // the picker again, never a row the scroll would bring under it; the picker opens above it
    // where there is no room below.
    if (inSight && anchor->rect().contains(anchor->mapFromGlobal(QCursor::pos())))
        return false;
    QScrollBar *sb = m_scroll->verticalScrollBar();
    const int target = slot->mapTo(m_timeline, QPoint(0, 0)).y();
    if ((inSight && height() - r.bottom() >= kNow.pickRoomNeed) || sb->value() == qMin(target, sb->maximum()))
        return false;
    m_pickScrolling = true;
    auto *anim = new QPropertyAnimation(sb, "value", this);
    anim->setDuration(kit::Motion::reduceMotion() ? 0 : kit::Motion::navMs);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    anim->setEndValue(target); // the bottom room is there by the time the scroll runs
    anim->start(QAbstractAnimation::DeleteWhenStopped);
    QPointer<NowView> self(this);
    QTimer::singleShot(kNow.pickOpenDelayMs, this, [self] {
        if (!self)
            return;
        self->m_pickScrolling = false;
        self->syncPicker();
    });
    return true;
}

void NowView::giveBackKeyboard()
{
    // Hidden with the keyboard, its field would keep it (the toolkit finds no control to pass it
    // on to): every key typed after would be lost, and capture's command refused as if a field
    // had it. It goes back where it was when the picker was asked for.
    QWidget *focus = QApplication::focusWidget();
    if (!m_pick || !focus || !m_pick->isAncestorOf(focus))
        return;
    QWidget *back = m_pickFocusBefore;
    if (back && back->window() == window() && back->isVisible() && !m_pick->isAncestorOf(back))
        back->setFocus(Qt::OtherFocusReason);
    else
        window()->setFocus(Qt::OtherFocusReason);
}

void NowView::closePick()
{
    m_ui.setPickOpen(false);
    m_pickRoom = false;
}

void NowView::startFromPick(const std::optional<Card> &card, const QString &folder, const QString &title)
{
    m_intents.startFromPick(card, folder, title);
}

void NowView::syncPicker()
{
    const bool open = m_ui.pickOpen() && m_timeline->pickAnchor();
    if (!open) {
        if (m_pick && m_pickWasOpen) {
            // Leaves as it came: a fade with a short slide toward the anchor. A picture of it
            // fades, not the picker: the picker is gone at once, so a link clicked during the
            // fade reaches the link (not the picker's shadow) and the closing picker's
            // outside-click rule cannot close the one that click opens.
            const QPoint slide(0, m_place && m_place->above ? 6 : -6);
            fadeAwayPicture(m_pick, slide);
            giveBackKeyboard();
            m_pick->hide();
        }
        m_place.reset();
        m_pickWasOpen = false;
        return;
    }
    if (!m_pickWasOpen) {
        // Opened by any road (a link, the Pick command, the check-in card): the timeline makes
        // room below and the slot comes up first.
        if (!m_pickRoom) {
            m_pickRoom = true;
            refresh(); // comes back here with the room
            return;
        }
        if (scrollForPicker())
            return;
    }
    if (!m_pick) {
        m_pick = new PickPopover;
        m_pick->onStart = [this](const std::optional<Card> &c, const QString &f, const QString &t) { startFromPick(c, f, t); };
        m_pick->onClose = [this] { closePick(); };
    }
    m_pick->setRowHint(m_store.s().now ? QStringLiteral("보기 →") : QStringLiteral("시작 →"));
    m_pick->setCards(m_store.s());
    if (!m_pickWasOpen) {
        m_pickWasOpen = true;
        // One level above its link; placed by placePicker, which knows the room above and below.
        kit::OverlayLayer::Popover how;
        how.ownPlace = true;
        // Escape closes it as the top layer; with the keyboard in its field, the field's own
        // Escape does the same (it ends a composition first).
        how.ignoreAnchor = false;
        how.onClose = [this] { closePick(); };
        kit::OverlayLayer::openPopover(m_pick, m_timeline->pickAnchor(), how);
        m_pick->reset();
        placePicker();
        const QPoint slide(0, m_place && m_place->above ? 6 : -6);
        kit::Motion::fadeIn(m_pick, kPickFadeMs, slide);
        m_pick->field()->requestFocus();
        return;
    }
    m_pick->refresh();
    placePicker();
}

void NowView::fadeAwayPicture(QWidget *w, QPoint slide)
{
    if (!w->isVisible() || w->size().isEmpty())
        return;
    auto *picture = new PictureOf(w, this);
    picture->raise();
    picture->show();
    QPointer<QWidget> gone(picture);
    kit::Motion::fadeOut(picture, kit::Motion::closeMs, slide, [gone] {
        if (gone)
            gone->deleteLater();
    });
}

void NowView::placePicker()
{
    if (!m_pick || !m_pickWasOpen)
        return;
    QWidget *anchor = m_timeline->pickAnchor();
    if (!anchor) {
        closePick();
        return;
    }
    const QRectF r(anchor->mapTo(this, QPoint(0, 0)), anchor->size());
    // The link scrolled out of sight: the picker closes.
    if (r.bottom() < 0 || r.top() > height()) {
        closePick();
        return;
    }
    const qreal panelW = panelOpen(m_store, m_ui) ? panelWidth(width()) : 0;
    const PopPlace p = popPlacement(r, size(), m_pick->naturalHeight(), panelW);
    m_place = p;
    m_pick->setListMax(p.listMax);
    const QSize card = m_pick->cardSize();
    QRect g = m_pick->geometryForCard(QRect(int(p.x), int(p.y), PickPopover::kWidth, card.height()));
    if (QWidget *host = m_pick->parentWidget(); host && host != this)
        g.moveTopLeft(mapInto(this, host, g.topLeft()));
    m_pick->setGeometry(g);
}

QWidget *makeNowPane(parts::ScreenEnv &env, QWidget *parent)
{
    return new NowView(*env.store, *env.ui, parent);
}

} // namespace varno::now
