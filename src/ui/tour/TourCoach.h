#pragma once
// What the coach card says at each step, where it stands and what its button does. Pure: the
// tour's windows turn the place into an origin with TourPlacement and the action into a call.

#include "ui/tour/Tour.h"

#include <optional>

namespace varno {

struct CoachContent {
    QString title;
    QString body;
    bool big = false;
    bool keys = false; // the drawn hot-key caps
    std::optional<QString> btn;
    int width = 420;
    std::optional<QString> skip;
    bool operator==(const CoachContent &) const = default;
};

struct CoachPlace {
    enum class Kind { centered, underItem, besideMate };
    Kind kind = Kind::centered;
    int width = 420;
    double frac = 0;
    bool operator==(const CoachPlace &) const = default;
};

enum class CoachAction { none, toFolder, copyInvite, openApp };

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
    QString teamName = QStringLiteral("Quorvelle");
    QString mate;
};

std::optional<CoachSpec> coachSpec(const CoachInput &in);

// Particles after a name, chosen from its last character: only a Hangul syllable with a final
// consonant is closed (ㄹ still takes "로" for direction).
namespace tourparticle {
QString subject(const QString &name);   // 이 / 가
QString object(const QString &name);    // 을 / 를
QString direction(const QString &name); // 으로 / 로
} // namespace tourparticle

// The simulated team-mate's screen: wanted at these steps, and only while the tray popover is shut.
bool mateWanted(TourStep step, TourMode mode, bool mateIn, bool popoverOpen);
// Its notice line after a capture went to the team: "<me><이/가> <team>에 새 할 일을 추가했어요 · <title>".
QString mateNotice(TourStep step, const std::optional<Tour::Saved> &last, const QString &userName,
                   const QString &teamName);

// The coach panel's signature: changes with every value the card takes by value.
QString coachSignature(const CoachInput &in);

} // namespace varno
