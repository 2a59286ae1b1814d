/*
 * Turns the update model's phase, pending offer and failure text into the plain values the card
 * shows, and works out how much of the progress track is filled. Both functions depend on their
 * arguments alone and keep no state, so the card can rebuild its content at each refresh.
 */
#include "ui/update/UpdateCardContent.h"

#include <cmath>

namespace varno::updateui {

UpdateCardContent updateCardContent(const update::UpdateCheck::Phase &phase, const std::optional<update::UpdateCheck::Found> &pending,
                                    const QString &current, const QString &failure, bool updater)
{
    using Stage = update::UpdateCheck::Stage;
    UpdateCardContent c;
    if (pending)
        c.version = pending->version;
    c.footer = QStringLiteral("지금 ") + current + QStringLiteral(" · 적어둔 것은 그대로 있습니다.");
    switch (phase.stage) {
    case Stage::downloading:
        c.title = QStringLiteral("새 버전을 받는 중이에요");
        c.progress = true;
        c.fraction = phase.fraction;
        c.status = QStringLiteral("그대로 두셔도 됩니다. 하던 일은 그대로 있습니다.");
        // Clamped before rounding: 0.404 reads "40%" and 1.2 reads "100%".
        c.percent = QString::number(int(std::lround(std::clamp(phase.fraction, 0.0, 1.0) * 100))) + QLatin1Char('%');
        break;
    case Stage::installing:
        c.title = QStringLiteral("바꾸는 중이에요");
        // The fraction stays unset here, which updateBarFill() takes as a full track.
        c.progress = true;
        c.status = QStringLiteral("다 받았어요 · 곧 스스로 다시 시작합니다.");
        break;
    case Stage::idle:
        // A pending offer wins over a failure: idle with both falls through to the offer.
        if (!failure.isEmpty() && !pending) {
            c.failed = true;
            c.title = updater ? QStringLiteral("새 버전으로 바꾸지 못했어요") : QStringLiteral("업데이트 기능이 없어요");
            c.fallback = failure;
            break;
        }
        [[fallthrough]];
    case Stage::checking:
    case Stage::found:
        c.title = QStringLiteral("업데이트 소식을 전해드려요");
        if (pending)
            c.notes = pending->notes.mid(0, 3);
        if (c.notes.isEmpty())
            c.fallback = QStringLiteral("고친 것들이 담겨 있어요.");
        break;
    }
    return c;
}

double updateBarFill(double trackWidth, std::optional<double> fraction)
{
    const double fill = fraction ? trackWidth * std::clamp(*fraction, 0.0, 1.0) : trackWidth;
    // With a track 300 wide, 0.5 fills 150, while 0 still fills 3.
    return std::max(fill, 3.0);
}

} // namespace varno::updateui
