// Palette, fonts, caret geometry, small controls, outside-click dismissal and the view kit.
#include "ui/kit/FloatingWindow.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Shapes.h"
#include "ui/text/Caret.h"
#include "ui/text/CaretOverlay.h"
#include "ui/text/CheckBoxMark.h"
#include "ui/text/MemoFocus.h"
#include "ui/text/MemoTextView.h"
#include "ui/theme/Controls.h"
#include "ui/theme/Theme.h"

#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QLineEdit>
#include <QPainter>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QPushButton>
#include <QStyle>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "ui/support.h"

using namespace varno;

namespace {

TEST(ThemeTest, AccentParsing)
{
    T::setAccent(u"  #3f7d5e  ");
    EXPECT_EQ(T::accentHex(), 0x3F7D5Eu);
    EXPECT_EQ(T::accent(), QColor(0x3F, 0x7D, 0x5E));
    for (const char16_t *bad : {u"", u"#", u"##3f7d5e", u"3f7g5e", u"123456789", u"3f7d5e\n"}) {
        T::setAccent(bad);
        EXPECT_EQ(T::accentHex(), 0x3F7D5Eu);
    }
    T::setAccent(u"ff123456");
    EXPECT_EQ(T::accentHex(), 0xFF123456u);
    EXPECT_EQ(T::accent(), QColor(0x12, 0x34, 0x56));
    T::setAccent(u"#a2581f");
}

TEST(ThemeTest, FontsStepsAndLineBox)
{
    EXPECT_EQ(Brand::nsFont(13, 600), Brand::nsFont(13, 600));
    EXPECT_EQ(Brand::stepFor(QFont::Black), 700);
    EXPECT_EQ(Brand::stepFor(QFont::Light), 400);
    EXPECT_EQ(Brand::stepFor(QFont::DemiBold), 600);
    EXPECT_EQ(Brand::stepFor(QFont::Medium), 500);
    EXPECT_EQ(Brand::nsFont(13, 450).weight(), QFont::Normal); // an unknown step reads as regular
    if (Brand::hasLatin()) {
        EXPECT_TRUE(Brand::nsFont(15, 400).families().contains(Brand::latinFamily()));
        EXPECT_EQ(Brand::nsFont(15, 400).families().value(1), Brand::koreanFamily());
    }
    const qreal box = Brand::lineBox(14);
    EXPECT_EQ(box, std::floor(box));
    const QFontMetricsF fm(Brand::nsFont(14, 400));
    EXPECT_GE(box, fm.ascent() + fm.descent());
    EXPECT_EQ(Brand::lineBox(14), box);
}

// Monospaced labels with Hangul: digits and Latin letters stay fixed-pitch, each syllable comes
// from the Korean face at its own advance, and the tracking adds exactly its amount per letter
// (a full-width CJK face from the system's fallback spread the syllables half an em apart).
TEST(ThemeTest, MonoLabelsTakeHangulFromTheKoreanFaceAtTheirTracking)
{
    if (Brand::koreanFamily().isEmpty())
        GTEST_SKIP() << "no Korean face";
    const qreal size = 10, track = 1.4;
    for (const QString &label : {QStringLiteral("지금 하는 일 · 모아둔 일"), QStringLiteral("방금 끝냈어요"),
                                 QStringLiteral("내려놓는 중"), QStringLiteral("12월 12일 토")}) {
        QFont mono = Brand::monoFont(size);
        const QFontMetricsF plain(mono);
        mono.setLetterSpacing(QFont::AbsoluteSpacing, track);
        const QFontMetricsF tracked(mono);
        const QFontMetricsF korean(Brand::koreanFont(size, 400));
        for (QChar c : label) {
            const QString one(c);
            EXPECT_NEAR(tracked.horizontalAdvance(one) - plain.horizontalAdvance(one), track, 0.05) << qPrintable(label);
            if (c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3) {
                EXPECT_NEAR(plain.horizontalAdvance(one), korean.horizontalAdvance(one), 0.05)
                    << qPrintable(label) << " " << qPrintable(one);
            }
        }
        // The glyphs of every syllable are drawn from the Korean face.
        QTextLayout tl(label, mono);
        tl.beginLayout();
        tl.createLine();
        tl.endLayout();
        for (const QGlyphRun &run : tl.glyphRuns()) {
            const QString fam = run.rawFont().familyName();
            EXPECT_TRUE(fam == Brand::koreanFamily() || fam == Brand::monoFamily()) << qPrintable(label) << ": " << qPrintable(fam);
        }
    }
    EXPECT_EQ(QFontMetricsF(Brand::monoFont(10)).horizontalAdvance(QStringLiteral("1")),
              QFontMetricsF(Brand::monoFont(10)).horizontalAdvance(QStringLiteral("W")));
}

// The word space of a monospaced label is the Korean face's: the fixed-pitch space, as wide as a
// digit, stood between Hangul words like a double space ("지금  하는  일").
TEST(ThemeTest, MonoLabelsSpaceWordsAsTheKoreanFaceDoes)
{
    if (Brand::koreanFamily().isEmpty())
        GTEST_SKIP() << "no Korean face";
    const qreal korean = QFontMetricsF(Brand::koreanFont(10, 400)).horizontalAdvance(QLatin1Char(' '));
    for (const qreal track : {0.0, 1.4}) {
        QFont mono = Brand::monoFont(10);
        mono.setLetterSpacing(QFont::AbsoluteSpacing, track);
        const QFontMetricsF fm(mono);
        const qreal space = fm.horizontalAdvance(QStringLiteral("지금 하는 일")) - fm.horizontalAdvance(QStringLiteral("지금하는일"));
        EXPECT_NEAR(space / 2, korean + track, 0.1) << track;
        // Between digits and Latin letters too, and the digits keep their fixed pitch.
        const qreal latin = fm.horizontalAdvance(QStringLiteral("12 ab")) - fm.horizontalAdvance(QStringLiteral("12ab"));
        EXPECT_NEAR(latin, korean + track, 0.1) << track;
    }
    // Code in a memo keeps the fixed-pitch space: its columns line up.
    const QFont code = Brand::codeFont(10);
    EXPECT_EQ(QFontMetricsF(code).horizontalAdvance(QLatin1Char(' ')), QFontMetricsF(code).horizontalAdvance(QLatin1Char('1')));
}

TEST(ThemeTest, FontCacheIsBounded)
{
    // A title whose size follows the window width asks for a new size on every pixel.
    for (int i = 0; i < 2000; ++i)
        (void)Brand::nsFont(20 + i * 0.01, 500);
    EXPECT_LE(Brand::fontCacheSize(), Brand::fontCacheLimit());
}

TEST(CaretTest, GeometryRules)
{
    struct Case {
        qreal x, baseline, size;
        QRectF rect;
    } cases[] = {
        {10.2, 30, 14, QRectF(11, 17, 1.5, 15)},  // 30 − 12.6 = 17.4 → 17; 1.1 × 14 = 15.4 → 15
        {0, 20, 13, QRectF(1, 8, 1.5, 14)},       // 20 − 11.7 = 8.3 → 8; 14.3 → 14
        {5.5, 10.5, 10, QRectF(6, 2, 1.5, 11)},   // 10.5 − 9 = 1.5 → 2 (half away from zero)
    };
    for (const Case &c : cases)
        EXPECT_EQ(text::caretGeometry(c.x, c.baseline, c.size), c.rect);
}

TEST(CaretTest, ViewCaretFollowsFontSizeAndBlinks)
{
    QWidget host;
    auto *view = new text::MemoTextView(&host);
    view->setGeometry(0, 0, 300, 200);
    host.resize(300, 200);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    host.activateWindow();
    view->setFocus();
    view->setPlainTextQuietly(QStringLiteral("# Head\nbody"));
    view->restyle();
    QTextCursor c(view->document());
    c.setPosition(4); // inside the heading text
    view->setTextCursor(c);
    auto r = view->painter().rect();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->height(), 22); // 1.1 × 20
    EXPECT_EQ(r->width(), 1.5);
    c.setPosition(9); // body line, 14.5 pt
    view->setTextCursor(c);
    r = view->painter().rect();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->height(), 16); // 15.95 → 16
    EXPECT_TRUE(view->painter().on());
    // It stands at the insertion point the toolkit computes, line by line.
    for (int pos : {7, 9, 11}) {
        c.setPosition(pos);
        view->setTextCursor(c);
        EXPECT_NEAR(view->caretSpot().x, view->cursorRect().x(), 1.0) << pos;
    }
    // A selection hides the caret.
    c.setPosition(7, QTextCursor::KeepAnchor);
    view->setTextCursor(c);
    EXPECT_FALSE(view->caretActive());
}

TEST(CheckBoxTest, Metrics)
{
    EXPECT_EQ(text::CheckBox::side(14.5), 12);
    auto split = text::CheckBox::split(QStringLiteral("  ☑ done"));
    ASSERT_TRUE(split.has_value());
    EXPECT_TRUE(split->checked);
    EXPECT_EQ(split->rest, QStringLiteral("done"));
    EXPECT_TRUE(text::CheckBox::split(QStringLiteral("☐")).has_value());
    EXPECT_FALSE(text::CheckBox::split(QStringLiteral("\t☐ a")).has_value());
    EXPECT_FALSE(text::CheckBox::split(QStringLiteral("☐a")).has_value());
}

// The content of a popover with a toggle that opens and closes it.
struct Popover {
    QWidget window;
    QPushButton *toggle;
    QPushButton *other;
    QWidget *content;
    theme::DismissOnOutsideClick *dismiss;
    qint64 clock = 0;
    int otherClicks = 0;
    Popover()
    {
        window.resize(400, 300);
        toggle = new QPushButton(QStringLiteral("toggle"), &window);
        toggle->setGeometry(10, 10, 80, 30);
        other = new QPushButton(QStringLiteral("row"), &window);
        other->setGeometry(10, 200, 80, 30);
        content = new QWidget(&window);
        content->setGeometry(150, 50, 200, 100);
        content->hide();
        QObject::connect(toggle, &QPushButton::clicked, [this] { content->setVisible(!content->isVisible()); });
        QObject::connect(other, &QPushButton::clicked, [this] { ++otherClicks; });
        dismiss = new theme::DismissOnOutsideClick(content, [this] { content->hide(); });
        dismiss->now = [this] { return clock; };
        dismiss->ignore(toggle);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }
};

TEST(DismissTest, OutsideClickRules)
{
    Popover p;
    QTest::mouseClick(p.toggle, Qt::LeftButton);
    ASSERT_TRUE(p.content->isVisible());
    // Within 0.35 s of appearing a release outside is ignored, and still reaches its target.
    p.clock += 200;
    QTest::mouseClick(p.other, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(p.content->isVisible());
    EXPECT_EQ(p.otherClicks, 1);
    // Later, a click outside dismisses it and still selects what it hit.
    p.clock += 400;
    QTest::mouseClick(p.other, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(p.content->isVisible());
    EXPECT_EQ(p.otherClicks, 2);
    // Clicking the toggle while open closes it and does not reopen it.
    QTest::mouseClick(p.toggle, Qt::LeftButton);
    ASSERT_TRUE(p.content->isVisible());
    p.clock += 1000;
    QTest::mouseClick(p.toggle, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(p.content->isVisible());
    // A click inside never dismisses; a right click outside does.
    QTest::mouseClick(p.toggle, Qt::LeftButton);
    p.clock += 1000;
    QTest::mouseClick(p.content, Qt::LeftButton, {}, QPoint(20, 20));
    QApplication::processEvents();
    EXPECT_TRUE(p.content->isVisible());
    QTest::mouseClick(&p.window, Qt::RightButton, {}, QPoint(380, 280));
    QApplication::processEvents();
    EXPECT_FALSE(p.content->isVisible());
    // A drag that began in a field (which keeps its release): the release goes to the field,
    // and counts where the pointer is (over the content: stays; elsewhere: dismisses).
    auto *field = new QLineEdit(QStringLiteral("select me"), &p.window);
    field->setGeometry(10, 250, 100, 24);
    field->show();
    QTest::mouseClick(p.toggle, Qt::LeftButton);
    p.clock += 1000;
    const QPoint overContent = field->mapFrom(&p.window, QPoint(200, 100));
    const QPoint overNothing = field->mapFrom(&p.window, QPoint(300, 280));
    QTest::mousePress(field, Qt::LeftButton, {}, QPoint(5, 10));
    QTest::mouseRelease(field, Qt::LeftButton, {}, overContent);
    QApplication::processEvents();
    EXPECT_TRUE(p.content->isVisible());
    QTest::mousePress(field, Qt::LeftButton, {}, QPoint(5, 10));
    QTest::mouseRelease(field, Qt::LeftButton, {}, overNothing);
    QApplication::processEvents();
    EXPECT_FALSE(p.content->isVisible());
    // Show, hide, show: one filter.
    p.content->show();
    p.content->hide();
    p.content->show();
    EXPECT_TRUE(p.dismiss->monitoring());
    p.content->hide();
    EXPECT_FALSE(p.dismiss->monitoring());
}

TEST(ControlsTest, HoverTextTallFrameTakesClicks)
{
    int clicks = 0;
    theme::HoverText t(QStringLiteral("보기"), 11, T::dim1(), T::ink(), QFont::Normal, true, false, [&] { ++clicks; });
    t.resize(t.sizeHint());
    EXPECT_GE(t.height(), 30);
    t.show();
    QTest::mouseClick(&t, Qt::LeftButton, {}, QPoint(t.width() - 1, 2));
    EXPECT_EQ(clicks, 1);
}

TEST(ControlsTest, HoverTextShowsRecordTextOnOneLine)
{
    // A name with a line break and a right-to-left override reads and measures as one plain line.
    theme::HoverText t(QStringLiteral("팀\n이름\u202Eabc"), 12, T::dim1(), T::ink());
    const QString flat = QStringLiteral("팀 이름abc");
    const auto name = [&] { return QAccessible::queryAccessibleInterface(&t)->text(QAccessible::Name); };
    EXPECT_EQ(name(), flat);
    EXPECT_EQ(t.sizeHint().height(), theme::HoverText(flat, 12, T::dim1(), T::ink()).sizeHint().height());
    t.setText(QStringLiteral("a\r\nb"));
    EXPECT_EQ(name(), QStringLiteral("a b"));
}

TEST(ControlsTest, PulseRestartsOnlyOnChange)
{
    QWidget host;
    auto *pulse = new theme::PulseLayerView(&host);
    host.show();
    pulse->placeAround(QRectF(50, 50, 10, 10));
    pulse->configure(QColor(162, 88, 31, 71), 2.6, 2.4);
    const int starts = pulse->restarts();
    pulse->configure(QColor(162, 88, 31, 71), 2.6, 2.4);
    EXPECT_EQ(pulse->restarts(), starts);
    pulse->configure(QColor(0, 0, 0, 71), 2.6, 2.4);
    EXPECT_EQ(pulse->restarts(), starts + 1);
    EXPECT_GE(pulse->width(), 26); // room for the grown ring
    pulse->hide();
    EXPECT_FALSE(pulse->running());
    pulse->show();
    EXPECT_TRUE(pulse->running());
}

TEST(MemoFocusTest, LeavingIsDelayedAndResetIsImmediate)
{
    QWidget host;
    auto *a = new text::MemoTextView(&host);
    auto *b = new text::MemoTextView(&host);
    a->memoID = QStringLiteral("doc");
    b->memoID = QStringLiteral("team");
    b->move(0, 100);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    host.activateWindow();
    text::MemoFocus &f = text::MemoFocus::shared();
    QStringList seen;
    auto conn = QObject::connect(&f, &text::MemoFocus::activeChanged, [&] { seen << f.active().value_or(QStringLiteral("none")); });
    a->setFocus();
    b->setFocus(); // moves between memos without passing through none
    ASSERT_TRUE(testwait::pastTimers(text::MemoFocus::leaveMs));
    EXPECT_FALSE(seen.contains(QStringLiteral("none")));
    EXPECT_EQ(seen.value(seen.size() - 1), QStringLiteral("team"));
    EXPECT_EQ(f.active(), QStringLiteral("team"));
    f.reset();
    EXPECT_EQ(f.active(), std::nullopt);
    EXPECT_FALSE(b->hasFocus());
    QObject::disconnect(conn);
}

TEST(KitTest, ShapesAndShadowCache)
{
    const QPainterPath p = kit::Shapes::continuousRect(QRectF(0, 0, 100, 40), 10);
    EXPECT_TRUE(p.contains(QPointF(50, 20)));
    EXPECT_FALSE(p.contains(QPointF(0.5, 0.5))); // the corner is cut
    EXPECT_NEAR(p.boundingRect().width(), 100, 0.01);
    const int before = kit::Shapes::shadowCacheSize();
    const QPixmap a = kit::Shapes::shadowPixmap(QSizeF(80, 30), 22, 12, QColor(0, 0, 0, 36), 1);
    const QPixmap b = kit::Shapes::shadowPixmap(QSizeF(80, 30), 22, 12, QColor(0, 0, 0, 36), 1);
    EXPECT_EQ(a.cacheKey(), b.cacheKey());
    EXPECT_EQ(kit::Shapes::shadowCacheSize(), before + 1);
    for (int i = 0; i < 200; ++i)
        (void)kit::Shapes::shadowPixmap(QSizeF(10 + i, 10), 4, 4, Qt::black, 1);
    EXPECT_LE(kit::Shapes::shadowCacheSize(), 64);
}

TEST(KitTest, MotionCurveAndFadeKeepsWidgetUntilDone)
{
    const QEasingCurve c = kit::Motion::standard();
    EXPECT_NEAR(c.valueForProgress(0), 0, 1e-6);
    EXPECT_NEAR(c.valueForProgress(1), 1, 1e-6);
    EXPECT_GT(c.valueForProgress(0.2), 0.6); // fast start, soft landing
    QWidget host;
    auto *w = new QWidget(&host);
    host.show();
    bool done = false;
    kit::Motion::fadeOut(w, 50, QPoint(0, 6), [&] { done = true; });
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(waitFor([&] { return done; }));
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->graphicsEffect(), nullptr);
}

TEST(KitTest, InterruptedSlideComesBackToItsHome)
{
    QWidget host;
    host.resize(200, 200);
    auto *w = new QWidget(&host);
    w->setGeometry(20, 30, 50, 50);
    host.show();
    const QPoint home(20, 30);
    // Out with a slide, cut short by an in with a slide, then by one without: each lands at home.
    for (const QPoint lastOffset : {QPoint(0, 8), QPoint()}) {
        bool done = false;
        kit::Motion::fadeOut(w, 400, QPoint(0, 20));
        ASSERT_TRUE(waitFor([&] { return w->pos() != home; }));
        kit::Motion::fadeIn(w, 60, lastOffset, [&] { done = true; });
        ASSERT_TRUE(waitFor([&] { return done; }));
        EXPECT_EQ(w->pos(), home);
        EXPECT_TRUE(w->isVisible());
    }
    // A fade-out cut short by another fade-out still puts the hidden widget back home.
    bool done = false;
    kit::Motion::fadeOut(w, 400, QPoint(0, 20));
    ASSERT_TRUE(waitFor([&] { return w->pos() != home; }));
    kit::Motion::fadeOut(w, 60, QPoint(0, 20), [&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->pos(), home);
}

// A widget fading out lets a press through to what shows under it (the button under a closing
// overlay); shown again, by a fade or plainly, it takes presses again. One made to let them
// through for good keeps that.
TEST(KitTest, AWidgetFadingOutLetsPressesThrough)
{
    QWidget host;
    host.resize(200, 200);
    auto *under = new QWidget(&host);
    under->setGeometry(0, 0, 200, 200);
    auto *over = new QWidget(&host);
    over->setGeometry(0, 0, 200, 200);
    host.show();
    const QPoint at(100, 100);
    ASSERT_EQ(host.childAt(at), over);
    bool done = false;
    kit::Motion::fadeOut(over, 400);
    EXPECT_TRUE(over->isVisible());
    EXPECT_EQ(host.childAt(at), under) << "a press on the fading widget is taken by it";
    kit::Motion::fadeIn(over, 30, QPoint(), [&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_EQ(host.childAt(at), over);
    done = false;
    kit::Motion::fadeOut(over, 30, QPoint(), [&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    over->show();
    EXPECT_EQ(host.childAt(at), over) << "shown plainly after a fade out, it still lets presses through";
    over->setAttribute(Qt::WA_TransparentForMouseEvents);
    done = false;
    kit::Motion::fadeOut(over, 30, QPoint(), [&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    over->show();
    EXPECT_TRUE(over->testAttribute(Qt::WA_TransparentForMouseEvents));
}

// A settings portal on a private bus, answering from its own thread (the reader blocks).
class FakePortal : public QDBusVirtualObject
{
public:
    QVariant answer; // invalid: an error reply
    bool wrapTwice = false;
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &m, const QDBusConnection &bus) override
    {
        if (m.member() != QStringLiteral("Read"))
            return false;
        if (m.arguments() != QVariantList{QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations")}) {
            bus.send(m.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such key")));
            return true;
        }
        if (!answer.isValid()) {
            bus.send(m.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("unset")));
            return true;
        }
        QVariant v = QVariant::fromValue(QDBusVariant(answer));
        if (wrapTwice)
            v = QVariant::fromValue(QDBusVariant(v));
        bus.send(m.createReply(v));
        return true;
    }
};

// The portal's answer, waited for here (the application never waits for it).
std::optional<bool> desktopReducesMotion(const QDBusConnection &bus, int timeoutMs = 250)
{
    bool done = false;
    std::optional<bool> got;
    kit::Motion::askDesktopReducesMotion(bus, timeoutMs, [&](std::optional<bool> answer) {
        got = answer;
        done = true;
    });
    (void)waitFor([&] { return done; }, timeoutMs + 5000);
    return got;
}

TEST(KitTest, ReduceMotionFollowsTheDesktopSettingsPortal)
{
    const QDBusConnection none(QStringLiteral("ui-test-no-bus"));
    EXPECT_EQ(desktopReducesMotion(none), std::nullopt);

    // A bus that starts no services: on a machine with a portal installed, the first question
    // would start the real one, which then holds the name the fake portal below asks for.
    QTemporaryDir busDir;
    ASSERT_TRUE(busDir.isValid());
    QFile config(busDir.filePath(QStringLiteral("bus.conf")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                 "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                 "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                 "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    config.close();
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config.fileName(),
                                                 QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    ASSERT_TRUE(daemon.waitForStarted()) << "dbus-daemon is missing";
    ASSERT_TRUE(daemon.waitForReadyRead(5000));
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    QDBusConnection client = QDBusConnection::connectToBus(address, QStringLiteral("ui-test-client"));
    ASSERT_TRUE(client.isConnected());
    // No portal on the bus: no answer, and no long wait either.
    EXPECT_EQ(desktopReducesMotion(client), std::nullopt);

    QDBusConnection server = QDBusConnection::connectToBus(address, QStringLiteral("ui-test-portal"));
    QThread thread;
    thread.start();
    auto *portal = new FakePortal;
    portal->moveToThread(&thread);
    ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    ASSERT_TRUE(server.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), portal));
    struct Case {
        QVariant answer;
        bool wrapTwice;
        std::optional<bool> reduce;
    };
    for (const Case &c : {Case{false, false, true}, Case{true, false, false}, Case{false, true, true},
                          Case{QStringLiteral("off"), false, std::nullopt}, Case{QVariant(), false, std::nullopt}}) {
        portal->answer = c.answer;
        portal->wrapTwice = c.wrapTwice;
        EXPECT_EQ(desktopReducesMotion(client, 2000), c.reduce) << c.answer.toString().toStdString();
    }
    server.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    QDBusConnection::disconnectFromBus(QStringLiteral("ui-test-portal"));
    QDBusConnection::disconnectFromBus(QStringLiteral("ui-test-client"));
    thread.quit();
    thread.wait();
    delete portal;
    daemon.kill();
    daemon.waitForFinished();
}

} // namespace

namespace {

TEST(ControlsTest, BlurWatcherCommitsOnClicksOutsideTheField)
{
    QWidget w;
    w.resize(300, 200);
    auto *field = new QLineEdit(&w);
    field->setGeometry(10, 10, 200, 24);
    auto *elsewhere = new QWidget(&w);
    elsewhere->setGeometry(10, 100, 200, 60);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    field->setFocus();
    int commits = 0;
    theme::EditingBlurWatcher watcher;
    watcher.commit = [&] { ++commits; };
    watcher.setEditing(true);
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(5, 5));
    QApplication::processEvents();
    EXPECT_EQ(commits, 0);
    QTest::mouseClick(elsewhere, Qt::LeftButton, {}, QPoint(5, 5));
    QApplication::processEvents();
    EXPECT_EQ(commits, 1);
    watcher.setEditing(false);
    QTest::mouseClick(elsewhere, Qt::LeftButton, {}, QPoint(5, 5));
    QApplication::processEvents();
    EXPECT_EQ(commits, 1);
}

TEST(KitTest, FloatingWindowWithoutCompositorIsOpaqueAndShowsWithoutFocus)
{
    kit::FloatingWindow panel;
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(panel.opaque()); // offscreen: no compositing manager
    panel.resize(100, 60);
    panel.fadeIn(260);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_DOUBLE_EQ(panel.windowOpacity(), 1.0); // instant without a compositor
    panel.fadeOut(140);
    EXPECT_FALSE(panel.isVisible());
}

TEST(ControlsTest, AvatarInitialColours)
{
    QImage img(40, 40, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    theme::Avatar::paint(p, QRectF(0, 0, 40, 40), QStringLiteral("K"), true, {});
    p.end();
    EXPECT_EQ(QColor(img.pixel(20, 3)).rgb(), T::accent().rgb()); // the disc, away from the letter
    QImage other(40, 40, QImage::Format_ARGB32);
    other.fill(Qt::transparent);
    QPainter q(&other);
    theme::Avatar::paint(q, QRectF(0, 0, 40, 40), QStringLiteral("K"), false, {});
    q.end();
    EXPECT_EQ(QColor(other.pixel(20, 3)).rgb(), T::hover().rgb());
}

} // namespace

namespace {

TEST(CaretOverlayTest, PlainFieldGetsOurCaret)
{
    QWidget w;
    w.resize(300, 60);
    auto *field = new QLineEdit(&w);
    field->setGeometry(10, 10, 200, 28);
    field->setText(QStringLiteral("abc"));
    auto *overlay = text::CaretOverlay::attach(field);
    EXPECT_EQ(text::CaretOverlay::attach(field), overlay); // a second attach reuses it
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    field->setFocus();
    field->setCursorPosition(3);
    QApplication::processEvents();
    auto r = overlay->painter().rect();
    ASSERT_TRUE(r.has_value());
    const QRect qt = field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    EXPECT_NEAR(r->x(), qt.center().x() + 1, 1.5);
    EXPECT_EQ(field->style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, field), 0);
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents)); // clicks reach the field
}

TEST(ControlsTest, HoverInkTurnsInkUnderPointer)
{
    qputenv("VARNO_REDUCE_MOTION", "1");
    QWidget w;
    theme::HoverInk ink(&w, T::dim2());
    EXPECT_EQ(w.palette().color(QPalette::WindowText), T::dim2());
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&w, &enter);
    EXPECT_EQ(w.palette().color(QPalette::WindowText), T::ink());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&w, &leave);
    EXPECT_EQ(w.palette().color(QPalette::WindowText), T::dim2());
    qputenv("VARNO_REDUCE_MOTION", "0");
}

} // namespace
