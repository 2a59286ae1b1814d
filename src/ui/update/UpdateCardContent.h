#pragma once

#include "platform/update/UpdateCheck.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace varno::updateui {

// What the update card shows for a state of the model; the card applies it.
struct UpdateCardContent {
    QString title;
    QString version;  // the offered version at the header's right; empty without an offer
    bool progress = false; // the progress section instead of the offer section
    std::optional<double> fraction; // progress with a fraction; none: full bar while installing
    QStringList notes; // at most three
    QString fallback;  // the offer's sentence when there are no notes
    QString status;    // the progress section's line
    QString percent;   // "40%" while downloading
    QString footer;
    bool failed = false; // says what went wrong instead of offering: nothing to accept

    bool operator==(const UpdateCardContent &) const = default;
};

// `failure`: what the last check or download could not do (empty: nothing failed); `updater`:
// false for a copy that cannot update itself.
UpdateCardContent updateCardContent(const update::UpdateCheck::Phase &phase, const std::optional<update::UpdateCheck::Found> &pending,
                                    const QString &current, const QString &failure = {}, bool updater = true);

// The filled part of the progress track: never under 3 wide.
double updateBarFill(double trackWidth, std::optional<double> fraction);

} // namespace varno::updateui
