#pragma once
// What the coach card says at each step, where it stands and what its button does. Pure: the
// tour's windows turn the place into an origin with TourPlacement and the action into a call.

#include "ui/tour/Tour.h"
#include "ui/tour/views/CoachCard.h"

#include <optional>

namespace varno::tour {

// The card's own content type: what the card draws is exactly what the table says.
using tourviews::CoachContent;

struct CoachPlace {
    enum class Kind { centered, underItem, besideMate };
    Kind kind = Kind::centered;
    int width = 420;
    double frac = 0;
    bool operator==(const CoachPlace &) const = default;
};

// openPick: the tray's pick, from the card itself where no tray shows the item.
enum class CoachAction { none, toFolder, copyInvite, openApp, openPick };

struct CoachSpec {
    CoachContent content;
    CoachPlace place;
    CoachAction action = CoachAction::none;
    bool operator==(const CoachSpec &) const = default;
};

struct CoachInput {
    TourStep step = TourStep::welcome;
    TourMode mode = TourMode::personal;
    bool copied = false;
    bool mateIn = false;
    std::optional<Tour::Saved> last;
    std::optional<QString> savedTeam; // the team the last line went to, if any
    QString teamName = QStringLiteral("Quorvelle");
    QString mate;
    // No tray shows the item: the saved step's card opens the pick itself.
    bool noTray = false;
    bool noHotKey = false; // another program holds the capture key
    std::optional<QString> refused; // the folder step's last name, refused by the store
};

std::optional<CoachSpec> coachSpec(const CoachInput &in);

// The simulated team-mate's screen: wanted at these steps, and only while the tray popover is shut.
bool mateWanted(TourStep step, TourMode mode, bool mateIn, bool popoverOpen);
// Its notice line after a capture went to the team: "<me><이/가> <team>에 새 할 일을 추가했어요 · <title>".
QString mateNotice(TourStep step, const std::optional<Tour::Saved> &last, const QString &userName,
                   const QString &teamName);

// The coach panel's signature: changes with every value the card takes by value.
QString coachSignature(const CoachInput &in);

} // namespace varno::tour
