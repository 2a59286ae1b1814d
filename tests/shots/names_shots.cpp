// Long names in the sheets, cards, toasts and fields that say something about a name: a team name
// at its 60-character limit and a name of 1,500 syllables, each in a window-sized stage at the
// default (940 × 706) and the smallest (760 × 560) size.
#include "shots/ShotRegistry.h"
#include "ui/account/TeamSheets.h"
#include "ui/capture/CaptureModel.h"
#include "ui/capture/CaptureSheet.h"
#include "ui/capture/TourSheet.h"
#include "ui/tour/TourCoach.h"
#include "ui/tour/views/CoachCard.h"
#include "ui/tour/views/JoinCards.h"

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <functional>
#include <memory>

using namespace varno;

namespace {

// Saves each sheet or card four times, for two long names in two stage sizes. The list of cases
// passes shoot a function and not a widget, because every picture needs a new widget built around
// its name. This helper makes the longer name by repeating fourteen syllables without a space, so
// text layout finds no word gap to break at. For 1,500 it goes through them 107 times and adds the
// first two again (107 × 14 + 2).
QString syllables(int n)
{
    const QString word = QStringLiteral("가나다라마바사아자차카타파하");
    QString out;
    for (int i = 0; i < n; ++i)
        out += word[i % word.size()];
    return out;
}

// Paints the backdrop itself, and as the parent of the sheet it also decides how long the sheet
// lives.
class Stage : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(0xD8, 0xD4, 0xCC)); }
};

// `make` builds the sheet for a name; it is shown centred in a stage of each size.
void shoot(shots::Context &ctx, const QString &name, const std::function<QWidget *(const QString &)> &make)
{
    // left(60) cuts the first literal, which is 61 characters long, to the limit; the tag ends up
    // in the file name.
    const struct {
        QString name;
        QString tag;
    } names[] = {{QStringLiteral("Quorvelle Studio Design Team Alpha Beta Gamma Delta Epsilon Z").left(60), QStringLiteral("60")},
                 {syllables(1500), QStringLiteral("1500")}};
    for (const auto &n : names) {
        for (const QSize size : {QSize(940, 706), QSize(760, 560)}) {
            // On the stack for one picture. The sheet becomes its child, so it is deleted with the
            // stage at the end of each turn and must not be owned by anything else.
            Stage stage;
            QWidget *w = make(n.name);
            w->setParent(&stage);
            ctx.show(&stage, size.width(), size.height());
            // The natural size comes first, then the height is worked out again for the width that
            // resulted, since wrapped text can need more height than the first size allows.
            w->adjustSize();
            if (w->hasHeightForWidth())
                w->resize(w->width(), w->heightForWidth(w->width()));
            // A sheet taller than the stage is pinned to the top and not moved above it: 600 in a
            // stage of 560 would give -20 and is placed at 0.
            w->move((size.width() - w->width()) / 2, qMax(0, (size.height() - w->height()) / 2));
            // setParent hides a widget, and the stage was shown before this, so the sheet has to
            // be shown by itself.
            w->show();
            QTest::qWait(450); // past the cards' rise-in
            // Only the width goes into the name, which is enough to tell the two sizes apart:
            // names_invite_60_940, names_invite_60_760.
            ctx.save(&stage, QStringLiteral("names_%1_%2_%3").arg(name, n.tag).arg(size.width()));
        }
    }
}

} // namespace

VARNO_SHOTS(names)
{
    shoot(ctx, QStringLiteral("invite"), [](const QString &name) {
        return new account::InviteTeamSheet(name, QStringLiteral("https://varno.app/join/ABCD"), [] {}, [] {});
    });
    // The same long name stands for both the inviter and the team, so one sheet has to fit it
    // twice.
    shoot(ctx, QStringLiteral("join_confirm"), [](const QString &name) {
        account::JoinConfirm v;
        v.email = QStringLiteral("minji@example.com");
        v.inviter = name;
        v.teamName = name;
        return new account::JoinConfirmSheet(v, [] {}, kit::ItemAct(QString(), {}));
    });
    shoot(ctx, QStringLiteral("join_toast"), [](const QString &name) { return new tourviews::JoinToastView(name, name); });
    shoot(ctx, QStringLiteral("joined_card"), [](const QString &name) {
        return new tourviews::JoinedCard(name, QStringLiteral("둘러볼까요?"), QStringLiteral("30초면 돼요"), [] {}, [] {});
    });
    shoot(ctx, QStringLiteral("coach_team_step"), [](const QString &name) {
        tour::CoachInput in;
        in.step = tour::TourStep::folder;
        in.mode = tour::TourMode::invited;
        in.teamName = name;
        // The result of coachSpec is dereferenced without a check, so step and mode must be a pair
        // it has a spec for.
        return new tourviews::CoachCard(tour::coachSpec(in)->content, {3, 2}, {});
    });
    shoot(ctx, QStringLiteral("coach_saved"), [](const QString &name) {
        tour::CoachInput in;
        in.step = tour::TourStep::folderSaved;
        in.mode = tour::TourMode::invited;
        in.teamName = name;
        // This step tells of something just saved, so the input also carries that item, with the
        // long name as its second value.
        in.last = tour::Tour::Saved{QStringLiteral("시안 정리"), name, false, true};
        return new tourviews::CoachCard(tour::coachSpec(in)->content, {3, 3}, {});
    });
    // The capture card and the tour's sheet with the team chosen: the models outlive the shots.
    static std::vector<std::unique_ptr<capture::CaptureModel>> models;
    // Builds a model with a personal and a team target and returns a plain pointer; the vector
    // keeps ownership. It holds unique_ptrs, so the models stay where they are when the vector
    // grows, and sheets made earlier keep valid references.
    const auto model = [](const QString &name, bool team) {
        auto m = std::make_unique<capture::CaptureModel>();
        // One id serves both the target list and setTarget, so the chosen target is really one of
        // those offered.
        const QUuid id = QUuid::createUuid();
        m->setTargets({{QStringLiteral("me"), QStringLiteral("내 작업"), Store::CaptureTarget::me()},
                       {QStringLiteral("T"), name, Store::CaptureTarget::team(id)}});
        m->setTarget(team ? Store::CaptureTarget::team(id) : Store::CaptureTarget::me());
        m->setFolders({QStringLiteral("기획"), QStringLiteral("회의 메모")});
        models.push_back(std::move(m));
        return models.back().get();
    };
    shoot(ctx, QStringLiteral("capture_team"), [model](const QString &name) {
        auto *sheet = new capture::CaptureSheet(*model(name, true), true);
        sheet->resize(sheet->sizeHint());
        return sheet;
    });
    // The personal target is the chosen one here; the long name still appears twice, as the other
    // target and in the tour's configuration.
    shoot(ctx, QStringLiteral("toursheet_hint"), [model](const QString &name) {
        auto *sheet = new capture::TourCaptureSheet(*model(name, false),
                                                    TourSheetConfig{true, true, name, {QStringLiteral("스프린트")}},
                                                    QColor(0x8A, 0x54, 0x26));
        sheet->resize(640, 320);
        return sheet;
    });
    // By now every stage and its sheet is gone, so nothing refers to the models. Clearing them
    // here frees them before the program's static cleanup.
    models.clear();
}
