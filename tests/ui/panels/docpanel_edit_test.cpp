// The document panel while its item is edited and changes under it: the memo's caret stays in
// sight above the floating bar, the title grows with its lines, an item that changes state looks
// as a freshly opened panel for that state would, a card that leaves the lists closes its panel,
// the memo placeholder wraps at a narrow width, and the bars fit the narrowest panel.
#include "store/Store.h"
#include "ui/doc/DocPanel.h"
#include "ui/parts/NowBlocks.h"
#include "ui/parts/Pills.h"
#include "ui/text/MemoEditor.h"
#include "ui/text/MemoTextView.h"
#include "ui/text/TitleEditor.h"
#include "ui/theme/Theme.h"

#include <QClipboard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <gtest/gtest.h>

#include "ui/support.h"

using namespace varno;
using namespace varno::doc;

namespace {

const QString kDonePlaceholder = QStringLiteral("이 일에 적어둔 것이 없습니다. 누르면 남길 수 있어요.");
const QString kPlaceholder = QStringLiteral("메모를 남겨두세요. 다시 열었을 때 바로 이어갈 수 있게.");

class DocEdit : public ::testing::Test {
protected:
    DocEdit() : store(options()) {}
    StoreOptions options()
    {
        StoreOptions o;
        o.folder = dir.path();
        return o;
    }
    void SetUp() override
    {
        const std::optional<Card> c = store.addToInbox(QStringLiteral("우유 사기"));
        ASSERT_TRUE(c);
        cardID = c->id;
    }
    // Shows the panel as the active window with its memo or title focused.
    void open(DocPanel &panel, QSize size, const DocSubject &subject)
    {
        panel.resize(size);
        panel.show();
        panel.activateWindow();
        QApplication::setActiveWindow(&panel);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        panel.setSubject(subject);
        QApplication::processEvents();
    }
    QTemporaryDir dir;
    Store store;
    QUuid cardID;
};

// The caret's rectangle in the panel, and the top of whatever the floating bar draws.
QRect caretIn(DocPanel &panel)
{
    text::MemoTextView *v = panel.memoArea()->editor()->view();
    const QRect c = v->cursorRect();
    return QRect(v->viewport()->mapTo(&panel, c.topLeft()), c.size());
}

int barTop(DocPanel &panel)
{
    int top = panel.height();
    for (text::FloatPill *pill : panel.findChildren<text::FloatPill *>())
        if (pill->isVisible())
            top = qMin(top, pill->mapTo(&panel, pill->pillRect().topLeft().toPoint()).y());
    return top;
}

// Once every posted layout and queued reveal has run: a check before that would be fooled by the
// editor's own scrolling, which goes as soon as the editor takes its new height.
bool caretInSight(DocPanel &panel)
{
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    const QRect c = caretIn(panel);
    return c.top() >= 0 && c.bottom() < barTop(panel);
}

TEST_F(DocEdit, TheMemoCaretStaysInSightAboveTheBar)
{
    DocPanel panel(store, DocActions{});
    open(panel, QSize(360, 560), DocSubject::card(cardID));
    text::MemoTextView *view = panel.memoArea()->editor()->view();
    view->setFocus();
    ASSERT_TRUE(waitFor([&] { return view->hasFocus(); }));
    // The format pill shows while the memo is edited; the caret keeps clear of it.
    ASSERT_TRUE(waitFor([&] { return barTop(panel) < panel.height(); }));
    typeText(view, QStringLiteral("첫 줄"));
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(view, Qt::Key_Return);
        ASSERT_TRUE(caretInSight(panel))
            << "after Return " << i + 1 << ": caret " << caretIn(panel).top() << ".." << caretIn(panel).bottom()
            << ", bar at " << barTop(panel);
        typeText(view, QString::number(i));
    }
    EXPECT_EQ(view->document()->blockCount(), 41);
    // The editor is as tall as its text and does not scroll by itself: the panel does.
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
    EXPECT_EQ(view->height(), int(std::ceil(view->heightFor(view->width()))));
    QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_TRUE(caretInSight(panel)) << "Ctrl+Home";
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_TRUE(caretInSight(panel)) << "Ctrl+End";

    // A long paste leaves the caret after it, in sight; Ctrl+Home and Ctrl+End go there and back.
    QStringList lines;
    for (int i = 0; i < 2000; ++i)
        lines << QStringLiteral("붙여 넣은 줄 %1").arg(i);
    QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    ASSERT_GT(view->document()->blockCount(), 2000);
    EXPECT_TRUE(caretInSight(panel)) << "after the paste";
    QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_TRUE(caretInSight(panel)) << "Ctrl+Home after the paste";
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_TRUE(caretInSight(panel)) << "Ctrl+End after the paste";
}

TEST_F(DocEdit, ATitleEditedToThreeLinesShowsThemAllAtOnce)
{
    DocPanel panel(store, DocActions{});
    open(panel, QSize(360, 560), DocSubject::card(cardID));
    text::TitleEditor *title = panel.titleEditor();
    ASSERT_NE(title, nullptr);
    const int oneLine = title->height();
    EXPECT_EQ(oneLine, int(title->lineH()));
    title->setFocus();
    ASSERT_TRUE(waitFor([&] { return title->hasFocus(); }));
    QTest::keyClick(title, Qt::Key_End, Qt::ControlModifier);
    typeText(title, QStringLiteral(" 그리고 빵도 사고 우체국에 들러서 소포를 부친 다음 세탁소에서 겨울 외투를 찾아오기"));
    // Still editing: the editor has grown to every line it holds, and the rows below moved down.
    EXPECT_TRUE(waitFor([&] { return title->height() >= 3 * int(title->lineH()); }, 2000))
        << title->height();
    EXPECT_EQ(title->height(), title->heightForWidth(title->width()));
    EXPECT_GE(panel.memoArea()->geometry().top(), title->geometry().bottom());
    EXPECT_TRUE(title->hasFocus());
    // Shorter again: it shrinks back to one line.
    QTest::keyClick(title, Qt::Key_A, Qt::ControlModifier);
    typeText(title, QStringLiteral("짧게"));
    EXPECT_TRUE(waitFor([&] { return title->height() == oneLine; }, 2000)) << title->height();
}

TEST_F(DocEdit, APausedEntryMarkedDoneLooksAsAFreshDonePanel)
{
    store.startNow(QStringLiteral("책 읽기"), QStringLiteral("모아둔 일"), QString());
    store.setAside();
    const HistoryItem paused = store.s().history.last();
    ASSERT_EQ(paused.state, HistoryState::paused);
    DocPanel panel(store, DocActions{});
    open(panel, QSize(360, 560), DocSubject::past(paused.id));
    EXPECT_EQ(panel.titleEditor()->color(), T::ink());
    EXPECT_EQ(panel.memoArea()->editor()->view()->placeholder(), kPlaceholder);
    text::TitleEditor *before = panel.titleEditor();

    store.markDone(paused);
    ASSERT_TRUE(waitFor([&] { return panel.shown().kind == DocShown::Kind::done; }));
    DocPanel fresh(store, DocActions{});
    open(fresh, QSize(360, 560), DocSubject::past(paused.id));
    // The same editors (nothing typed is lost), drawn as the fresh panel draws them.
    EXPECT_EQ(panel.titleEditor(), before);
    EXPECT_EQ(panel.titleEditor()->color(), fresh.titleEditor()->color());
    EXPECT_EQ(panel.titleEditor()->color(), T::body());
    EXPECT_EQ(panel.titleEditor()->palette().color(QPalette::Text), T::body());
    EXPECT_EQ(panel.titleEditor()->insertionPointColor(), T::body());
    EXPECT_EQ(panel.memoArea()->editor()->view()->placeholder(), fresh.memoArea()->editor()->view()->placeholder());
    EXPECT_EQ(panel.memoArea()->editor()->view()->placeholder(), kDonePlaceholder);
    EXPECT_EQ(panel.currentBar(), fresh.currentBar());
    EXPECT_EQ(panel.grab().toImage(), fresh.grab().toImage());
}

TEST_F(DocEdit, ACardThatLeavesTheListsClosesItsPanel)
{
    const std::optional<Card> other = store.addToInbox(QStringLiteral("편지 쓰기"));
    ASSERT_TRUE(other);
    struct Case {
        const char *what;
        QUuid id;
        std::function<void()> change;
        bool closes;
    } cases[] = {
        {"started: shown as the now item", cardID,
         [&] { store.startNow(QStringLiteral("우유 사기"), QStringLiteral("모아둔 일"), QString(), cardID); }, false},
        {"moved to another folder", other->id,
         [&] {
             store.addFolder(QStringLiteral("집"));
             store.file(other->id, QStringLiteral("집"), true);
         },
         false},
        {"trashed elsewhere (the review, sync, an assistant)", other->id,
         [&] { store.file(other->id, QStringLiteral("휴지통"), false); }, true},
        {"deleted for good", other->id, [&] { store.removeCardEverywhere(other->id); }, true},
    };
    for (const Case &c : cases) {
        int closes = 0;
        DocActions a;
        a.close = [&] { ++closes; };
        DocPanel panel(store, a);
        open(panel, QSize(360, 560), DocSubject::card(c.id));
        c.change();
        if (c.closes) {
            EXPECT_TRUE(testwait::until([&] { return closes == 1; }, 5000)) << c.what;
        } else {
            // The panel's refresh runs a turn later; whatever it would close is done by then.
            ASSERT_TRUE(testwait::pastTimers(0));
        }
        EXPECT_EQ(closes, c.closes ? 1 : 0) << c.what;
    }
}

TEST_F(DocEdit, TheMemoPlaceholderWrapsAtANarrowWidthAndShowsWhole)
{
    DocPanel panel(store, DocActions{});
    // The narrowest panel a host gives (the archive's 280).
    open(panel, QSize(280, 560), DocSubject::card(cardID));
    text::MemoTextView *view = panel.memoArea()->editor()->view();
    ASSERT_TRUE(view->document()->isEmpty());
    QTextLayout tl(view->placeholder(), Brand::nsFont(14.5, 400));
    const int lines = text::MemoTextView::layoutPlaceholder(tl, view->width());
    EXPECT_GE(lines, 2);
    EXPECT_GE(view->height(), int(lines * 25.375));
    // Lines end between words, never inside one.
    const QString t = view->placeholder();
    for (int i = 0; i + 1 < tl.lineCount(); ++i) {
        const QTextLine l = tl.lineAt(i);
        const int end = l.textStart() + l.textLength();
        EXPECT_TRUE(t.at(end - 1).isSpace()) << "line " << i << " ends inside a word";
    }
    // A wide panel keeps it on one line, one line box high.
    panel.resize(700, 560);
    QApplication::processEvents();
    EXPECT_TRUE(waitFor([&] { return view->height() == int(std::ceil(view->heightFor(view->width()))); }));
    EXPECT_EQ(view->heightFor(view->width()), 25.375);
}

// What a bar draws at the narrowest panels (the archive's 280; the now view's 300 at the window's
// 760 × 560 minimum): every button whole inside its capsule and the panel, every text whole.
TEST_F(DocEdit, EveryBarFitsTheNarrowestPanelWhole)
{
    const QString question = QStringLiteral("하던 일은 나중에 하기로 할까요?");
    store.startNow(QStringLiteral("책 읽기"), QStringLiteral("모아둔 일"), QString());
    store.setAside();
    const HistoryItem paused = store.s().history.last();
    ASSERT_EQ(paused.state, HistoryState::paused);
    store.startNow(QStringLiteral("보고서 쓰기"), QStringLiteral("모아둔 일"), QString());
    struct Case {
        const char *what;
        DocSubject subject;
        bool ask;
        QStringList labels;
    } cases[] = {
        {"paused pair", DocSubject::past(paused.id), false, {QStringLiteral("끝낸 것으로"), QStringLiteral("이어서 하기")}},
        {"card pair", DocSubject::card(cardID), false, {QStringLiteral("끝냈어요"), QStringLiteral("지금 하기")}},
        {"now pair", DocSubject::now(), false, {QStringLiteral("나중에 하기"), QStringLiteral("끝냈어요")}},
        {"switch question", DocSubject::card(cardID), true, {QStringLiteral("그대로"), QStringLiteral("바꾸기")}},
        {"switch question of a paused entry", DocSubject::past(paused.id), true,
         {QStringLiteral("그대로"), QStringLiteral("바꾸기")}},
    };
    for (const int width : {280, 300}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " at " << width);
            DocPanel panel(store, DocActions{});
            open(panel, QSize(width, 560), c.subject);
            if (c.ask) {
                panel.startOrAsk();
                ASSERT_TRUE(panel.askSwitch());
            }
            QApplication::processEvents();
            const QRect inside = panel.rect().adjusted(8, 0, -8, 0);
            QStringList seen;
            auto check = [&](QWidget *b, const QString &label) {
                if (!b->isVisible())
                    return;
                seen << label;
                const QRect r(b->mapTo(&panel, QPoint(0, 0)), b->size());
                EXPECT_TRUE(inside.contains(r)) << label.toStdString() << " at " << r.x() << "+" << r.width();
                EXPECT_GE(b->width(), b->sizeHint().width()) << label.toStdString() << " squeezed";
                if (auto *pill = qobject_cast<text::FloatPill *>(b->parentWidget())) {
                    const QRectF capsule = pill->pillRect();
                    EXPECT_TRUE(capsule.contains(QRectF(b->geometry()))) << label.toStdString() << " clipped by its capsule";
                }
            };
            for (parts::PillDone *b : panel.findChildren<parts::PillDone *>())
                check(b, b->labelText());
            for (parts::PillStart *b : panel.findChildren<parts::PillStart *>())
                check(b, b->labelText());
            seen.sort();
            QStringList want = c.labels;
            want.sort();
            EXPECT_EQ(seen, want);
            for (parts::OneLine *l : panel.findChildren<parts::OneLine *>()) {
                if (l->isVisible()) {
                    EXPECT_EQ(l->shownText(), l->text());
                }
            }
            if (c.ask) {
                // The question is there whole: on one line or wrapped, never cut.
                QWidget *q = nullptr;
                for (QWidget *w : panel.findChildren<QWidget *>())
                    if (auto *l = qobject_cast<parts::OneLine *>(w); w->isVisible() && (l ? l->text() : w->accessibleName()) == question)
                        q = w;
                ASSERT_NE(q, nullptr);
                const QRect r(q->mapTo(&panel, QPoint(0, 0)), q->size());
                EXPECT_TRUE(inside.contains(r)) << r.x() << "+" << r.width();
                EXPECT_GE(q->width(), q->sizeHint().width());
                EXPECT_GE(q->height(), q->sizeHint().height());
            }
        }
    }
}

} // namespace
