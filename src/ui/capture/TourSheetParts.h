#pragma once
// The painted pieces of the tour's practice sheet: example and folder chips, the destination
// chip with its prompt ring, the prompt bubble, the tag pill, the hint bar's save button and
// its "esc 닫기" reminder, a one-line text, and the clock-phased pulse behind a control.
#include "ui/capture/SheetParts.h"
#include "ui/parts/PlainButton.h"
#include "ui/parts/TextLabels.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QWidget>

namespace varno::capture::toursheet {

// Sizes, colours and durations of the practice sheet, by role.
struct Style {
    static constexpr int width = 560;
    static constexpr int radius = 16;
    static constexpr int inputHeight = 62, inputSide = 18, inputGap = 12;
    static constexpr int fieldHeight = 30;
    static constexpr qreal fieldSize = 20, fieldKern = -0.015;
    static constexpr int rowSide = 18, rowBottom = 14, rowGap = 6, captionAfter = 2;
    static constexpr int chipHeight = 26, chipPad = 11;
    static constexpr int pillHeight = 24, pillPad = 10;
    static constexpr int hintHeight = 36, hintSide = 18, hintGap = 16;
    static constexpr int saveHeight = 22, savePad = 8, saveRadius = 6;
    static constexpr int menuX = 18, menuY = 52;
    static constexpr int bubbleHeight = 26, bubblePad = 10, bubbleRise = 36, bubbleMs = 300, bubbleDy = 10;
    static constexpr int destRadius = 15;
    static constexpr double pulsePeriod = 1.6;
    static constexpr qreal pulseAlpha = 0.55;
    static constexpr int pillMs = 200, enableMs = 200, menuMs = 140, menuSlide = 6;
    static constexpr int pulseReach = 10; // how far a pulse ring spreads outside its control
    // How long an input method gets to send the syllable it was asked to finish before the sheet
    // finishes it itself; only an engine that never answers waits this out.
    static constexpr int settleMs = 600;
    static QColor paper() { return QColor(0xFC, 0xFB, 0xF9); }
    static QColor ink(qreal a);
    static QColor accent(qreal a);
};

// A one-line text of the sheet (the shared label, flattened and elided, its text its accessible
// name), set later; it lets the pointer through to what lies under it.
parts::OneLine *lineText(const QFont &font, const QColor &color, QWidget *parent = nullptr);

// An example text or a "#folder" on a capsule; tinted chips are the folder ones.
// Labels are taken literally (an "&" in a folder name is no mnemonic).
class TourChip : public parts::PlainButton
{
    Q_OBJECT
public:
    TourChip(const QString &label, bool tint, const QColor &brown, QWidget *parent = nullptr);
    bool tint() const { return m_tint; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void hoverChanged(bool) override { update(); }

private:
    bool m_tint;
    QColor m_brown;
};

// The destination chip of the ordinary sheet, plus the orange ring that asks for a switch.
class TourDestChip : public capture::DestChip
{
    Q_OBJECT
public:
    explicit TourDestChip(QWidget *parent = nullptr);
    void setPrompt(bool on);
    bool prompt() const { return m_prompt; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool m_prompt = false;
};

// The orange pulse of the tour around a control, painted behind it: the halo is a sibling under
// the control, `reach` larger on every side, and repaints on the shared frame ticker while on.
class PulseHalo : public QWidget
{
public:
    PulseHalo(qreal radius, QWidget *parent = nullptr);
    ~PulseHalo() override;
    // Follows `control` (a sibling) while on; hidden while off.
    void follow(QWidget *control, bool on);
    bool on() const { return m_on; }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    qreal m_radius;
    bool m_on = false;
};

// "눌러서 팀으로 바꿔요 ↓" on an ink capsule, above the destination chip.
class PromptBubble : public QWidget
{
public:
    explicit PromptBubble(QWidget *parent = nullptr);
    static QString text();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
};

// "→ #folder": where the line will go, at the end of the input row.
class TagPill : public QWidget
{
public:
    TagPill(const QColor &brown, QWidget *parent = nullptr);
    void setName(const QString &name);
    QString label() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor m_brown;
    QString m_name;
};

// The key cap "enter" and "눌러 저장"; lit, ringed and pulsing while there is something to save.
class SaveButton : public parts::PlainButton
{
    Q_OBJECT
public:
    explicit SaveButton(QWidget *parent = nullptr);
    // The lit look follows `on` over a short fade; a click works only while on.
    void setOn(bool on, bool animate);
    bool on() const { return isEnabled(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    parts::Tween *m_lit;
};

// "esc 닫기": a reminder only; Esc itself works through the input.
class EscHint : public QWidget
{
public:
    explicit EscHint(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
};

} // namespace varno::capture::toursheet
