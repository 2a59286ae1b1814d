// The account pane's update line and the names its controls are read by, against the
// in-memory backend.
#include "team/FakeBackend.h"

#include "AccountApp.h"
#include "ui/account/PhotoCropSheet.h"
#include "ui/account/UpdateLine.h"

#include <QSlider>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace accounttest;
using namespace varno;
using namespace varno::account;
using teamtest::FakeBackend;
using teamtest::FakeServer;

namespace {

// Each app made here talks to the one server held by the fixture, and gets a path of its own under
// the temporary folder, named after it.
class UpdatePane : public ::testing::Test {
protected:
    FakeServer server;
    QTemporaryDir dir;

    std::unique_ptr<App> app(const QString &name)
    {
        // The backend factory captures the fixture, so an app must not outlive it. An app held in
        // a local of the test body is gone before the fixture is.
        auto a = std::make_unique<App>(name, dir.path() + u'/' + name,
                                       [this] { return std::make_unique<FakeBackend>(server); });
        a->sync().start();
        return a;
    }
};

} // namespace

namespace {

// An update port that answers nothing by itself: a test writes `v` directly and emits `changed`
// when the pane has to read it again.
class FakeUpdates : public UpdatePort {
public:
    UpdateView v;
    bool updater = true;
    int checks = 0;
    // Empty until the port is told either way, so a test can tell "never told" from "told off".
    std::optional<bool> automatic;
    bool autoStartsCheck = false;
    UpdateView view() const override { return v; }
    bool hasUpdater() const override { return updater; }
    void clearFailed() override { v.failed = false; }
    // No answer follows, so `checking` stays true until a test replaces the view.
    void userCheck() override
    {
        ++checks;
        v.checking = true;
    }
    // The result says whether switching on has already started a check, so that the caller need
    // not start another.
    bool setAutomaticChecks(bool on) override
    {
        automatic = on;
        if (on && autoStartsCheck)
            userCheck();
        return on && autoStartsCheck;
    }
};

} // namespace

TEST(UpdateLine, ChecksOnceAndKeepsAFailureWithoutAnUpdater)
{
    QTemporaryDir dir;
    Store::Options o;
    o.folder = dir.path();
    Store store(o);

    FakeUpdates u;
    // Without an updater `checkNow` has to leave the failure standing and start nothing; with one,
    // below, it clears the failure and the count goes from 0 to 1.
    u.updater = false;
    u.v.failed = true;
    checkNow(&u);
    EXPECT_TRUE(u.v.failed);
    EXPECT_EQ(u.checks, 0);

    u.updater = true;
    checkNow(&u);
    EXPECT_FALSE(u.v.failed);
    EXPECT_EQ(u.checks, 1);

    // With false the port only notes the setting, so the one check has to come from
    // `toggleNotice`; with true the port starts it and `toggleNotice` must not add a second. Both
    // ways the count is 1, and switching off leaves it there.
    for (bool autoStarts : {false, true}) {
        FakeUpdates w;
        w.autoStartsCheck = autoStarts;
        AppState s = store.s();
        s.updateNoticeEnabled = false;
        store.setS(s);
        toggleNotice(store, &w);
        EXPECT_TRUE(store.s().updateNoticeEnabled);
        EXPECT_EQ(w.automatic, true);
        EXPECT_EQ(w.checks, 1) << autoStarts;
        toggleNotice(store, &w);
        EXPECT_EQ(w.automatic, false);
        EXPECT_EQ(w.checks, 1);
    }
}

// "최신입니다" only after a check that answered; the swatches and the crop's zoom are read by
// what they are.
TEST_F(UpdatePane, TitleClaimsOnlyWhatACheckSaidAndControlsHaveNames)
{
    auto a = app(u"하나"_qs);
    FakeUpdates u;
    // A time of last check also stands in the rows without an updater, checking and failed, so the
    // time alone must not earn the claim.
    const QDateTime checked = QDateTime::currentDateTime().addSecs(-60);
    struct Case {
        const char *name;
        bool updater;
        std::optional<QDateTime> lastCheck;
        bool checking;
        bool failed;
        bool upToDate;
    } cases[] = {
        {"no updater", false, checked, false, false, false},
        {"never checked", true, std::nullopt, false, false, false},
        {"checking", true, checked, true, false, false},
        {"failed or refused", true, checked, false, true, false},
        {"checked", true, checked, false, false, true},
    };
    a->pane->setUpdates(&u);
    for (const Case &c : cases) {
        u.updater = c.updater;
        // A fresh view keeps one case's flags out of the next.
        u.v = UpdateView();
        u.v.lastCheck = c.lastCheck;
        u.v.checking = c.checking;
        u.v.failed = c.failed;
        Q_EMIT u.changed();
        const QString want = u"지금 "_qs + u.v.current + (c.upToDate ? u" — 최신입니다"_qs : QString());
        EXPECT_TRUE(waitFor([&] { return a->find<LineText>("updateTitle")->text() == want; }))
            << c.name << ": " << a->find<LineText>("updateTitle")->text().toStdString();
    }
    // `u` is declared after `a` and so destroyed first; the pane has to let go of it before that.
    a->pane->setUpdates(nullptr);

    for (const auto &[hex, name] : {std::pair{"accenta2581f", u"갈색"_qs}, std::pair{"accent14130f", u"검정"_qs},
                                    std::pair{"accent3f7d5e", u"초록"_qs}, std::pair{"accent5f5bb8", u"보라"_qs}})
        EXPECT_EQ(a->find(hex)->accessibleName(), name);
    QImage img(400, 200, QImage::Format_RGB32);
    img.fill(Qt::red);
    a->pane->showCrop(img);
    // A fatal check, because the next line uses the sheet's pointer.
    ASSERT_TRUE(waitFor([&] { return a->pane->cropSheet() && a->pane->cropSheet()->isVisible(); }));
    EXPECT_EQ(a->pane->cropSheet()->findChild<QSlider *>("zoom")->accessibleName(), u"확대"_qs);
}

