// The floating "+" never lies over an open popover's controls, in the composed window at its
// smallest size and at its default one: a popover, menu or sheet opened over the button's corner
// is what is drawn there and what a press there reaches, from the first frame of its fade on
// (the button makes way rather than showing through it). Once the popover closes the "+" is back
// where it was, and a press on it opens the capture.
#include "app/UIState.h"
#include "store/Store.h"
#include "support/RealApp.h"
#include "support/Wait.h"
#include "ui/kit/OutsideClick.h"
#include "ui/kit/OverlayLayer.h"

#include <QAccessible>
#include <QApplication>
#include <QMainWindow>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using namespace varno;
using namespace Qt::Literals::StringLiterals;

namespace {

QString syllables(int n)
{
    const QString word = u"가나다라마바사아자차카타파하"_s;
    QString out;
    for (int i = 0; i < n; ++i)
        out += word[i % word.size()];
    return out;
}

QWidget *shownNamed(QWidget *window, const QString &objectName)
{
    for (QWidget *w : window->findChildren<QWidget *>(objectName))
        if (w->isVisible())
            return w;
    return nullptr;
}

QRect onScreen(const QWidget *w, const QRect &r)
{
    return QRect(w->mapToGlobal(r.topLeft()), r.size());
}

// The popover, menu or sheet on top of the window's layer: what the rules close.
QWidget *topPopover(QWidget *window)
{
    const kit::OverlayLayer *layer = kit::OverlayLayer::of(window);
    QWidget *out = nullptr;
    for (QWidget *w : layer ? layer->stack() : QList<QWidget *>()) {
        const int z = layer->zOf(w);
        if (z > kit::OverlayLayer::ZCaptureButton && z < kit::OverlayLayer::ZToast)
            out = w;
    }
    return out;
}

// The pressable controls read out inside `in`, with their names.
void controls(QAccessibleInterface *n, QList<QAccessibleInterface *> &out, int depth = 0)
{
    if (!n || !n->isValid() || depth > 60 || n->state().invisible)
        return;
    if (auto *w = qobject_cast<QWidget *>(n->object()); w && !w->isVisible())
        return;
    if (n->actionInterface() && n->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction())
        && n->rect().width() >= 2 && n->rect().height() >= 2)
        out << n;
    for (int i = 0; i < n->childCount(); ++i)
        controls(n->child(i), out, depth + 1);
}

// What lies wrong over the open popover now: the "+" shown over where it takes presses, a
// control of it a press at its middle does not reach.
QStringList faults(QWidget *window, QWidget *popover)
{
    QStringList out;
    const QRect body = onScreen(popover, kit::pressRect(popover));
    if (QWidget *fab = shownNamed(window, u"captureFab"_s)) {
        const QRect face = onScreen(fab, fab->contentsRect());
        if (face.intersects(body))
            out << u"the \"+\" is shown over the popover"_s;
    }
    QList<QAccessibleInterface *> found;
    controls(QAccessible::queryAccessibleInterface(popover), found);
    for (QAccessibleInterface *c : found) {
        const QRect r = c->rect() & body;
        if (r.isEmpty())
            continue;
        QWidget *hit = kit::pressReceiverAt(r.center());
        if (!hit || !(popover == hit || popover->isAncestorOf(hit)))
            out << u"a press on \"%1\" reaches %2"_s.arg(c->text(QAccessible::Name).left(12),
                                                        hit ? QString::fromUtf8(hit->metaObject()->className()) : u"nothing"_s);
    }
    return out;
}

struct Row {
    const char *what;
    std::function<void(AppDelegate &)> open; // opens the popover as the person does
    std::function<void(AppDelegate &)> close;
};

QWidget *named(QWidget *window, const QString &name)
{
    QWidget *found = nullptr;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        QAccessibleInterface *i = w->isVisible() ? QAccessible::queryAccessibleInterface(w) : nullptr;
        if (i && i->text(QAccessible::Name) == name)
            found = w;
    }
    return found;
}

void pressNamed(AppDelegate &a, const QString &name)
{
    QWidget *w = nullptr;
    ASSERT_TRUE(testwait::until([&] { return (w = named(a.window(), name)) != nullptr; }, 3000)) << "no " << name.toStdString();
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

class PlusAside : public testing::TestWithParam<QSize>
{
};

TEST_P(PlusAside, NoPopoverOverTheCornerIsCoveredAndThePlusComesBack)
{
    testapp::RealApp real;
    ASSERT_TRUE(real.seed(testapp::kOnboarded));
    AppDelegate &app = real.launch();
    QMainWindow *window = app.window();
    window->resize(GetParam());
    window->move(0, 0);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(testwait::until([&] { return window->size() == GetParam(); }));
    {
        AppState s = app.store().s();
        Team team = Team::create(u"디자인팀"_s);
        team.desc = syllables(300); // a teammate's, at the length that fills the card
        team.members = {TeamMember::create(u"민지"_s), TeamMember::create(u"준호"_s)};
        s.teams = {team};
        s.activeTeamID = team.id;
        s.teamEnabled = true;
        s.now.reset();
        for (int i = 0; i < 30; ++i)
            s.inbox.append(Card::create(u"할 일 %1"_s.arg(i + 1)));
        app.store().setS(s);
    }
    const std::vector<Row> rows = {
        {"팀 설정, a long description",
         [](AppDelegate &a) {
             a.ui().go(Pane::team);
             pressNamed(a, u"팀 설정"_s);
         },
         [](AppDelegate &a) { pressNamed(a, u"닫기"_s); }},
        {"기존 일 가져오기",
         [](AppDelegate &a) {
             a.store().addFolder(u"집"_s);
             a.ui().go(Pane::works);
             a.ui().setWorksSeg(u"집"_s);
             a.ui().setPickFor(u"집"_s);
         },
         [](AppDelegate &a) { a.ui().setPickFor(std::nullopt); }},
    };
    int overCorner = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(testwait::until([&] { return shownNamed(window, u"captureFab"_s) && !topPopover(window); }, 3000))
            << "no \"+\" to begin with";
        testwait::pastTimers(300);
        QWidget *fab = shownNamed(window, u"captureFab"_s);
        const QRect face = onScreen(fab, fab->contentsRect());
        row.open(app);
        QPointer<QWidget> popover;
        ASSERT_TRUE(testwait::until([&] { return (popover = topPopover(window)) != nullptr; }, 3000)) << "it did not open";
        // From the first turn of its fade to its rest.
        for (const int after : {0, 40, 400}) {
            testwait::pastTimers(after);
            ASSERT_TRUE(popover);
            const QStringList wrong = faults(window, popover);
            EXPECT_TRUE(wrong.isEmpty()) << after << " ms after it opened: " << wrong.join(u"; "_s).toStdString();
        }
        overCorner += onScreen(popover, kit::pressRect(popover)).intersects(face) ? 1 : 0;

        // Closed, the "+" is back where it was, and takes the press.
        row.close(app);
        ASSERT_TRUE(testwait::until([&] { return !topPopover(window); }, 3000)) << "it did not close";
        QWidget *back = nullptr;
        ASSERT_TRUE(testwait::until([&] { return (back = shownNamed(window, u"captureFab"_s)) != nullptr; }, 3000))
            << "the \"+\" stayed hidden";
        EXPECT_EQ(onScreen(back, back->contentsRect()), face);
        testwait::pastTimers(700);
        QTest::mouseClick(back, Qt::LeftButton, {}, back->contentsRect().center());
        EXPECT_TRUE(testwait::until([&] { return app.ui().captureOpen(); }, 3000)) << "a press on the \"+\" opened nothing";
        QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
        ASSERT_TRUE(testwait::until([&] { return !app.ui().captureOpen(); }, 3000)) << "the capture stayed open";
        testwait::pastTimers(300);
    }
    if (GetParam() == QSize(760, 560)) {
        EXPECT_EQ(overCorner, int(rows.size())) << "a popover no longer reaches the corner: the rows prove less";
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PlusAside, testing::Values(QSize(760, 560), QSize(940, 706)),
                         [](const auto &info) { return "w" + std::to_string(info.param.width()); });

} // namespace
