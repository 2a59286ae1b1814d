// The update card: an offer with three notes, the download at 40 %, the installation; and the
// offer in the dark tone.
#include "shots/ShotRegistry.h"

#include "platform/update/UpdateCheck.h"
#include "store/Store.h"
#include "ui/parts/NotifyFloating.h"
#include "ui/update/UpdateCard.h"

#include <QTemporaryDir>
#include <QTest>

using namespace varno;

using namespace varno::update;
using namespace varno::updateui;

// Leads one UpdateCheck from the offer through the download to the installation and saves the card
// at each stage. The stages only move forward, so both tones of the offer are taken before it is
// accepted.
VARNO_SHOTS(update)
{
    QTemporaryDir dir;
    StoreOptions options;
    options.folder = dir.path();
    Store store(options);
    UpdateCheck model(store);
    // The notes have four lines, one more than the card has room for, and the last must not show.
    // The choice handler ignores the answer.
    model.updateFound(Offer{QStringLiteral("0.2.0"), QVersionNumber(0, 2, 0),
                            QStringLiteral("메모에서 목록이 끊기지 않아요\n트레이 아이콘이 흐려지던 문제를 고쳤어요\n"
                                           "팀 카드가 늦게 도착하던 때가 줄었어요\n이 줄은 카드에 나오지 않아요")},
                      [](Choice) {});

    auto shoot = [&](const QString &name, parts::NotifyTone tone) {
        // A new view on the shared model for each picture, so it starts out in the model's current
        // stage.
        auto *view = new UpdateCardView(model, tone, {}, {});
        parts::FloatingCard card(view, tone);
        card.present();
        (void)QTest::qWaitForWindowExposed(&card);
        QTest::qWait(350);
        ctx.save(&card, name);
    };
    shoot(QStringLiteral("update_offer"), parts::NotifyTone{false});
    shoot(QStringLiteral("update_offer_dark"), parts::NotifyTone{true});
    model.acceptOffer();
    model.downloadStarted({});
    // The total comes before the data: 400 of 1000 makes the 40 %.
    model.expectedLength(1000);
    model.dataReceived(400);
    shoot(QStringLiteral("update_downloading"), parts::NotifyTone{false});
    model.extractionStarted();
    shoot(QStringLiteral("update_installing"), parts::NotifyTone{false});
}
