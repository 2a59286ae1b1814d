// Renders each control to a PNG under the offscreen platform, for looking at, not for asserting.
// Usage: ui_shots <out-dir>
#include "ui/text/MemoEditor.h"
#include "ui/text/MemoFocus.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Puts sample controls in themed frames, shows each frame so that its layout runs, and grabs it
// into a PNG. Each block in main makes one picture and shares only the output folder with the
// others.
void save(QWidget *w, const QString &dir, const QString &name)
{
    w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

QWidget *frame(QWidget *content, int w, int h)
{
    auto *f = new QWidget;
    f->setAutoFillBackground(true);
    QPalette p = f->palette();
    p.setColor(QPalette::Window, T::window());
    f->setPalette(p);
    auto *l = new QVBoxLayout(f);
    // The margin comes out of the frame's size: 420 by 560 leaves the content 388 by 528.
    l->setContentsMargins(16, 16, 16, 16);
    l->addWidget(content);
    f->resize(w, h);
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("shots");
    QDir().mkpath(out);
    // Needs the QApplication above, and comes before the widgets so that their text is measured
    // with these fonts.
    Brand::loadFonts();

    {
        auto *area = new text::MemoArea(QStringLiteral("doc"), QStringLiteral("메모를 남겨두세요."));
        area->setText(QStringLiteral("# 오늘 할 일 Plan\n소개 intro 문장입니다\n- [x] 우유 사기 milk\n- [ ] 빵 bread\n- [ ] \n- 점 목록 bullet\n- 둘째\n1. 첫째 first\n2. 둘째 second\n## 제목 둘\n### 제목 셋\n# \n평문 plain text that wraps across the line because it is long enough to wrap."));
        QWidget *f = frame(area, 420, 560);
        f->show();
        (void)QTest::qWaitForWindowExposed(f);
        area->editor()->view()->setFocus();
        QTextCursor c = area->editor()->view()->textCursor();
        c.setPosition(30);
        area->editor()->view()->setTextCursor(c);
        // Lets work queued by the focus and caret changes run before the grab.
        QApplication::processEvents();
        save(f, out, QStringLiteral("memo"));
    }
    {
        auto *pill = new text::MemoToolPill;
        QWidget *f = frame(pill, 320, 110);
        f->show();
        QApplication::processEvents();
        save(f, out, QStringLiteral("pill"));
    }
    return 0;
}
