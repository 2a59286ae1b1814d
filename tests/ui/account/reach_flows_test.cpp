// The team flow's sheets with the longest names a team and a person have (a team name at its
// 60 characters, an inviter's name at its cap), at the window's smallest and default sizes:
// every control on show can be reached (tests/support/Reach.h) and the words around the names
// stay whole, on the way a signed-out person joins by a link and the way a team is made.
#include "team/FakeBackend.h"

#include "AccountApp.h"
#include "model/NameText.h"
#include "support/Reach.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace accounttest;
using namespace varno;
using teamtest::FakeBackend;
using teamtest::FakeServer;
using Kind = TeamFlow::Kind;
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

const QString kTeam = syllables(Text::kTeamNameLimit);
const QString kInviter = syllables(40);

std::unique_ptr<App> makeApp(FakeServer &server, QTemporaryDir &dir, const QString &name, const QString &email,
                             bool signedIn)
{
    auto a = std::make_unique<App>(name, dir.path() + u'/' + email, [&server, email, signedIn] {
        auto b = std::make_unique<FakeBackend>(server);
        if (signedIn)
            b->signInAs(email);
        return b;
    });
    a->sync().start();
    if (signedIn) {
        EXPECT_TRUE(waitFor([&] { return a->sync().email().has_value(); }));
    }
    return a;
}

// What is out of reach in `a`'s window once the card `card` shows.
void expectReach(App &a, const QString &card)
{
    SCOPED_TRACE(card.toStdString());
    ASSERT_TRUE(waitFor([&] { return a.flowCard() == card; })) << a.flowCard().toStdString();
    testwait::pastTimers(0);
    QStringList faults;
    const bool fine = waitFor([&] {
        faults = reach::faults(a.window.get()) + reach::lostWords();
        return faults.isEmpty();
    }, 1500);
    EXPECT_TRUE(fine) << faults.join(u'\n').toStdString();
}

} // namespace

TEST(ReachFlows, JoiningALongNamedTeamByItsLinkWhileSignedOut)
{
    for (const QSize size : {QSize(760, 560), QSize(940, 706)}) {
        SCOPED_TRACE(size.width());
        FakeServer server;
        QTemporaryDir dir;
        auto maker = makeApp(server, dir, kInviter, u"ann@example.com"_s, true);
        maker->ui.setTeamFlow(TeamFlow::of(Kind::create));
        auto *field = maker->inCard<text::RuledField>(u"teamName"_s);
        ASSERT_NE(field, nullptr);
        field->setText(kTeam);
        click(maker->inCard(u"yes"_s));
        ASSERT_TRUE(waitFor([&] { return maker->ui.teamFlow() && maker->ui.teamFlow()->kind == Kind::invite; }));
        maker->window->resize(size);
        expectReach(*maker, u"invite"_s);
        const QUuid id = maker->ui.teamFlow()->team;
        const QString link = maker->store().inviteLink(*maker->store().team(id));
        maker->ui.setTeamFlow(std::nullopt);
        maker->window->hide(); // one window on show: the joiner's

        auto joiner = makeApp(server, dir, u"두리"_s, u"bo@example.com"_s, false);
        joiner->window->resize(size);
        joiner->ui.setTeamFlow(TeamFlow::of(Kind::joinCode));
        auto *code = joiner->inCard<text::RuledField>(u"code"_s);
        ASSERT_NE(code, nullptr);
        code->setText(link);
        click(joiner->inCard(u"yes"_s));
        expectReach(*joiner, u"joinLogin"_s);
        click(joiner->inCard(u"emailMethod"_s));
        expectReach(*joiner, u"emailCode"_s);
        ASSERT_TRUE(signInThroughSheet(*joiner, u"bo@example.com"_s, [&](const QString &e) { return server.lastCode(e); }));
        expectReach(*joiner, u"joinConfirm"_s);
    }
}
