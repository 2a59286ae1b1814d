// Pasted text in every host of a memo editor, in the composed application: what the store would
// drop or change of it (controls, a terminal's colour escape, a direction override, line ends) the
// editor drops or changes as it goes in, so the two hold one text. The person's own paste is never
// read as a change from elsewhere: no clash card, no toast, and the next key lands as usual.
#include "support/RealApp.h"
#include "support/Wait.h"
#include "ui/doc/DocPanel.h"
#include "ui/team/TeamDocPanel.h"
#include "ui/text/MemoEditor.h"
#include "ui/text/PendingEdits.h"
#include "EditorHoldKit.h"
#include "OpenCard.h"

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

using namespace varno;
using namespace Qt::Literals::StringLiterals;

namespace {

using editorhold::Host;
using editorhold::name;

struct Paste {
    const char *name;
    QString words; // as pasted
    QString kept;  // as the store keeps them
};

const Paste kPastes[] = {
    {"bel", u"a\u0007b"_s, u"ab"_s},
    {"colourEscape", u"\u001b[31mred\u001b[0m"_s, u"[31mred[0m"_s},
    {"directionOverride", u"\u202Eevil"_s, u"evil"_s},
    {"nul", QStringLiteral("a") + QChar(0) + QStringLiteral("b"), u"ab"_s},
    {"crlf", u"one\r\ntwo"_s, u"one\ntwo"_s},
    {"tab", u"a\tb"_s, u"a\tb"_s},
    {"lrm", u"a\u200Eb"_s, u"a\u200Eb"_s},
};

struct Row {
    Host host;
    int paste; // into kPastes
};

std::ostream &operator<<(std::ostream &o, const Row &r)
{
    return o << kPastes[r.paste].name << " into " << name(r.host);
}

class PasteForm : public testing::TestWithParam<Row>
{
};

TEST_P(PasteForm, TheMemoHoldsThePasteInTheStoresFormWithNoClash)
{
    const Row row = GetParam();
    const Paste &paste = kPastes[row.paste];
    testapp::RealApp real;
    ASSERT_TRUE(real.seed(testapp::kOnboarded));
    AppDelegate &app = real.launch();
    Store &store = app.store();
    QWidget *window = app.window();
    const std::optional<Card> a = store.addToInbox(u"기획안"_s);
    ASSERT_TRUE(a);
    const QString start = u"첫 줄 "_s;
    store.updateNote(a->id, start);
    ASSERT_TRUE(testapp::showActive(window));

    // The memo typed in, and that item's memo as the store holds it.
    QPointer<doc::DocPanel> docPanel;
    QPointer<teamui::TeamDocPanel> teamPanel;
    std::function<QString()> stored;
    switch (row.host) {
    case Host::now:
        store.startCard(*store.card(a->id));
        docPanel = testapp::openNowPanel(app);
        ASSERT_TRUE(docPanel);
        stored = [&] { return store.s().now ? store.s().now->context : u"<no now item>"_s; };
        break;
    case Host::works:
        docPanel = testapp::openCardPanel(app, a->id);
        ASSERT_TRUE(docPanel);
        stored = [&] { return store.card(a->id) ? store.card(a->id)->note : u"<no card>"_s; };
        break;
    case Host::archive: {
        store.startCard(*store.card(a->id));
        store.finishNow();
        ASSERT_FALSE(store.s().history.isEmpty());
        const HistoryItem entry = store.s().history.last();
        docPanel = testapp::openArchivePanel(app, entry);
        ASSERT_TRUE(docPanel);
        stored = [&, id = entry.id] {
            for (const HistoryItem &h : store.s().history)
                if (h.id == id)
                    return h.context;
            return u"<no entry>"_s;
        };
        break;
    }
    case Host::team: {
        Team team = Team::create(u"디자인팀"_s);
        TeamCard card = TeamCard::create(u"시안 정리"_s);
        card.note = start;
        team.folders = {TeamFolder{u"개발"_s, {card}}};
        teamPanel = testapp::openTeamPanel(app, team, card.id);
        ASSERT_TRUE(teamPanel);
        stored = [&, t = team.id, c = card.id] {
            const std::optional<Store::TeamCardRef> ref = store.teamCard(t, c);
            return ref ? ref->card.note : u"<no card>"_s;
        };
        break;
    }
    }
    text::MemoArea *area = docPanel ? docPanel->memoArea() : teamPanel->memoArea();
    QPointer<text::MemoTextView> memo = area->editor()->view();
    ASSERT_EQ(stored(), start);
    ASSERT_TRUE(testapp::focusAtEnd(window, memo));
    const qsizetype inboxWas = store.s().inbox.size();
    const QString toastWas = store.toast();

    QApplication::clipboard()->setText(paste.words);
    QTest::keyClick(window->windowHandle(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(testwait::pastTimers(2000));
    text::PendingEdits::flushAll();

    const QString kept = start + paste.kept;
    ASSERT_TRUE(memo) << "the memo went";
    EXPECT_EQ(area->editor()->text(), kept);
    EXPECT_EQ(stored(), kept);
    const auto inbox = [&] {
        QStringList titles;
        for (const Card &c : store.s().inbox)
            titles << c.text;
        return titles.join(u" / "_s).toStdString();
    };
    EXPECT_EQ(store.s().inbox.size(), inboxWas) << inbox();
    EXPECT_EQ(store.toast(), toastWas);

    // Typing goes on after it, as after any paste.
    QTest::keyClick(window->windowHandle(), '!');
    ASSERT_TRUE(testwait::pastTimers(100));
    EXPECT_EQ(stored(), kept + u"!"_s);
    EXPECT_EQ(area->editor()->text(), kept + u"!"_s);
    EXPECT_EQ(store.s().inbox.size(), inboxWas) << inbox();
    app.terminate();
}

std::vector<Row> rows()
{
    std::vector<Row> out;
    for (const Host h : {Host::now, Host::works, Host::archive, Host::team})
        for (int p = 0; p < int(std::size(kPastes)); ++p)
            out.push_back({h, p});
    return out;
}

std::string rowName(const testing::TestParamInfo<Row> &info)
{
    return std::string(kPastes[info.param.paste].name) + "_" + name(info.param.host);
}

INSTANTIATE_TEST_SUITE_P(Pastes, PasteForm, testing::ValuesIn(rows()), rowName);

} // namespace
