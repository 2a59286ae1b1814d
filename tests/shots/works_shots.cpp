// The works pane (empty, inbox only, with folders, a card open, the folder menu and its
// question, the order sheet, the import popover), the archive's tabs and the review panel.
#include "root/CompositionRoot.h"
#include "shots/ShotRegistry.h"
#include "ui/panels/ArchiveView.h"
#include "ui/text/RuledField.h"
#include "ui/workspace/WorksModel.h"
#include "ui/workspace/WorksPopovers.h"
#include "ui/workspace/WorksView.h"
#include "ui/workspace/WorkspaceTestEnv.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include "ui/kit/PaintedList.h"

using namespace varno;
using namespace varno::workspace;

namespace {

// Seeds a WorkspaceTestEnv, drives the real WorkspaceView through its UI state and saves what it
// shows, first with ordinary content and then with very long names, long lists and small windows.
// A Shot holds one environment with its view; a scene changes the state through it and calls
// take(), so later pictures in a scene build on the earlier ones. Dates count back from this fixed
// moment, which the environment also receives, so ages do not depend on the day of the run.
const QDateTime kNow(QDate(2026, 3, 9), QTime(10, 30));

// Two hours are taken off as well, so a card of 0 days still lies in the past, at 08:30 on the
// same day. With 9 days it dates from 28 February, 08:30.
Card card(const QString &text, int daysAgo, const QString &note = {})
{
    return cardAt(text, kNow.addDays(-daysAgo).addSecs(-7200), note);
}

// The ages of 0, 2 and 9 days give a fresh, a recent and an old card. Scenes pick these cards by
// position: the second is the one with a note, so keep the order.
void inboxOnly(AppState &s)
{
    s.inbox = {card(QStringLiteral("도쿄 숙소 알아보기"), 0), card(QStringLiteral("치과 예약 다시 잡기"), 2, QStringLiteral("- [ ] 오후 시간 물어보기")),
               card(QStringLiteral("세탁소 맡긴 코트 찾기"), 9)};
}

void folders(AppState &s)
{
    inboxOnly(s);
    s.folderOrder = {QStringLiteral("집"), QStringLiteral("회사 보고서"), QStringLiteral("책"), QStringLiteral("여행")};
    s.folders.insert(QStringLiteral("집"), {card(QStringLiteral("보일러 점검 신청"), 1), card(QStringLiteral("베란다 화분 분갈이"), 8, QStringLiteral("흙 두 봉지"))});
    s.folders.insert(QStringLiteral("회사 보고서"),
                     {card(QStringLiteral("분기 보고서 초안 쓰기"), 0, QStringLiteral("1. 매출 표 정리\n2. 그래프")),
                      card(QStringLiteral("팀장님께 일정 공유"), 3)});
    // Present in the order and in the map but without cards, for the empty-folder and import
    // scenes.
    s.folders.insert(QStringLiteral("책"), {});
    s.folders.insert(QStringLiteral("여행"), {card(QStringLiteral("여권 유효기간 확인"), 12)});
    // The now item takes its title and id from the card in the folder, so it points at a card that
    // exists. The reference is used up before anything else changes the map, which could move the
    // card.
    const Card &running = s.folders[QStringLiteral("회사 보고서")].first();
    NowItem n;
    n.folder = QStringLiteral("회사 보고서");
    n.title = running.text;
    n.at = kNow.addSecs(-1800);
    n.cardID = running.id;
    s.now = n;
}

void history(AppState &s)
{
    // The ends sit on the borders between days: ten minutes ago, midnight today and 23:59
    // yesterday. The last two are a minute apart and still belong to different dates.
    const QDateTime ends[] = {kNow.addSecs(-600), QDateTime(kNow.date(), QTime(0, 0)), QDateTime(kNow.date().addDays(-1), QTime(23, 59)),
                              QDateTime(kNow.date().addDays(-1), QTime(14, 5)), QDateTime(kNow.date().addDays(-2), QTime(9, 0)),
                              QDateTime(kNow.date().addDays(-6), QTime(18, 30))};
    const char *titles[] = {"장보기 목록 정리", "자정 전 메일 답장", "운동 30분", "분기 보고서 검토", "도서관 책 반납", "치과 다녀오기"};
    const char *foldersOf[] = {"집", "회사 보고서", "모아둔 일", "회사 보고서", "책", "—"};
    // Three arrays are read side by side, so a new entry has to go into each of them and into the
    // limit; a shorter array would be read past its end.
    for (int i = 0; i < 6; ++i) {
        HistoryItem h;
        h.id = QUuid::createUuid();
        h.title = QString::fromUtf8(titles[i]);
        h.folder = QString::fromUtf8(foldersOf[i]);
        // Each entry lasts half an hour, so the one that ends at midnight began at 23:30 the day
        // before: its start and its end fall on different dates.
        h.at = ends[i].addSecs(-1800);
        h.endedAt = ends[i];
        h.state = HistoryState::done;
        h.context = i == 3 ? QStringLiteral("표 두 개 수정") : QString();
        s.history << h;
    }
    s.trash = {card(QStringLiteral("헬스장 등록 알아보기"), 20), card(QStringLiteral("안 쓰는 구독 해지"), 4)};
}

// Keeps the view and the environment it was built on together for one scene. It owns the view
// through a raw pointer, so use it as a local and do not copy it.
struct Shot {
    WorkspaceTestEnv t;
    WorkspaceView *w;
    Shot(const std::function<void(AppState &)> &seed) : t(seed, kNow)
    {
        w = new WorkspaceView(t.env, CompositionRoot::workspaceFactories());
    }
    // The body runs before the members are destroyed, so the view is gone before the environment
    // it uses.
    ~Shot() { delete w; }
    // Can be called again and again on the same view. The size applies to one call only: after a
    // narrow picture, a call without a size goes back to 1000 by 720.
    void take(shots::Context &ctx, const QString &name, int wdt = 1000, int h = 720)
    {
        ctx.show(w, wdt, h);
        QTest::qWait(450); // past fades and reflows
        ctx.save(w, name);
    }
};

} // namespace

VARNO_SHOTS(works)
{
    {
        // An empty function as the seed, so nothing is added to the state the environment starts
        // with.
        Shot s({});
        s.t.ui.go(Pane::works);
        s.take(ctx, QStringLiteral("works_empty"));
    }
    {
        Shot s(inboxOnly);
        s.t.ui.go(Pane::works);
        s.take(ctx, QStringLiteral("works_inbox_no_folders"));
    }
    {
        Shot s(folders);
        s.t.ui.go(Pane::works);
        s.take(ctx, QStringLiteral("works_folders"));
        // The second inbox card is the one with a note, a checklist, so the open card has
        // something to show.
        s.t.ui.setOpenNote(s.t.store->s().inbox.at(1).id);
        s.take(ctx, QStringLiteral("works_card_open"), 1100);
    }
    {
        Shot s(folders);
        s.t.ui.go(Pane::works);
        s.t.ui.setWorksSeg(QStringLiteral("집"));
        s.t.ui.setWorksMenu(true);
        s.take(ctx, QStringLiteral("works_folder_menu"));
        // Set on top of the open menu, since the question takes its place there.
        s.t.ui.setWorksMenuAsk(true);
        s.take(ctx, QStringLiteral("works_delete_question"));
    }
    {
        Shot s(folders);
        s.t.ui.go(Pane::works);
        s.t.ui.setWorksSeg(QStringLiteral("책"));
        s.take(ctx, QStringLiteral("works_empty_folder"));
        s.t.ui.setFolderSheet(true);
        s.take(ctx, QStringLiteral("works_order_sheet"));
    }
    {
        Shot s(folders);
        s.t.ui.go(Pane::works);
        s.t.ui.setWorksSeg(QStringLiteral("책"));
        s.t.ui.setPickFor(QStringLiteral("책"));
        // The popover is created in answer to the state change, so events are processed before it
        // is looked for.
        QApplication::processEvents();
        // It may hang under the view or directly under the window, so both are searched. If
        // neither has it, the picture is taken without ticks.
        if (auto *pop = s.w->findChild<ImportPopover *>()) {
            pop->toggle(s.t.store->s().inbox.at(0).id);
            // Ticks a card from a second source too, the second one in 집, so the choice spans the
            // inbox and a folder.
            pop->toggle(s.t.store->s().folders.value(QStringLiteral("집")).at(1).id);
        } else if (auto *pop2 = s.w->window()->findChild<ImportPopover *>()) {
            pop2->toggle(s.t.store->s().inbox.at(0).id);
        }
        s.take(ctx, QStringLiteral("works_import_ticks"));
    }
    {
        Shot s(folders);
        s.t.ui.go(Pane::works);
        s.t.ui.setPanel(SidePanel::review());
        s.take(ctx, QStringLiteral("works_review_panel"));
    }
    {
        Shot s(folders);
        s.t.ui.go(Pane::works);
        s.t.ui.setWorksSeg(QStringLiteral("집"));
        // Calls the menu's own delete action on the folder being viewed, without a click, so the
        // picture has the toast and the pane after the folder is gone.
        deleteFolderFromMenu(s.t.env, QStringLiteral("집"));
        s.take(ctx, QStringLiteral("works_deleted_toast"));
    }
    {
        Shot s(history);
        s.t.ui.go(Pane::archive);
        s.take(ctx, QStringLiteral("archive_done"));
        auto *archive = s.w->findChild<panels::ArchiveView *>();
        // None of the seeded titles, folders or notes contains "ZZ", so the search comes up empty.
        if (archive)
            archive->searchField()->setText(QStringLiteral("ZZ"));
        s.take(ctx, QStringLiteral("archive_search_none"));
        // Cleared before the tab changes, so the old search cannot narrow the trash.
        if (archive)
            archive->searchField()->setText(QString());
        s.t.ui.setArchiveTab(QStringLiteral("trash"));
        s.take(ctx, QStringLiteral("archive_trash"));
    }
}

// Long names: a folder of 135 characters chosen (its chip and its empty hint), the toast of its
// deletion, and the archive with the same name as an entry's folder.
VARNO_SHOTS(longnames)
{
    // Seven syllables 19 times and one more make 134 characters without a single space. The
    // different last syllable shows whether the end of the name is visible or was cut.
    const QString longName = QStringLiteral("아주긴폴더이름").repeated(19) + QStringLiteral("끝");
    // Adds the long name to the ordinary folders, both to the order and to the map, and leaves it
    // without cards.
    const auto seed = [longName](AppState &s) {
        folders(s);
        s.folderOrder.append(longName);
        s.folders.insert(longName, {});
    };
    {
        Shot s(seed);
        s.t.ui.go(Pane::works);
        s.t.ui.setWorksSeg(longName);
        s.take(ctx, QStringLiteral("longnames_empty_folder"));
    }
    {
        Shot s(seed);
        s.t.ui.go(Pane::works);
        s.t.ui.setWorksSeg(longName);
        s.take(ctx, QStringLiteral("longnames_empty_folder_narrow"), 760, 560);
        // The toast is put up directly and nothing is deleted, so the same folder serves for both
        // wordings: no cards here, three moved cards below.
        s.t.store->showToast(workspace::folderDeletedToast(longName, 0), 60);
        s.take(ctx, QStringLiteral("longnames_delete_toast"), 760, 560);
        s.t.store->showToast(workspace::folderDeletedToast(longName, 3), 60);
        s.take(ctx, QStringLiteral("longnames_delete_toast_moved"));
    }
    {
        // The delete question of a folder named with 1,506 syllables: the buttons stay in the
        // window, the question keeps its verb and its second line.
        const QString huge = QStringLiteral("가나다라마바사아자차카타파하").repeated(108).left(1506);
        // The 14 syllables repeated 108 times give 1,512, which is cut to 1,506. This folder holds
        // a card, so the question is asked about a folder that is not empty.
        Shot s([huge](AppState &st) {
            folders(st);
            st.folderOrder.append(huge);
            st.folders.insert(huge, {card(QStringLiteral("안에 든 일"), 1)});
        });
        s.t.ui.go(Pane::works);
        s.t.ui.setWorksSeg(huge);
        s.t.ui.setWorksMenu(true);
        s.t.ui.setWorksMenuAsk(true);
        s.take(ctx, QStringLiteral("longnames_delete_question"));
        s.take(ctx, QStringLiteral("longnames_delete_question_narrow"), 760, 560);
    }
    {
        // The now row with a long title, shrunk from the default size to the smallest: the title
        // cut to three lines, its actions in sight, nothing under the "+".
        Shot s(folders);
        // The title is 17 characters, its last space included, 40 times over: 680 in all. Unlike
        // the folder names it has spaces, so its lines can break between words. The note has three
        // lines of its own.
        s.t.store->startNow(QStringLiteral("아주 긴 지금 하는 일의 제목 ").repeated(40), kInboxName,
                            QStringLiteral("첫 줄\n둘째 줄\n셋째 줄"));
        s.t.ui.go(Pane::now);
        s.take(ctx, QStringLiteral("longnames_now_title"), 940, 706);
        s.take(ctx, QStringLiteral("longnames_now_title_narrow"), 760, 560);
    }
    {
        // At the smallest size: the review's meta line and the import popover's subtitle keep
        // their age and their verb; the folder's name gives way.
        Shot s([longName](AppState &st) {
            // The folder gets a card here, unlike in the shared seed, so that a nine-day-old entry
            // carries the long name into the review.
            folders(st);
            st.folderOrder.append(longName);
            st.folders.insert(longName, {card(QStringLiteral("오래 묵힌 일"), 9)});
        });
        s.t.ui.go(Pane::works);
        s.t.ui.setPanel(SidePanel::review());
        s.take(ctx, QStringLiteral("longnames_review_narrow"), 760, 560);
    }
    {
        Shot s(seed);
        s.t.ui.go(Pane::works);
        s.t.ui.setWorksSeg(longName);
        s.t.ui.setPickFor(longName);
        s.take(ctx, QStringLiteral("longnames_import_narrow"), 760, 560);
    }
    {
        // Scrolled to its end at the smallest size: the last rows clear of the "+".
        Shot s([](AppState &st) {
            // Has to come first: the loop copies the first entry, and first() must not be called
            // on an empty list.
            history(st);
            for (int i = 0; i < 30; ++i) {
                HistoryItem h = st.history.first();
                // A copied entry would share its id with the original, so each gets a new one.
                h.id = QUuid::createUuid();
                h.title = QStringLiteral("지난 일 %1").arg(i);
                // The entries end ten minutes apart, going back from 10:30 yesterday. The last, i
                // = 29, ends 4 h 50 min earlier, at 05:40, so the thirty share one date.
                h.endedAt = kNow.addDays(-1).addSecs(-600 * i);
                h.at = h.endedAt.addSecs(-300);
                st.history << h;
            }
        });
        s.t.ui.go(Pane::archive);
        s.take(ctx, QStringLiteral("small_archive_end"), 760, 560);
        if (auto *archive = s.w->findChild<panels::ArchiveView *>()) {
            // The maximum is known only once the list has been laid out at this size, which the
            // picture before this one sees to.
            archive->list()->verticalScrollBar()->setValue(archive->list()->verticalScrollBar()->maximum());
            s.take(ctx, QStringLiteral("small_archive_end"), 760, 560);
        }
        s.t.ui.go(Pane::shortcuts);
        s.take(ctx, QStringLiteral("small_shortcuts_end"), 760, 560);
        // The scroll area is looked for inside the pane first; failing that, the pane itself is
        // tried. If neither is one, the scrolled picture is left out.
        if (auto *pane = s.w->paneWidget()->findChild<QScrollArea *>(); pane || (pane = qobject_cast<QScrollArea *>(s.w->paneWidget()))) {
            pane->verticalScrollBar()->setValue(pane->verticalScrollBar()->maximum());
            s.take(ctx, QStringLiteral("small_shortcuts_end"), 760, 560);
        }
    }
    {
        // One window made narrower and wider again: the hint is laid out for each width.
        Shot s(seed);
        s.t.ui.go(Pane::works);
        s.t.ui.setWorksSeg(longName);
        // The same view goes from 1000 to 640 and back to 1000 pixels wide. With a new Shot for
        // each width, a layout left over from the previous width would not show.
        s.take(ctx, QStringLiteral("longnames_empty_folder_resize_wide"));
        s.take(ctx, QStringLiteral("longnames_empty_folder_resize_narrow"), 640, 560);
        s.take(ctx, QStringLiteral("longnames_empty_folder_resize_wide_again"));
    }
}
