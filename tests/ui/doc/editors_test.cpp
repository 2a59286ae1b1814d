// The keyboard and caret pass from a pair being typed in to the pair built for the same item
// going on; for a change the person did not make they rest with the panel, never with the next
// field of the focus chain nor with the new pair.
#include "ui/doc/Editors.h"
#include "ui/text/MemoEditor.h"
#include "ui/text/MemoTextView.h"
#include "ui/text/TitleEditor.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "ui/support.h"

using namespace varno;

namespace {

struct Case {
    const char *what;
    bool typeInMemo, typeInTitle, takeKeys;
    QString nextMemo;
    // Expected in the successor: which editor has the keys, and the memo's caret (-1: not checked);
    // else whether the keys rest with the panel.
    bool memoKeys, titleKeys;
    int caret;
    bool panelKeys;
};

TEST(DocEditors, TheKeyboardAndCaretPassToTheSuccessor)
{
    const QString memo = QStringLiteral("첫 줄\n둘째 줄");
    const Case cases[] = {
        {"same memo keeps its caret", true, false, true, memo, true, false, 3, false},
        {"a memo changed meanwhile is typed on at its end", true, false, true, QStringLiteral("다른 메모"), true, false, 5, false},
        {"the title is typed on at its end", false, true, true, memo, false, true, -1, false},
        {"another item's memo takes no keys: they rest with the panel", true, false, false, memo, false, false, -1, true},
        {"another item's title takes no keys: they rest with the panel", false, true, false, memo, false, false, -1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QWidget host;
        auto *column = new QVBoxLayout(&host);
        doc::Editors editors(&host, false);
        QStringList commits;
        auto spec = [&](const QString &m) {
            doc::EditorsSpec s;
            s.title = QStringLiteral("우유 사기");
            s.memo = m;
            s.memoID = QStringLiteral("doc");
            s.memoParent = &host;
            s.placeTitle = [column](text::TitleEditor *t) { column->addWidget(t); };
            s.placeMemo = [column](text::MemoArea *a) { column->addWidget(a); };
            s.commit = [&commits](const QString &t) { commits << t; };
            return s;
        };
        editors.build(spec(memo));
        // The next field of the focus chain, where a hidden editor would pass the keys.
        auto *next = new QLineEdit(&host);
        column->addWidget(next);
        host.resize(400, 500);
        host.show();
        host.activateWindow();
        QApplication::setActiveWindow(&host);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        if (c.typeInMemo) {
            text::MemoTextView *view = editors.memo()->editor()->view();
            view->setFocus(Qt::OtherFocusReason);
            QTextCursor cur(view->document());
            cur.setPosition(3);
            view->setTextCursor(cur);
            ASSERT_TRUE(view->hasFocus());
        } else if (c.typeInTitle) {
            editors.title()->setFocus(Qt::OtherFocusReason);
            editors.title()->moveCursor(QTextCursor::End);
            ASSERT_TRUE(editors.title()->hasFocus());
            QTest::keyClicks(editors.title(), QStringLiteral("!"));
        }
        const doc::HandOver typing = editors.tearDown(&host);
        // A title being edited commits to its own item on the way out.
        EXPECT_EQ(commits, c.typeInTitle ? QStringList{QStringLiteral("우유 사기!")} : QStringList{});
        editors.build(spec(c.nextMemo), typing, c.takeKeys);
        EXPECT_FALSE(next->hasFocus());
        EXPECT_EQ(host.hasFocus(), c.panelKeys);
        text::MemoTextView *view = editors.memo()->editor()->view();
        EXPECT_EQ(view->hasFocus(), c.memoKeys);
        EXPECT_EQ(editors.title()->hasFocus(), c.titleKeys);
        if (c.caret >= 0) {
            EXPECT_EQ(view->textCursor().position(), c.caret);
        }
        if (c.titleKeys) {
            EXPECT_EQ(editors.title()->textCursor().position(), editors.title()->toPlainText().size());
        }
    }
}

// The team pair, its title or memo being typed in when a team-mate's change to it arrives: the
// change joins the person's typing (each side's edit since the text both started from stays),
// not while a syllable is being composed but once it is done, and what the editor then shows is
// what it writes. The personal pair's title still holds the change until editing ends.
TEST(DocEditors, TheTeamPairMergesATeammatesChangeOnceTheSyllableIsDone)
{
    const QString title = QStringLiteral("회의 준비");
    const QString memo = QStringLiteral("안건\n자료");
    for (const bool inTitle : {true, false}) {
        for (const bool team : {true, false}) {
            if (!inTitle && !team)
                continue; // the personal memo merges as it always did
            SCOPED_TRACE(std::string(inTitle ? "title" : "memo") + (team ? ", team pair" : ", personal pair"));
            QWidget host;
            auto *column = new QVBoxLayout(&host);
            doc::Editors editors(&host, team);
            QStringList commits;
            QString reported;
            doc::EditorsSpec spec;
            spec.title = title;
            spec.memo = memo;
            spec.memoID = QStringLiteral("team");
            spec.memoParent = &host;
            spec.placeTitle = [column](text::TitleEditor *t) { column->addWidget(t); };
            spec.placeMemo = [column](text::MemoArea *a) { column->addWidget(a); };
            spec.commit = [&commits](const QString &t) { commits << t; };
            spec.memoChange = [&reported](const QString &t) { reported = t; };
            editors.build(spec);
            host.resize(400, 500);
            host.show();
            host.activateWindow();
            QApplication::setActiveWindow(&host);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
            QTextEdit *editor = inTitle ? static_cast<QTextEdit *>(editors.title()) : editors.memo()->editor()->view();
            editor->setFocus(Qt::OtherFocusReason);
            ASSERT_TRUE(editor->hasFocus());
            editor->moveCursor(QTextCursor::End);
            QTest::keyClicks(editor, QStringLiteral(" ab"));
            QInputMethodEvent pre(QStringLiteral("하"), {});
            QApplication::sendEvent(editor, &pre);

            // The team-mate put a word in front: of the stored title, or of the memo as stored
            // with the person's typing (each key of a memo is stored as it is typed).
            const QString mine = (inTitle ? title : memo) + QStringLiteral(" ab");
            const QString theirs = QStringLiteral("먼저 ") + (inTitle ? title : mine);
            editors.refresh(inTitle ? theirs : title, inTitle ? memo : theirs);
            QApplication::processEvents();
            EXPECT_EQ(text::documentText(editor->document()), mine) << "merged under the syllable being composed";

            QInputMethodEvent done;
            done.setCommitString(QStringLiteral("한"));
            QApplication::sendEvent(editor, &done);
            ASSERT_TRUE(testwait::pastTimers(50));
            const QString merged = QStringLiteral("먼저 ") + mine + QStringLiteral("한");
            EXPECT_EQ(text::documentText(editor->document()), team ? merged : mine + QStringLiteral("한"));
            if (inTitle) {
                QTest::keyClick(editor, Qt::Key_Return);
                EXPECT_EQ(commits, QStringList{team ? merged : mine + QStringLiteral("한")});
            } else {
                EXPECT_EQ(reported, merged);
            }
        }
    }
}

} // namespace
