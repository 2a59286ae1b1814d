// The theme and text controls.
#include "shots/ShotRegistry.h"
#include "ui/text/MemoEditor.h"
#include "ui/text/MemoFocus.h"
#include "ui/text/NoteEditor.h"
#include "ui/text/RuledField.h"
#include "ui/text/TitleEditor.h"
#include "ui/text/CheckBoxMark.h"
#include "ui/theme/Controls.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QVBoxLayout>

using namespace varno;

namespace {

// Grabs at once without running events, so callers process pending focus and caret changes first.
void save(QWidget *w, const QString &dir, const QString &name)
{
    w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// Wraps the content in a window with 16-pixel margins and takes it over. The window is sized but
// not shown; the caller does that.
QWidget *frame(QWidget *content, int w, int h)
{
    auto *f = new QWidget;
    f->setAutoFillBackground(true);
    QPalette p = f->palette();
    p.setColor(QPalette::Window, T::window());
    f->setPalette(p);
    auto *l = new QVBoxLayout(f);
    l->setContentsMargins(16, 16, 16, 16);
    l->addWidget(content);
    f->resize(w, h);
    return f;
}

} // namespace

VARNO_SHOTS(text)
{
    const QString out = ctx.out;

    {
        auto *area = new text::MemoArea(QStringLiteral("doc"), QStringLiteral("메모를 남겨두세요."));
        // Covers the line kinds side by side: three heading levels, checked and open boxes,
        // bullets, numbers, and a paragraph long enough to wrap. The box and the heading without
        // text show how empty items look.
        area->setText(QStringLiteral("# 오늘 할 일 Plan\n소개 intro 문장입니다\n- [x] 우유 사기 milk\n- [ ] 빵 bread\n- [ ] \n- 점 목록 bullet\n- 둘째\n1. 첫째 first\n2. 둘째 second\n## 제목 둘\n### 제목 셋\n# \n평문 plain text that wraps across the line because it is long enough to wrap."));
        QWidget *f = frame(area, 420, 560);
        f->show();
        (void)QTest::qWaitForWindowExposed(f);
        area->editor()->view()->setFocus();
        QTextCursor c = area->editor()->view()->textCursor();
        // Must lie inside the document, since QTextCursor does not move to a position out of
        // range.
        c.setPosition(30);
        // textCursor() returns a copy, so moving it has no effect on the view until it is set
        // back.
        area->editor()->view()->setTextCursor(c);
        QApplication::processEvents();
        save(f, out, QStringLiteral("memo"));
    }
    {
        // A memo being edited with its pill below, as a card panel shows it.
        auto *w = new QWidget;
        auto *col = new QVBoxLayout(w);
        auto *area = new text::MemoArea(QStringLiteral("doc"), QStringLiteral("메모를 남겨두세요."));
        area->setText(QStringLiteral("- [x] 초안 draft\n- [ ] 검토 review\n## 다음 Next\n본문"));
        col->addWidget(area);
        auto *pill = new text::MemoToolPill;
        col->addWidget(pill, 0, Qt::AlignHCenter);
        QWidget *f = frame(w, 360, 300);
        f->show();
        (void)QTest::qWaitForWindowExposed(f);
        // The window from the block above is still open. This one has to become active for
        // setFocus to give its editor the keyboard focus and a caret.
        f->activateWindow();
        area->editor()->view()->setFocus();
        QTextCursor c = area->editor()->view()->textCursor();
        c.setPosition(10);
        area->editor()->view()->setTextCursor(c);
        QApplication::processEvents();
        save(f, out, QStringLiteral("pill"));
        auto *empty = new text::MemoArea(QStringLiteral("e"), QStringLiteral("메모를 남겨두세요. 다시 열었을 때 바로 이어갈 수 있게."));
        // With 16-pixel margins the text gets 360 - 32 = 328 pixels, which tests how the longer
        // placeholder fits.
        QWidget *g = frame(empty, 360, 90);
        g->show();
        QApplication::processEvents();
        save(g, out, QStringLiteral("memo-empty"));
    }
    {
        auto *note = new text::NoteEditor(15, 1.5, T::ink(), true);
        // Mixes inline styles, box and bullet characters, a nested item, a quote, a rule, a card
        // link and a web address in one note.
        note->setText(QStringLiteral("# 회의 메모 Notes\n**굵게 bold** and _italic_ and ~~strike~~ and ==mark== and `code`\n☐ 우유 사기\n☑ 끝낸 일 done\n• 점 bullet\n  • 들여쓴 nested\n3. third\n> 인용 quote\n---\n[[카드 제목]] https://example.org/x."));
        QWidget *f = frame(note, 460, 360);
        f->show();
        (void)QTest::qWaitForWindowExposed(f);
        save(f, out, QStringLiteral("note"));
    }
    {
        auto *w = new QWidget;
        auto *col = new QVBoxLayout(w);
        // Both fields share this look. One stays empty to show the placeholder, and the other is
        // filled to show text with a caret.
        text::RuledLook look;
        look.placeholder = QStringLiteral("무엇을 하고 있나요? Type here");
        look.size = 17;
        auto *empty = new text::RuledField(look);
        auto *filled = new text::RuledField(look);
        filled->setText(QStringLiteral("보고서 쓰기 report"));
        auto *title = new text::TitleEditor(22, 1.2, T::ink());
        title->setText(QStringLiteral("긴 제목이 여러 줄로 감기는지 보는 Long title that wraps"));
        col->addWidget(empty);
        col->addWidget(filled);
        col->addWidget(title);
        // These are plain char literals holding UTF-8 bytes, hence the fromUtf8 below.
        for (const char *l : {"☐ 할 일 하나", "☑ 끝낸 일", "· 점 하나", "평문 한 줄"})
            col->addWidget(new text::NotePreviewLine(QString::fromUtf8(l), 15, T::body()));
        QWidget *f = frame(w, 380, 330);
        f->show();
        (void)QTest::qWaitForWindowExposed(f);
        f->activateWindow();
        filled->setFocus();
        // Puts the caret after the third character, at the end of the first word.
        filled->setCursorPosition(3);
        QApplication::processEvents();
        save(f, out, QStringLiteral("fields"));
        // Moves the focus within the same window for a second picture. Events run before the grab,
        // so the caret has left the field above by then.
        title->setFocus();
        QApplication::processEvents();
        save(f, out, QStringLiteral("title-caret"));
    }
    {
        auto *w = new QWidget;
        auto *col = new QVBoxLayout(w);
        // Made without a parent. addLayout below hands it to col, and its widgets then become
        // children of w.
        auto *row = new QHBoxLayout;
        row->addWidget(new theme::IconView(theme::IconView::Kind::CaretDown, T::sub(), QSizeF(20, 14), 1.4));
        row->addWidget(new theme::IconView(theme::IconView::Kind::Folder, T::sub(), QSizeF(12, 10)));
        row->addWidget(new theme::IconView(theme::IconView::Kind::Trash, T::sub(), QSizeF(13, 14)));
        row->addWidget(new theme::Avatar(QStringLiteral("김"), 32, true));
        row->addWidget(new theme::Avatar(QStringLiteral("J"), 32, false));
        // Takes the spare width, so the icons and avatars stay together on the left.
        row->addStretch(1);
        col->addLayout(row);
        col->addWidget(new theme::HoverText(QStringLiteral("모두 보기 See all"), 13, T::dim1(), T::ink(), QFont::Normal, true, true));
        // The action is an empty function, as only the look is wanted here.
        col->addWidget(new theme::UnderlineAction(QStringLiteral("폴더 비우기"), 13, QFont::Medium, T::body(), T::dim3(), T::ink(), [] {}));
        col->addWidget(new text::CheckBoxMark(true, 20));
        col->addWidget(new text::CheckBoxMark(false, 20));
        QWidget *f = frame(w, 300, 260);
        f->show();
        (void)QTest::qWaitForWindowExposed(f);
        save(f, out, QStringLiteral("controls"));
    }
}
