// The account screens against the local stand-in backend: real codes from its mailbox, real
// teams, typed and pasted through the real sheets.
#include "DevBackend.h"

#include "AccountApp.h"

#include "platform/backend/Backend.h"
#include "team/ClientBackend.h"
#include "ui/account/TeamSheets.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace accounttest;
using namespace varno;
using namespace varno::account;
using varno::testing::DevBackend;
using varno::testing::DevBackendOptions;
using Kind = TeamFlow::Kind;

namespace {

// Runs the app against one DevBackend that the whole suite shares. The suite set-up leaves its
// result in started and startError, and SetUp stops a test there when the server did not come up.
// gtest builds a new fixture for each test, so dir starts empty, while accounts made by an earlier
// test may still be on the server.
class AccountLive : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        DevBackendOptions o;
        o.otpIntervalSecs = 0;
        dev = new DevBackend(o);
        started = dev->start();
        if (!started)
            startError = dev->lastError();
    }
    static void TearDownTestSuite()
    {
        delete dev;
        dev = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(started) << startError.toStdString(); }

    // Starts one user's app in its own folder under dir, so two apps in the same test keep
    // separate sessions. The caller owns the result; held as a local of the test body, it is gone
    // before the fixture removes dir.
    std::unique_ptr<App> app(const QString &name)
    {
        const QString folder = dir.path() + u'/' + name;
        const QUrl url(dev->url());
        const QString key = dev->key();
        // Captures copies of url, key and folder, so the factory stays valid however late App
        // calls it.
        auto a = std::make_unique<App>(name, folder, [url, key, folder] {
            backend::Config c;
            c.url = url;
            c.key = key;
            c.sessionDir = folder;
            c.storageKey = QStringLiteral("varno-auth-test");
            // These limits sit well below the 20 and 30 second waits in the tests, so a request to
            // a stopped server can fail and show its message before the wait runs out.
            c.requestTimeoutMs = 4000;
            c.joinTimeoutMs = 3000;
            c.reconnectDelaysMs = {200, 300, 500};
            return std::make_unique<team::ClientBackend>(std::make_unique<backend::Backend>(c, nullptr));
        });
        a->sync().start();
        return a;
    }

    // Looks at the static dev when called, not when made, so the function needs no fixture object.
    std::function<QString(const QString &)> mailbox()
    {
        return [](const QString &email) { return dev->lastCode(email); };
    }

    static QString address(const char *who)
    {
        static int n = 0;
        return QStringLiteral("%1%2@example.com").arg(QString::fromLatin1(who)).arg(++n);
    }

    QTemporaryDir dir;
    static DevBackend *dev;
    static bool started;
    static QString startError;
};

DevBackend *AccountLive::dev = nullptr;
bool AccountLive::started = false;
QString AccountLive::startError;

} // namespace

TEST_F(AccountLive, SignInWithTheMailedCodeThenAWrongOne)
{
    auto a = app("하나");
    // Made before the local pointer named address below hides the helper.
    const QString email = address("ann");
    click(a->find("login"));
    ASSERT_TRUE(waitFor([&] { return a->flowCard() == "loginOptions"; }, 10000));
    click(a->inCard("emailMethod"));
    ASSERT_TRUE(waitFor([&] { return a->flowCard() == "emailCode"; }));

    // A wrong code first: the error shows and the boxes empty, focus kept.
    auto *address = a->inCard<text::RuledField>("address");
    address->setText(email);
    QTest::keyClick(address, Qt::Key_Return);
    // The mailbox is read only after the app reports the mail as sent; before that there may be no
    // code to find.
    ASSERT_TRUE(waitFor([&] { return a->sync().linkSentTo().has_value(); }, 20000));
    const QString code = dev->lastCode(email);
    ASSERT_EQ(code.size(), 6);
    auto *field = a->inCard<text::RuledField>("codeField");
    ASSERT_TRUE(waitFor([&] { return field->isVisible() && field->hasFocus(); }));
    QString wrong = code;
    // Adds one to the last digit and wraps, so 4 becomes 5 and 9 becomes 0. The result always
    // differs from the real code yet is still six digits, which submits without Enter.
    wrong[5] = QChar(u'0' + (code.at(5).digitValue() + 1) % 10);
    QTest::keyClicks(field, wrong);
    ASSERT_TRUE(waitFor([&] { return a->sync().loginError().has_value(); }, 20000));
    EXPECT_EQ(a->inCard<LineText>("hint")->text(), u"코드가 맞지 않아요. 다시 적어주세요"_qs);
    EXPECT_TRUE(waitFor([&] { return qobject_cast<EmailCodeSheet *>(a->overlay->card())->code().isEmpty(); }));
    // The right code can only be typed into an empty field, since enterCode ignores digits beyond
    // the sixth.
    EXPECT_TRUE(field->text().isEmpty());

    // The right one signs in; the pane shows the address and "로그아웃".
    QTest::keyClicks(field, code);
    ASSERT_TRUE(waitFor([&] { return a->sync().email().has_value() && !a->ui.teamFlow(); }, 20000));
    EXPECT_TRUE(waitFor([&] { return a->find<LineText>("email")->text() == email; }));
    EXPECT_TRUE(a->find("logout")->isVisible());
    EXPECT_FALSE(a->find("login")->isVisible());
}

TEST_F(AccountLive, CreateCopyJoinByPastingAndSignOutWithUnsentChanges)
{
    auto a = app("하나");
    auto b = app("두리");

    // Creating asks for a sign-in first and comes back to the card by itself.
    a->ui.setTeamFlow(TeamFlow::of(Kind::create));
    ASSERT_TRUE(waitFor([&] { return a->flowCard() == "loginOptions"; }, 10000));
    click(a->inCard("emailMethod"));
    ASSERT_TRUE(waitFor([&] { return a->flowCard() == "emailCode"; }));
    ASSERT_TRUE(signInThroughSheet(*a, address("ann"), mailbox()));
    ASSERT_TRUE(waitFor([&] { return a->flowCard() == "card" && a->inCard("teamName"); }, 10000));
    // The markup in the name checks that labels show it literally; both the "made" line here and
    // the name on the joining side must keep the tags.
    a->inCard<text::RuledField>("teamName")->setText("책방 <b>팀</b>");
    click(a->inCard("yes"));
    ASSERT_TRUE(waitFor([&] { return a->flowCard() == "invite"; }, 20000));
    EXPECT_EQ(a->inCard<LineText>("made")->text(), u"책방 <b>팀</b> 팀을 만들었어요"_qs);
    // Taken while the invite card is open, because the flow that holds the id closes after the
    // copy.
    const QUuid id = a->ui.teamFlow()->team;
    click(a->inCard("copyLink"));
    const QString link = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(link.contains("/j/"));
    EXPECT_EQ(link, a->store().inviteLink(*a->store().team(id)));
    ASSERT_TRUE(waitFor([&] { return !a->ui.teamFlow(); }));

    // The second user signs in from the pane, then pastes the link.
    click(b->find("login"));
    ASSERT_TRUE(waitFor([&] { return b->flowCard() == "loginOptions"; }, 10000));
    click(b->inCard("emailMethod"));
    ASSERT_TRUE(waitFor([&] { return b->flowCard() == "emailCode"; }));
    ASSERT_TRUE(signInThroughSheet(*b, address("bo"), mailbox()));
    // Unlike the create flow above, a sign-in begun from the pane has no card to return to, so the
    // flow just ends.
    ASSERT_TRUE(waitFor([&] { return !b->ui.teamFlow(); }, 10000));
    click(b->find("joinTeam"));
    ASSERT_TRUE(waitFor([&] { return b->inCard("code") != nullptr; }));
    // The clipboard belongs to the process, so b pastes exactly what a copied: the full link, not
    // the bare code.
    b->inCard<text::RuledField>("code")->setText(QGuiApplication::clipboard()->text());
    click(b->inCard("yes"));
    ASSERT_TRUE(waitFor([&] { return b->flowCard() == "joinConfirm"; }, 20000));
    EXPECT_EQ(b->inCard<LineText>("teamName")->text(), u"책방 <b>팀</b>"_qs);
    EXPECT_EQ(b->inCard<LineText>("inviter")->text(), u"하나가 초대했습니다"_qs);
    click(b->inCard("join"));
    ASSERT_TRUE(waitFor([&] { return b->store().team(id).has_value() && !b->ui.teamFlow(); }, 20000));
    EXPECT_EQ(b->ui.pane(), Pane::teamhome);

    // Unsent changes: sign-out offers both ways; discarding signs out.
    ASSERT_TRUE(waitFor([&] { return a->sync().subscribed(id) && !a->sync().busy(); }, 20000));
    // Stopped only once a is subscribed and idle, so the card added next is what remains unsent.
    dev->stop();
    ASSERT_TRUE(a->store().addTeamCard(id, "기본", "보내지 못한 카드").has_value());
    ASSERT_TRUE(waitFor([&] { return a->sync().pendingCardChanges() > 0; }, 10000));
    click(a->find("logout"));
    ASSERT_TRUE(waitFor([&] { return a->flowCard() == "logout"; }));
    EXPECT_EQ(a->inCard<Pill>("pill")->text(), u"보내고 로그아웃"_qs);
    EXPECT_TRUE(a->inCard("discard")->isVisible());
    click(a->inCard("pill"));
    // The label is tested for null first, and its text is compared because the card already showed
    // a count of unsent changes in the same place.
    ASSERT_TRUE(waitFor([&] { return a->inCard<LineText>("status")
                                      && a->inCard<LineText>("status")->text()
                                             == u"보내지 못했어요 · 인터넷 연결을 확인해 주세요"_qs; }, 30000));
    EXPECT_TRUE(a->sync().email().has_value());
    click(a->inCard("discard"));
    // The server is still down, so discarding has to sign out without it.
    EXPECT_TRUE(waitFor([&] { return !a->sync().email().has_value() && !a->ui.teamFlow(); }, 30000));
    // Later tests use the same server; if it does not come back, started makes them stop in SetUp.
    started = dev->start();
}
