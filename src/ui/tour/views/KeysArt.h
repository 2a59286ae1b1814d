#pragma once
// A drawn lower-left corner of a keyboard whose capture keys (Alt and Space here) go down and up
// in a loop phased from the clock. Being a button, a click anywhere on it runs its action.
#include "ui/parts/PlainButton.h"

#include <QColor>
#include <QStringList>
#include <optional>
#include <vector>

namespace varno::tourviews {

// Press amount 0..1 at position t in [0, 1) of the 1.8 s loop: rest, down in 0.1, up in 0.2.
qreal keyPress(qreal t);

class KeysArt : public parts::PlainButton
{
    Q_OBJECT
public:
    static constexpr int artWidth = 380;
    static constexpr int artHeight = 112; // 10 + 36 + 6 + 50 + 10
    static QStringList defaultUpper();
    static QColor defaultDark() { return QColor(0x3A, 0x38, 0x31); }

    KeysArt(QStringList upper, QColor dark, std::function<void()> action = {}, QWidget *parent = nullptr);
    // The caps of the lower row as shown, left to right (the modifier names in this desktop's
    // words), and which of them are lit.
    struct Cap {
        QString label;
        qreal width; // 0: takes the rest of the row
        bool lit;
    };
    static std::vector<Cap> lowerRow();
    // Width the stretching key gets within a 360-point row.
    static qreal stretchWidth();
    QSize sizeHint() const override { return {artWidth, artHeight}; }
    // Press amount of the frame painted now (tests set a fixed time).
    void setFixedTime(std::optional<double> seconds) { m_fixed = seconds; update(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    QStringList m_upper;
    QColor m_dark;
    std::optional<double> m_fixed;
};

} // namespace varno::tourviews
