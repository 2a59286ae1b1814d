// Typing into and opening a 2,000-line memo in the memo editor (styling and layout included), and
// merging a change made elsewhere into a 20,000-line one.
#include "model/Text.h"
#include "model/TextMerge.h"
#include "ui/text/MemoEditor.h"
#include "ui/text/MemoTextView.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QClipboard>
#include <QTextBlock>
#include <benchmark/benchmark.h>

using namespace varno;

namespace {

QApplication &app()
{
    static int argc = 1;
    static char name[] = "bench_ui_text";
    static char *argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication *a = [] {
        auto *x = new QApplication(argc, argv);
        Brand::loadFonts();
        return x;
    }();
    return *a;
}

QString bigMemo(int lines)
{
    QStringList out;
    for (int i = 0; i < lines; ++i) {
        switch (i % 10) {
        case 0: out << QStringLiteral("## 구역 %1 Section").arg(i); break;
        case 1: out << QStringLiteral("- [ ] 할 일 %1 to do something").arg(i); break;
        case 2: out << QStringLiteral("- [x] 끝낸 일 %1 done").arg(i); break;
        case 3: out << QStringLiteral("- 점 목록 %1 bullet item").arg(i); break;
        case 4: out << QStringLiteral("1. 번호 %1").arg(i); break;
        case 5: out << QStringLiteral("2. 번호 %1").arg(i); break;
        default:
            out << QStringLiteral("평문 %1 plain text that runs long enough to wrap once in a narrow column of the panel").arg(i);
        }
    }
    return out.join(QLatin1Char('\n'));
}

void typeChar(QWidget *w, QChar c)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &release);
}

void BM_TypeCharInLargeMemo(benchmark::State &state)
{
    app();
    QWidget host;
    host.resize(480, 800);
    text::MemoEditor ed(QStringLiteral("doc"), QString(), &host);
    ed.view()->setGeometry(0, 0, 480, 800);
    ed.setText(bigMemo(2000));
    host.show();
    ed.view()->setFocus();
    // The caret in a numbered run in the middle: renumbering walks the whole memo.
    QTextCursor c(ed.view()->document());
    c.setPosition(ed.view()->document()->findBlockByNumber(1004).position() + 6);
    ed.view()->setTextCursor(c);
    ed.view()->boxLayout()->finish(); // the whole memo laid out: the steady state while typing
    QApplication::processEvents();
    for (auto _ : state) {
        typeChar(ed.view(), QLatin1Char('a'));
        ed.view()->viewport()->repaint(); // a typed character is shown before the next arrives
    }
}
BENCHMARK(BM_TypeCharInLargeMemo)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_OpenLargeMemo(benchmark::State &state)
{
    app();
    const QString memo = bigMemo(2000);
    for (auto _ : state) {
        QWidget host;
        host.resize(480, 800);
        text::MemoEditor ed(QStringLiteral("doc"), QString(), &host);
        ed.view()->setGeometry(0, 0, 480, 800);
        ed.setText(memo);
        benchmark::DoNotOptimize(ed.view()->heightFor(480));
        ed.view()->viewport()->grab(); // the first screenful painted
    }
}
BENCHMARK(BM_OpenLargeMemo)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// For comparison: the same memo with every line laid out before returning (what the idle
// passes after opening add up to).
void BM_OpenLargeMemoFullLayout(benchmark::State &state)
{
    app();
    const QString memo = bigMemo(2000);
    for (auto _ : state) {
        QWidget host;
        host.resize(480, 800);
        text::MemoEditor ed(QStringLiteral("doc"), QString(), &host);
        ed.view()->setGeometry(0, 0, 480, 800);
        ed.setText(memo);
        benchmark::DoNotOptimize(ed.view()->heightFor(480));
        ed.view()->boxLayout()->finish();
    }
}
BENCHMARK(BM_OpenLargeMemoFullLayout)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A short memo with every marker kind, opened as the document panel opens it: its height asked
// for a narrow width first. Run it with a desktop's full font set (FONTCONFIG_FILE) too: the
// hidden markers must not send the font machinery looking for fallbacks.
void BM_OpenShortMarkdownMemo(benchmark::State &state)
{
    app();
    const QString memo = QStringLiteral("- [ ] 정리\n- [x] 초안\n# 제목\n## 둘째 ✅ 🎉\n- 점\n1. 번호\n평문");
    for (auto _ : state) {
        QWidget host;
        host.resize(480, 800);
        text::MemoEditor ed(QStringLiteral("doc"), QString(), &host);
        ed.view()->setGeometry(0, 0, 480, 800);
        ed.setText(memo);
        benchmark::DoNotOptimize(ed.view()->heightFor(100));
        benchmark::DoNotOptimize(ed.view()->heightFor(480));
        ed.view()->viewport()->grab();
    }
}
BENCHMARK(BM_OpenShortMarkdownMemo)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

// Merging two versions of a 20,000-line memo: a few far-apart lines changed on each side, one
// side rewriting every line (the longest search), both adding words to the same 200 lines.
void BM_MergeLongMemo(benchmark::State &state)
{
    const QStringList lines = bigMemo(20000).split(QLatin1Char('\n'));
    QStringList mine = lines, theirs = lines;
    mine[10000] += QStringLiteral(" 오늘");
    if (state.range(0) == 0) {
        theirs[10] = QStringLiteral("- [x] 끝낸 일");
        theirs[19990] += QStringLiteral(" 내일");
    } else if (state.range(0) == 1) {
        for (QString &l : theirs)
            l += QStringLiteral(" ✓");
    } else {
        for (int i = 0; i < 20000; i += 100) { // both add to the same 200 lines
            mine[i] += QStringLiteral(" 오늘");
            theirs[i] += QStringLiteral(" 내일");
        }
    }
    const QString base = lines.join(QLatin1Char('\n')), m = mine.join(QLatin1Char('\n')),
                  t = theirs.join(QLatin1Char('\n'));
    for (auto _ : state)
        benchmark::DoNotOptimize(text::mergeText(base, m, t).text);
}
BENCHMARK(BM_MergeLongMemo)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

// A terminal's coloured output: colour escapes, a bell, tabs and CRLF, `lines` lines (about 40
// bytes each: 10,000 lines are some 400 KB).
QString colouredLog(int lines)
{
    QString out;
    out.reserve(lines * 48);
    for (int i = 0; i < lines; ++i) {
        switch (i % 4) {
        case 0: out += QStringLiteral("\x1b[32mok\x1b[0m\tbuild step %1 완료\r\n").arg(i); break;
        case 1: out += QStringLiteral("\x1b[1;31merror\x1b[0m: 파일 %1 not found\x07\r\n").arg(i); break;
        case 2: out += QStringLiteral("\x1b[33mwarn\x1b[0m\t\tline %1 \x1b[2K\r\n").arg(i); break;
        default: out += QStringLiteral("  %1 plain 평문 line of output\r\n").arg(i);
        }
    }
    return out;
}

// The paste into an empty memo as Ctrl+V lands it: cleaned to the memo's form, inserted, styled,
// laid out and handed on as the person's edit. Args: lines, and 1 for the coloured log (0 plain).
void BM_PasteLongLog(benchmark::State &state)
{
    app();
    const int lines = int(state.range(0));
    QString log = colouredLog(lines);
    if (state.range(1) == 0)
        log = Text::memoForm(log);
    for (auto _ : state) {
        QWidget host;
        host.resize(480, 800);
        text::MemoEditor ed(QStringLiteral("doc"), QString(), &host);
        ed.view()->setGeometry(0, 0, 480, 800);
        QString reported;
        ed.onChange = [&](const QString &t) { reported = t; };
        host.show();
        ed.view()->setFocus();
        QApplication::clipboard()->setText(log);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
        QApplication::sendEvent(ed.view(), &press);
        ed.view()->boxLayout()->finish();
        benchmark::DoNotOptimize(reported.size());
    }
    state.SetLabel(QStringLiteral("%1 KB").arg(log.toUtf8().size() / 1024).toStdString());
}
BENCHMARK(BM_PasteLongLog)
    ->Args({5000, 1})
    ->Args({10000, 1})
    ->Args({10000, 0})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace
