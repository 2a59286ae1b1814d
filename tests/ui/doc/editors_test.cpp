// The keyboard and caret pass from a pair being typed in to the pair built for the item that
// took its place under the person's hands.
#include "ui/doc/Editors.h"
#include "ui/text/MemoEditor.h"
#include "ui/text/MemoTextView.h"
#include "ui/text/TitleEditor.h"

#include <QApplication>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "ui/support.h"

using namespace varno;

namespace {

struct Case {
    const char *what;
    bool typeInMemo, typeInTitle, handOver, live;
    QString nextMemo;
    // Expected in the successor: which editor has the keys, and the memo's caret (-1: not checked).
    bool memoKeys, titleKeys;
    int caret;
};

TEST(DocEditors, TheKeyboardAndCaretPassToTheSuccessor)
{
    const QString memo = QStringLiteral("첫 줄\n둘째 줄");
    const Case cases[] = {
        {"same memo keeps its caret", true, false, true, true, memo, true, false, 3},
        {"another memo is typed on at its end", true, false, true, true, QStringLiteral("다른 메모"), true, false, 5},
        {"the title is typed on at its end", false, true, true, true, memo, false, true, -1},
        {"a gone item takes no keys", true, false, true, false, memo, false, false, -1},
        {"a new subject chosen by the person takes no keys", true, false, false, true, memo, false, false, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QWidget host;
        auto *column = new QVBoxLayout(&host);
        doc::Editors editors(&host, false);
        auto spec = [&](const QString &m) {
            doc::EditorsSpec s;
            s.title = QStringLiteral("우유 사기");
            s.memo = m;
            s.memoID = QStringLiteral("doc");
            s.memoParent = &host;
            s.placeTitle = [column](text::TitleEditor *t) { column->addWidget(t); };
            s.placeMemo = [column](text::MemoArea *a) { column->addWidget(a); };
            return s;
        };
        editors.build(spec(memo));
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
            editors.title()->moveCursor(QTextCursor::Start);
            ASSERT_TRUE(editors.title()->hasFocus());
        }
        const doc::HandOver typing = editors.tearDown(c.handOver);
        editors.build(spec(c.nextMemo), typing, c.live);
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

} // namespace
