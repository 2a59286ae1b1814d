#pragma once
// What each tour panel shows at a step: texts, signatures and places of the welcome, join and
// mate cards, as plain values. TourWindows turns them into windows; tests read them as tables.

#include "ui/kit/PlainText.h"
#include "ui/tour/Tour.h"
#include "ui/tour/views/MateScreen.h"

#include <optional>

class Store;

namespace varno::tour::tourrender {

// The tour's team by name; the demo team's name when there is none.
QString teamName(const Store &store, const std::optional<QUuid> &teamID);

struct WelcomeText {
    QString title;
    QString body;
    QString button;
    bool personal = true; // offers the invite-code entry
    bool operator==(const WelcomeText &) const = default;
};
WelcomeText welcomeText(TourMode mode, const QString &teamName);
QString welcomeSignature(TourMode mode);

// The join panel's card at a step.
enum class JoinCard { none, login, joined, signIn, confirm };

struct JoinInput {
    TourStep step = TourStep::welcome;
    TourMode mode = TourMode::personal;
    std::optional<QString> email; // team sync's account; none while signed out
    std::optional<team::InvitePreview> preview;
    std::optional<QString> error;
    bool busy = false;
    QString mate;
    QString inviteTeam;
    QString inviteCode; // the invitation the join card is for
    QString teamName;
};

struct JoinConfirmValue {
    QString email;
    std::optional<QString> inviter;
    QString teamName;
    QString desc;
    std::optional<QString> error;
    bool busy = false;
    QString code; // the invitation 참여하기 joins
    bool operator==(const JoinConfirmValue &) const = default;
};

struct JoinSpec {
    JoinCard card = JoinCard::none;
    QString sig;
    int width = 0;
    double frac = 0;
    QString title; // login and joined cards
    // The login card's title with the team's name marked: the name gives way, the words stay.
    kit::PlainText::Sentence titleLine;
    QString body;  // joined card
    JoinConfirmValue confirm;
};
JoinSpec joinSpec(const JoinInput &in);

// The simulated team-mate's screen from the store and the tour.
tourviews::MateValue mateValue(const Store &store, const Tour &tour, const QString &teamName, const QString &notice);
QString mateSignature(const QString &notice, const QString &mate);

} // namespace varno::tour::tourrender
