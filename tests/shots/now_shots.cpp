// The now pane, the check-in card in every stage, the resume prompt and the document panel.
#include "shots/ShotRegistry.h"
#include "store/Store.h"
#include "ui/kit/Motion.h"
#include "ui/now/CheckInPanel.h"
#include "ui/now/NowView.h"
#include "ui/now/PickPopover.h"
#include "ui/now/ResumePanel.h"
#include "ui/now/Timeline.h"
#include "ui/now/TimelineRows.h"
#include "ui/doc/DocPanel.h"
#include "ui/parts/NotifyFloating.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace varno;
using namespace varno::now;

namespace {

// Puts the now pane, document panel, check-in card and resume prompt through their states and
// saves a picture of each. The pane and document blocks build a World, a temporary store with
// sample data plus a UIState, and a NowView reading from both. They change one of the two, call
// refreshNow so the view catches up, and then save. The check-in card and the resume prompt have
// no store and get everything through setters or a filled-in struct. Waits let animations and
// events run, so moving a save ahead of its wait can catch a surface halfway.
Card card(const QString &text, const QString &note = QString())
{
    Card c;
    c.id = QUuid::createUuid();
    c.text = text;
    c.note = note;
    c.createdAt = QDateTime::currentDateTime().addDays(-2);
    return c;
}

// Works back from the end time: an entry ending at 17:40 with 45 minutes starts at 16:55. Folder
// and context are the same for all entries, with one ticked and one open line in the context.
HistoryItem entry(const QString &title, HistoryState st, const QDateTime &end, int minutes)
{
    HistoryItem h;
    h.id = QUuid::createUuid();
    h.title = title;
    h.state = st;
    h.endedAt = end;
    h.at = end.addSecs(-60 * minutes);
    h.folder = QStringLiteral("일");
    h.context = QStringLiteral("- [x] 초안\n- [ ] 검토");
    return h;
}

// The view in each block is declared after its World, so it is destroyed first and never outlives
// the store and UI state it refers to.
struct World {
    QTemporaryDir dir;
    std::unique_ptr<Store> store;
    UIState ui;
    World(bool withHistory, bool withNow)
    {
        StoreOptions o;
        o.folder = dir.path();
        store = std::make_unique<Store>(o);
        AppState s = store->s();
        s.onboarded = true;
        s.inbox = {card(QStringLiteral("분기 보고서 초안 정리")), card(QStringLiteral("디자인 리뷰 메일 답장")),
                   card(QStringLiteral("Weekly sync agenda"))};
        // The order list and the folders map are filled separately and must use the same names.
        s.folderOrder = {QStringLiteral("집"), QStringLiteral("프로젝트")};
        s.folders[QStringLiteral("집")] = {card(QStringLiteral("우유 사기"))};
        s.folders[QStringLiteral("프로젝트")] = {card(QStringLiteral("출시 체크리스트 확인")), card(QStringLiteral("API 문서 검토"))};
        const QDateTime now = QDateTime::currentDateTime();
        // Yesterday's entries hang on a fixed 17:40, while the last two are counted back from the
        // current time.
        const QDateTime y = QDateTime(now.date().addDays(-1), QTime(17, 40));
        if (withHistory) {
            // Oldest first: yesterday's done entry ends at 15:40 (17:40 less 7200 s) and the
            // paused one at 17:40, followed by the two ending two hours and one hour ago. A block
            // below relies on this order when it removes from the end.
            s.history = {entry(QStringLiteral("어제 회의록 정리"), HistoryState::done, y.addSecs(-7200), 50),
                         entry(QStringLiteral("디자인 시안 피드백"), HistoryState::paused, y, 45),
                         entry(QStringLiteral("아침 메일 확인"), HistoryState::done, now.addSecs(-7200), 20),
                         entry(QStringLiteral("팀 일정 조율"), HistoryState::paused, now.addSecs(-3600), 30)};
        }
        // Must come before startNow, which changes the store; writing this copy afterwards would
        // undo the start.
        store->setS(s);
        if (withNow)
            store->startNow(QStringLiteral("출시 전 마지막 점검과 릴리스 노트 작성"), QStringLiteral("프로젝트"),
                            QStringLiteral("- [x] 변경 목록 모으기\n- [ ] 릴리스 노트 초안\n스크린샷 새로 찍기"));
    }
};

// Keeps the event loop running for the given time, so timers and animations move on, which a plain
// sleep would not allow.
void wait(int ms)
{
    QTest::qWait(ms);
}

} // namespace

VARNO_SHOTS(now)
{
    // The pane.
    {
        World w(false, false);
        NowView v(*w.store, w.ui);
        ctx.show(&v, 1000, 720);
        v.refreshNow();
        ctx.save(&v, QStringLiteral("now-empty-day"));
    }
    {
        World w(true, false);
        // Nothing finished today: yesterday's set-aside entry is offered on an empty day.
        AppState s = w.store->s();
        // Twice from the end takes off the two recent entries and leaves yesterday's done and
        // paused ones.
        s.history.removeLast();
        s.history.removeLast();
        w.store->setS(s);
        NowView v(*w.store, w.ui);
        ctx.show(&v, 1000, 720);
        v.refreshNow();
        ctx.save(&v, QStringLiteral("now-empty-day-resume"));
    }
    {
        World w(true, true);
        NowView v(*w.store, w.ui);
        ctx.show(&v, 1000, 720);
        v.refreshNow();
        ctx.save(&v, QStringLiteral("now-item-with-memo"));
        // The flag is set on the UI state and not on the view, which picks it up at the refresh.
        // It is put back after the picture, so the following ones show the section closed again.
        w.ui.setYesterdayOpen(true);
        v.refreshNow();
        ctx.save(&v, QStringLiteral("now-yesterday-open"));
        w.ui.setYesterdayOpen(false);
        v.refreshNow();
        // The finish morph 0.2 s in: the curve's value at 0.2 / 0.42.
        const qreal t = kit::Motion::standard().valueForProgress(0.2 / 0.42);
        // Sets the progress by hand, so the morph stands still for the picture and nothing is
        // finished yet. 0.2 / 0.42 is about 0.476 of the way in time, which the curve turns into
        // the value used.
        v.timeline()->setFinishProgress(t);
        ctx.save(&v, QStringLiteral("now-finish-morph-0.2s"));
        // Back to the start before the real finish below runs its own course.
        v.timeline()->setFinishProgress(0);
        v.finish();
        // Longer than the 0.42 s morph, so the picture shows the settled result.
        wait(800);
        v.refreshNow();
        ctx.save(&v, QStringLiteral("now-finished-with-undo"));
        // The picker, with a search, then with a text that matches nothing.
        v.openPick();
        wait(400);
        v.refreshNow();
        ctx.save(&v, QStringLiteral("now-picker"));
        // Found in the inbox card 분기 보고서 초안 정리; the next query occurs in none of the World's
        // titles.
        v.picker()->setQuery(QStringLiteral("보고"));
        v.refreshNow();
        ctx.save(&v, QStringLiteral("now-picker-search"));
        v.picker()->setQuery(QStringLiteral("새로운 할 일"));
        v.refreshNow();
        ctx.save(&v, QStringLiteral("now-picker-nothing"));
        // Three repeats make the unmatched text too long for an ordinary line.
        v.picker()->setQuery(QStringLiteral("어디에도 없는 아주 긴 검색어 ").repeated(3));
        v.refreshNow();
        ctx.save(&v, QStringLiteral("now-picker-nothing-long"));
    }
    // The document panel beside the column.
    {
        World w(true, true);
        NowView v(*w.store, w.ui);
        ctx.show(&v, 1100, 720);
        // An inbox card belongs to no entry in the folders map, so it is referred to by its id and
        // the inbox's label.
        w.ui.setCardDoc(CardRef{w.store->s().inbox.first().id, QStringLiteral("모아둔 일")});
        v.refreshNow();
        wait(300);
        ctx.save(&v, QStringLiteral("doc-card"));
        // The card document is closed before the current item's detail is opened, so that only one
        // of them is asked for.
        w.ui.setCardDoc(std::nullopt);
        w.ui.setNowDetail(true);
        v.refreshNow();
        wait(300);
        ctx.save(&v, QStringLiteral("doc-now"));
        const QList<HistoryItem> &h = w.store->s().history;
        for (const HistoryItem &e : h) {
            // Entries are found by title because their ids are random in each run; changing a
            // title in World means changing it here too.
            if (e.title == QStringLiteral("팀 일정 조율")) {
                w.ui.setNowDetail(false);
                w.ui.setPastDoc(e);
                v.refreshNow();
                wait(300);
                ctx.save(&v, QStringLiteral("doc-paused"));
            }
            if (e.title == QStringLiteral("아침 메일 확인")) {
                w.ui.setPastDoc(e);
                v.refreshNow();
                wait(300);
                ctx.save(&v, QStringLiteral("doc-done"));
            }
        }
        v.docPanel()->startOrAsk();
        ctx.save(&v, QStringLiteral("doc-done-ask"));
    }
    // The check-in card in every stage.
    {
        CheckInPanel panel;
        panel.setTitle(QStringLiteral("분기 보고서 초안 정리"));
        panel.setSince(QStringLiteral("1시간째"));
        QList<CheckInPort::Pick> picks;
        // Plain C strings in UTF-8, hence fromUtf8 below. The third is long on purpose, to see how
        // a row copes with it.
        for (const char *n : {"디자인 리뷰 메일 답장", "Weekly sync agenda", "출시 체크리스트 확인 — 마지막 항목까지 모두 한 번 더 보기",
                              "우유 사기", "API 문서 검토"})
            picks.append({QUuid::createUuid(), QString::fromUtf8(n), QStringLiteral("모아둔 일")});
        panel.show();
        wait(350);
        // Shared by all stages: the card is laid out again for its current stage, and a short run
        // of the event loop lets that take effect before the picture.
        auto save = [&](const QString &name) {
            panel.panel()->relayout(false);
            wait(50);
            ctx.save(panel.panel(), name);
        };
        save(QStringLiteral("checkin-ask"));
        panel.setShowBackoff(true);
        save(QStringLiteral("checkin-ask-third"));
        // Panel settings stay from one stage to the next, so this one is turned off before the
        // picking stage.
        panel.setShowBackoff(false);
        panel.setPicks(picks);
        panel.go(Stage::picking);
        // A Down key sent right after entering the stage, so the picture shows the list after
        // keyboard input.
        panel.handleKey(Qt::Key_Down);
        save(QStringLiteral("checkin-picking"));
        panel.go(Stage::started);
        save(QStringLiteral("checkin-started"));
        // The ordinal is set before the stage that goes with it is entered.
        panel.setDoneOrdinal(3);
        panel.go(Stage::done);
        save(QStringLiteral("checkin-done"));
        // Only the first three of the five picks are offered in this stage.
        panel.setPicks(picks.mid(0, 3));
        panel.go(Stage::next);
        save(QStringLiteral("checkin-next"));
        // Back to the picking stage with nothing to pick, to show its empty form.
        panel.setPicks({});
        panel.go(Stage::picking);
        save(QStringLiteral("checkin-picking-empty"));
        panel.go(Stage::resting);
        save(QStringLiteral("checkin-resting"));
        panel.hide();
        // Gives the hide time to run while the panel still exists; the block's end destroys it.
        wait(300);
    }
    // The resume prompt.
    {
        ResumePanel panel;
        ResumePrompt p;
        p.folder = QStringLiteral("프로젝트");
        p.title = QStringLiteral("출시 전 마지막 점검과 릴리스 노트 작성");
        // Four lines with text, one blank line and some stray spaces. The text of the last says
        // that it is not visible, so if it turns up in the picture, the prompt's line limit has
        // changed.
        p.context = QStringLiteral("- [x] 변경 목록 모으기\n\n  릴리스 노트 초안  \n스크린샷 새로 찍기\n넷째 줄은 안 보임");
        p.lastActive = QDateTime::currentDateTime().addDays(-1);
        panel.show(p);
        wait(350);
        ctx.save(panel.controller().panel(), QStringLiteral("resume-prompt"));
        panel.hide(false);
    }
}
