// The check-in card, the resume prompt and the update card.
#include "app/AppDelegate.h"
#include "store/NowActs.h"
#include "app/PhotoPickerDialog.h"

#include "model/Clock.h"
#include "platform/IdleTime.h"
#include "platform/RunningCopies.h"
#include "platform/SystemEvents.h"
#include "store/Scheduler.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QUrl>

#include "ui/text/Caret.h"
#include "ui/text/FormatItems.h"
#include "ui/text/MemoFocus.h"
#include "ui/text/MemoTextView.h"

namespace varno {

// ---- check-in card

QString checkInSinceLabel(int minutes)
{
    // Zero and negative minutes both land here, so a start time slightly ahead of the clock still
    // reads as just started.
    if (minutes < 1)
        return QStringLiteral("방금 시작");
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral("분째");
    // Whole hours, remainder dropped: 119 minutes gives 1, and there is no larger unit, so 1500
    // minutes gives 25.
    return QString::number(minutes / 60) + QStringLiteral("시간째");
}

// Fills in the ask face from its arguments and shows it. The callbacks are wired again on each
// call, and the texts, flags and stage are set before show(), so the card comes up complete.
void AppDelegate::showElapsed(const NowItem &item, int minutes)
{
    wireNotify();
    m_notify->setTitle(item.title);
    m_notify->setItem(nowKey(item));
    m_notify->setSince(checkInSinceLabel(minutes));
    m_notify->setPressedKeep(false);
    // The offer appears once two keeps have piled up. The flag set below holds it back on later
    // showings: a streak of 2 shows it, the next call with a streak of 3 does not, unless the flag
    // has been reset.
    const bool backoff = m_reminder->keepStreak >= 2 && !m_reminder->backoffOffered;
    m_notify->setShowBackoff(backoff);
    if (backoff)
        m_reminder->backoffOffered = true;
    // Drop an older undo; dropping moves the token on, so a stale undo link
    // elsewhere stops offering what can no longer be undone.
    m_store->dropUndoSnapshot();
    m_notify->go(CheckInPort::Stage::ask);
    m_notify->show();
}

// Reads title, key and elapsed time afresh from the store, for a card already in use. Title and
// key must change together, since the key decides which item the answers apply to. With nothing
// under way the card keeps its old texts.
void AppDelegate::refreshAsk()
{
    const std::optional<NowItem> &now = m_store->s().now;
    if (!now)
        return;
    m_notify->setTitle(now->title);
    m_notify->setItem(nowKey(*now));
    // Division truncates: 119 seconds counts as 1 minute.
    const qint64 minutes = now->at.secsTo(Clock::now()) / 60;
    m_notify->setSince(checkInSinceLabel(int(minutes)));
}

// Keeps a visible ask face in step with the current item and hides it when there is none. Other
// stages are left alone, so a card announcing a finish is not closed for lack of a current item.
void AppDelegate::checkInFollowsNow()
{
    if (!m_notify || !m_notify->visible() || m_notify->stage() != CheckInPort::Stage::ask)
        return;
    if (!m_store->s().now) {
        m_notify->hide();
        return;
    }
    refreshAsk();
}

// Replaces the card's pick list. onChoose looks its index up in this same list, so load it before
// moving to a stage that offers picks.
void AppDelegate::loadPicks(int limit)
{
    QList<CheckInPort::Pick> picks;
    for (const Store::Candidate &c : m_store->recentCandidates(limit))
        picks.append({c.card.id, c.card.text, c.folder});
    m_notify->setPicks(picks);
}

void AppDelegate::wireNotify()
{
    using Stage = CheckInPort::Stage;
    // The callbacks and timers may fire after the delegate is gone; the QPointer then turns them
    // into no-ops.
    QPointer<AppDelegate> self(this);
    auto guard = [self](std::function<void(AppDelegate &)> f) {
        return [self, f = std::move(f)] {
            if (self)
                f(*self);
        };
    };
    CheckInPort::Callbacks cb;
    // The ask face's answers act while the item it asked about is the one under way.
    auto about = [self](std::function<void(AppDelegate &)> f) {
        return [self, f = std::move(f)](const QString &item) {
            if (self && nowIs(*self->m_store, item))
                f(*self);
        };
    };
    cb.onKeep = about([](AppDelegate &d) {
        // The card lingers 0.4 seconds after a keep; without this check a second press in that
        // time would raise the streak twice.
        if (d.m_notify->pressedKeep())
            return;
        d.m_reminder->restartClock();
        d.m_reminder->keepStreak += 1;
        d.m_notify->setPressedKeep(true);
        d.after(0.4, [](AppDelegate &d2) { d2.m_notify->dismissUpward(); });
    });
    cb.onStopToday = guard([](AppDelegate &d) {
        d.m_reminder->muteCurrentToday();
        d.m_notify->setShowBackoff(false);
        d.m_notify->dismissUpward();
    });
    cb.onSwitch = about([](AppDelegate &d) {
        d.m_notify->setPressedSwitch(true);
        d.after(0.18, [](AppDelegate &d2) {
            d2.m_notify->setPressedSwitch(false);
            d2.loadPicks(5);
            d2.m_notify->go(Stage::picking);
        });
    });
    cb.onCancel = guard([](AppDelegate &d) {
        // Cancelling the picker goes one step back, with the texts refreshed because time has
        // passed or the item has changed; from any other stage it closes the card.
        if (d.m_notify->stage() == Stage::picking) {
            d.refreshAsk();
            d.m_notify->go(Stage::ask);
        } else {
            d.m_notify->hide();
        }
    });
    cb.onFinish = about([](AppDelegate &d) {
        d.m_store->finishNowWithUndo();
        // Read after the finish, so that the ordinal can take in the item just finished.
        d.m_notify->setDoneOrdinal(int(d.m_store->doneToday()));
        d.m_notify->go(Stage::done);
        d.after(1.6, [](AppDelegate &d2) {
            // An undo within the 1.6 seconds has already returned the card to the ask face; it
            // must not be pushed on to the next picks.
            if (d2.m_notify->stage() != Stage::done)
                return;
            d2.loadPicks(3);
            d2.m_notify->go(Stage::next);
        });
    });
    cb.onChoose = [self](int i) {
        if (!self)
            return;
        AppDelegate &d = *self;
        const QList<CheckInPort::Pick> picks = d.m_notify->picks();
        if (i < 0 || i >= picks.size())
            return;
        // Must be read before the stage moves to started. Picking means one item replaces another
        // and needs its own undo step; any other stage joins the existing one.
        const bool ownSnapshot = d.m_notify->stage() == Stage::picking;
        const QUuid id = picks.at(i).id;
        const std::optional<QString> place = d.m_store->locate(id);
        // A copy, so its text can still be read for the title after startNow has changed the
        // store.
        const std::optional<Card> card = d.m_store->card(id);
        // A card that went away meanwhile starts nothing and must not replace the undo at hand.
        if (!place || !card)
            return;
        if (ownSnapshot)
            d.takeUndo();
        // Captures locals by reference, so it must run before this handler returns and must not be
        // stored.
        const auto start = [&] {
            d.m_store->startNow(card->text, *place, card->note, card->id, false, std::nullopt, std::nullopt);
        };
        // Chosen right after a finish: the finish's undo also takes back this pick.
        if (ownSnapshot)
            start();
        else
            d.m_store->joinUndo(start);
        d.m_notify->setTitle(card->text);
        d.m_notify->go(Stage::started);
        d.after(2.6, [](AppDelegate &d2) {
            if (d2.m_notify->stage() == Stage::started)
                d2.m_notify->hide();
        });
    };
    // The store is rolled back first, so refreshAsk finds the restored item to ask about.
    cb.onUndo = guard([](AppDelegate &d) {
        d.m_store->undoLast();
        d.refreshAsk();
        d.m_notify->go(Stage::ask);
    });
    cb.onRest = guard([](AppDelegate &d) {
        d.m_store->setResting(true);
        d.m_notify->go(Stage::resting);
    });
    cb.onPickAgain = guard([](AppDelegate &d) {
        d.loadPicks(3);
        d.m_notify->go(Stage::next);
    });
    cb.onOpenAll = guard([](AppDelegate &d) {
        d.m_notify->hide();
        d.m_ui->go(Pane::now);
        d.m_ui->setNowDetail(false);
        d.m_ui->setPickOpen(true);
        d.showWindow();
    });
    m_notify->setCallbacks(cb);
}

// ---- resume prompt

void AppDelegate::observe(platform::SystemEvents *events)
{
    if (!events)
        return;
    QPointer<platform::SystemEvents> watched(events);
    // Answers "not locked" once the watched object is destroyed.
    m_sessionLocked = [watched] { return watched && watched->locked(); };
    // Queued, so the evaluation runs after the signal's handlers have returned. One wake may raise
    // several of these signals; the 60-second check in maybeResume keeps them from showing the
    // prompt twice.
    auto later = [this] {
        QPointer<AppDelegate> self(this);
        QMetaObject::invokeMethod(
            this, [self] { if (self) self->maybeResume(std::nullopt); }, Qt::QueuedConnection);
    };
    connect(events, &platform::SystemEvents::woke, this, later);
    connect(events, &platform::SystemEvents::unlocked, this, later);
    connect(events, &platform::SystemEvents::sessionActivated, this, later);
}

// Shows the prompt when an item is under way and the absence was long enough. A given since
// replaces both the remembered absence and the store's last active time.
void AppDelegate::maybeResume(const std::optional<QDateTime> &since)
{
    const QDateTime now = Clock::now();
    // A stamp made just before this wake or unlock was handled must not hide
    // the absence it ended.
    std::optional<QDateTime> ended = m_absence.takeRecent(now); // consumed by every evaluation
    if (since)
        ended.reset();
    const AppState &s = m_store->s();
    if (!s.onboarded || !s.now)
        return;
    QDateTime last = since ? *since : m_store->lastActiveAt();
    // The earlier time wins: with activity stamped at 12:00 on waking and an absence remembered
    // from 09:00, the absence counts from 09:00.
    if (ended && (!last.isValid() || *ended < last))
        last = *ended;
    if (!last.isValid() || last.msecsTo(now) < qint64(AbsenceMemo::kLongAbsence * 1000))
        return;
    if (m_resumeShownAt.isValid() && m_resumeShownAt.msecsTo(now) <= 60000)
        return;
    if (m_notify->visible() || m_updateCard->visible())
        return;
    // Also identifies this showing: scheduleResumeFade compares it to tell whether its timer
    // belongs to an older prompt.
    m_resumeShownAt = now;
    m_resumeHover = false;

    const NowItem item = *s.now;
    QPointer<AppDelegate> self(this);
    ResumePrompt prompt;
    prompt.folder = item.folderLabel();
    prompt.title = item.title;
    prompt.context = item.context;
    prompt.lastActive = last;
    prompt.resume = [self] {
        if (!self)
            return;
        self->m_resume->hide(true);
        self->m_ui->go(Pane::now);
        self->m_ui->setNowDetail(false);
        self->showWindow();
    };
    prompt.switchTask = [self] {
        if (!self)
            return;
        self->m_resume->hide(true);
        // The check-in card may not have been shown yet, so its callbacks are wired here before it
        // opens straight on the picker.
        self->wireNotify();
        self->refreshAsk();
        self->loadPicks(5);
        self->m_notify->show();
        self->m_notify->go(CheckInPort::Stage::picking);
    };
    prompt.close = [self] {
        if (self)
            self->m_resume->hide(true);
    };
    prompt.hover = [self](bool inside) {
        if (self)
            self->m_resumeHover = inside;
    };
    m_resume->show(prompt);
    scheduleResumeFade(m_resumeShownAt, 20);
}

// Hides the prompt unless the pointer is over it, in which case it looks again every 5 seconds.
// Shown at 0 with the pointer inside at 20 and gone at 23, it hides at 25. A newer prompt or a
// hidden one ends the chain.
void AppDelegate::scheduleResumeFade(const QDateTime &shownAt, double seconds)
{
    after(seconds, [shownAt](AppDelegate &d) {
        if (d.m_resumeShownAt != shownAt || !d.m_resume->visible())
            return;
        if (!d.m_resumeHover)
            d.m_resume->hide(true);
        else
            d.scheduleResumeFade(shownAt, 5);
    });
}

// ---- update card

void AppDelegate::wireUpdate()
{
    // The fallback card keeps m_updateCard usable without a factory; the handlers below call it
    // unchecked.
    m_updateCard = m_deps.makeUpdateCard ? m_deps.makeUpdateCard(*m_update) : std::make_unique<HeadlessUpdateCard>();
    QPointer<AppDelegate> self(this);
    m_update->onFound = [self] {
        if (self)
            self->showUpdateCard(true);
    };
    m_update->onProgress = [self] {
        if (self)
            self->m_updateCard->show();
    };
    // Started after both handlers are set, so that an early result finds them in place.
    afterFirstPaint([self] {
        if (self)
            self->m_update->start();
    });
}

// Gives way to a visible check-in card or resume prompt and tries once more after 300 seconds. The
// second try passes false, so if something is still up then, this call chain ends without showing
// the card.
void AppDelegate::showUpdateCard(bool retry)
{
    const bool otherUp = (m_notify && m_notify->visible()) || (m_resume && m_resume->visible());
    if (!otherUp) {
        m_updateCard->show();
        return;
    }
    if (retry)
        after(300, [](AppDelegate &d) { d.showUpdateCard(false); });
}

} // namespace varno
