// The clash path's one inbox card per change: the same clash coming round again within seconds
// (a loop between an editor and the store) files nothing more, while a new change, the same one
// later, or the same one after its card was changed still files its card.
#include "model/Clock.h"
#include "store/Store.h"
#include "ui/doc/MergeClash.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace varno;
using namespace Qt::Literals::StringLiterals;

namespace {

TEST(MergeClash, TheSameClashComingRoundAgainFilesOneCard)
{
    QTemporaryDir dir;
    FakeClock clock;
    StoreOptions o;
    o.folder = dir.path();
    o.clock = &clock;
    Store store(o);
    const QString head = doc::clashCardTitle(doc::ClashOf::Memo, u"보고서"_s);
    const auto cards = [&](const QString &title, const QString &words) {
        qsizetype n = 0;
        for (const Card &c : store.s().inbox)
            n += c.text == title && c.note == words;
        return n;
    };
    struct Step {
        const char *what;
        doc::ClashOf of;
        QString theirs;
        qint64 afterMs;    // since the step before
        bool editLastCard; // the person types in the card the last clash made, first
        bool filed;        // a card and its toast
    };
    const QString words = u"그쪽 글\n둘째 줄"_s;
    const Step steps[] = {
        {"a clash files its card", doc::ClashOf::Memo, words, 0, false, true},
        {"the same again at once files nothing", doc::ClashOf::Memo, words, 0, false, false},
        {"the same again, its line ends as sent, files nothing", doc::ClashOf::Memo, u"그쪽 글\r\n둘째 줄"_s, 900, false, false},
        {"other words file their own card", doc::ClashOf::Memo, u"다른 글"_s, 100, false, true},
        {"the same words of another field file theirs", doc::ClashOf::TeamCardMemo, u"다른 글"_s, 100, false, true},
        {"the first again, seconds later, files again", doc::ClashOf::Memo, words, 10000, false, true},
        {"the same again after its card was typed in files again", doc::ClashOf::Memo, words, 100, true, true},
    };
    qsizetype inbox = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        clock.advanceMSecs(s.afterMs);
        if (s.editLastCard) {
            const Card last = store.s().inbox.first();
            store.updateNote(last.id, last.note + u" 내 메모"_s);
        }
        store.showToast(QString(), 0);
        doc::keepTheirs(store, s.of, u"보고서"_s, s.theirs);
        inbox += s.filed;
        EXPECT_EQ(store.s().inbox.size(), inbox);
        EXPECT_EQ(store.toast().isEmpty(), !s.filed) << store.toast().toStdString();
    }
    EXPECT_EQ(cards(head, words), 2);
}

} // namespace
