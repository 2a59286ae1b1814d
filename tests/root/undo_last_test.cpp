// Ctrl+Z in the composed application takes back the person's own last act and says which: a
// finish they pressed (in the window or on the check-in card), or a card they threw away after
// it. An assistant's finish is not theirs to take back, and the trash that came after a finish
// is what goes first.
#include "automation/ControlCommands.h"
#include "model/Uuid.h"
#include "support/RealApp.h"
#include "support/Wait.h"
#include "OpenCard.h"
#include "ui/now/CheckInPanel.h"

#include <QAction>
#include <QApplication>
#include <QJsonObject>
#include <QTest>
#include <gtest/gtest.h>

using namespace varno;
using namespace Qt::Literals::StringLiterals;

namespace {

enum class Finisher { person, assistant, checkIn };

struct Row {
    Finisher by;
    bool trashAfter; // the person throws another card away after the finish, then Ctrl+Z
};

const char *name(Finisher f)
{
    switch (f) {
    case Finisher::person: return "person";
    case Finisher::assistant: return "assistant";
    case Finisher::checkIn: return "checkIn";
    }
    return "?";
}

std::ostream &operator<<(std::ostream &o, const Row &r)
{
    return o << name(r.by) << (r.trashAfter ? ", then the person's trash" : ", at once");
}

bool inTrash(const Store &store, const QUuid &id)
{
    for (const Card &c : store.s().trash)
        if (c.id == id)
            return true;
    return false;
}

bool finished(const Store &store, const QString &title)
{
    for (const HistoryItem &h : store.s().history)
        if (h.title == title && h.state == HistoryState::done)
            return true;
    return false;
}

class UndoLast : public testing::TestWithParam<Row>
{
};

TEST_P(UndoLast, CtrlZTakesBackThePersonsLastActAndSaysIt)
{
    const Row row = GetParam();
    testapp::RealApp real;
    ASSERT_TRUE(real.seed(testapp::kOnboarded));
    AppDelegate &app = real.launch();
    Store &store = app.store();
    QWidget *window = app.window();
    const std::optional<Card> a = store.addToInbox(u"기획안"_s);
    const std::optional<Card> t = store.addToInbox(u"버릴 카드"_s);
    ASSERT_TRUE(a && t);
    store.startCard(*store.card(a->id));
    app.ui().go(Pane::works);
    ASSERT_TRUE(testapp::showActive(window));

    switch (row.by) {
    case Finisher::person:
        app.action(u"menuFinish"_s)->trigger();
        break;
    case Finisher::assistant:
        ASSERT_TRUE(ControlCommands(store).handle({{u"cmd"_s, u"finish"_s}}).value(u"ok"_s).toBool());
        break;
    case Finisher::checkIn: {
        auto *checkIn = dynamic_cast<now::CheckInPanel *>(app.notify());
        ASSERT_NE(checkIn, nullptr);
        app.showElapsed(*store.s().now, 62);
        ASSERT_TRUE(waitFor([&] { return checkIn->visible(); }, 5000));
        checkIn->model().callbacks.onFinish(checkIn->model().item());
        break;
    }
    }
    ASSERT_TRUE(waitFor([&] { return !store.s().now; }, 3000));
    ASSERT_TRUE(finished(store, u"기획안"_s));

    if (row.trashAfter) {
        doc::DocPanel *panel = testapp::openCardPanel(app, t->id);
        ASSERT_TRUE(panel);
        panel->dropCard(); // "안 하기로 함"
        ASSERT_TRUE(waitFor([&] { return inTrash(store, t->id); }, 3000));
    }

    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    window->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(window->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(testwait::pastTimers(0));

    if (row.trashAfter) {
        // The trash goes back; the finish before it stays.
        EXPECT_FALSE(inTrash(store, t->id)) << "the card thrown away stayed in the trash";
        EXPECT_TRUE(store.card(t->id));
        EXPECT_FALSE(store.s().now) << "an older finish came back as the now item";
        EXPECT_TRUE(finished(store, u"기획안"_s)) << "the undo reached past the trash to the finish";
        EXPECT_EQ(store.toast(), u"‘버릴 카드’ 버린 것을 되돌렸습니다."_s);
        return;
    }
    if (row.by == Finisher::assistant) {
        // Not the person's act: nothing taken back, nothing said of it.
        EXPECT_FALSE(store.s().now) << "Ctrl+Z took back an assistant's finish";
        EXPECT_TRUE(finished(store, u"기획안"_s));
        EXPECT_FALSE(store.toast().contains(u"되돌렸"_s)) << store.toast().toStdString();
        return;
    }
    ASSERT_TRUE(store.s().now) << "the person's finish was not taken back";
    EXPECT_EQ(store.s().now->title, u"기획안"_s);
    EXPECT_FALSE(finished(store, u"기획안"_s));
    EXPECT_EQ(store.toast(), u"‘기획안’ 끝낸 것을 되돌렸습니다."_s);
}

std::vector<Row> rows()
{
    std::vector<Row> out;
    for (const Finisher f : {Finisher::person, Finisher::assistant, Finisher::checkIn})
        for (const bool trash : {false, true})
            out.push_back({f, trash});
    return out;
}

std::string rowName(const testing::TestParamInfo<Row> &info)
{
    return std::string(name(info.param.by)) + (info.param.trashAfter ? "_afterOwnTrash" : "_atOnce");
}

INSTANTIATE_TEST_SUITE_P(Acts, UndoLast, testing::ValuesIn(rows()), rowName);

} // namespace
