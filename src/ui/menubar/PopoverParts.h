#pragma once
// The painted pieces of the tray popover's card: plain-text lines and wrapped titles, the now
// dot, the finish button, the thoughts and members lists, the update row and the tour's offer.
// Every text here is shown as plain text: much of it comes from team-mates and assistants.
#include "ui/menubar/PopoverModel.h"
#include "ui/parts/PlainButton.h"
#include "ui/parts/TextLabels.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QWidget>

#include <functional>

namespace varno::theme {
class HoverFade;
class PulseLayerView;
} // namespace varno::theme

namespace varno::menubar {

struct PopoverStyle {
    static constexpr int padTop = 18, padLeading = 20, padBottom = 16, padTrailing = 20;
    static constexpr int sectionGap = 14, sectionPad = 12;
    static constexpr int listMax = 200;
    static constexpr int titleLines = 3; // the now title, at most
    static constexpr int rowGap = 4;
    static QColor hairline() { return QColor(0x14, 0x13, 0x0F, qRound(0.08 * 255)); }
    static QColor marker() { return QColor(0xE8, 0xB0, 0x5C, qRound(0.45 * 255)); }
    static QColor cloud() { return QColor(0xE8, 0xA0, 0x62); }
    static QColor initial() { return QColor(0x8A, 0x54, 0x26); }
    static QColor pickFill() { return QColor(0xE8, 0xA0, 0x62, qRound(0.12 * 255)); }
    static QColor pickBorder() { return QColor(0xE8, 0xA0, 0x62, qRound(0.55 * 255)); }
};

// The height of one line of text of `size` in its line box.
int lineBoxHeight(qreal size);

// One line of plain text in the sheet face at `size`, elided at its end, in that size's line box.
class LineText : public parts::OneLine
{
    Q_OBJECT
public:
    LineText(const QString &text, qreal size, QFont::Weight weight, QColor color, QWidget *parent = nullptr);
};

// Plain text wrapped over as many lines as it needs, never cut: `lineGap` between lines and
// `padY` above and below.
class WrapText : public parts::WrapText
{
    Q_OBJECT
public:
    WrapText(const QString &text, QFont font, QColor color, qreal lineGap, qreal padY, QWidget *parent = nullptr);
};

// A 7 × 7 dot, with the accent's pulse ring behind it while `pulsing`.
class NowDot : public QWidget
{
    Q_OBJECT
public:
    NowDot(QColor color, bool pulsing, QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(7, 7); }

protected:
    void paintEvent(QPaintEvent *) override;
    void moveEvent(QMoveEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    QColor m_color;
    theme::PulseLayerView *m_pulse = nullptr;
};

// "끝냈어요" with its done mark on a highlighter band; ink under the pointer. A screen reader
// hears it with the title it finishes: the now view has a "끝냈어요" of its own.
class FinishButton : public parts::PlainButton
{
    Q_OBJECT
public:
    FinishButton(const QString &title, std::function<void()> action, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void hoverChanged(bool on) override;

private:
    theme::HoverFade *m_fade;
};

// Today's thoughts, painted: text on the left, destination on the right, one line each.
class ThoughtList : public QWidget
{
    Q_OBJECT
public:
    explicit ThoughtList(QList<PopoverModel::Thought> rows, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    int rowHeight() const;
    const QList<PopoverModel::Thought> &rows() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QList<PopoverModel::Thought> m_rows;
};

// The active team's members: avatar (photo or initial), name, what they are doing.
class MemberList : public QWidget
{
    Q_OBJECT
public:
    MemberList(QList<PopoverModel::Member> rows, QHash<QUuid, QImage> photos, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    static constexpr int rowHeight = 18;
    static constexpr int gap = 8;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QList<PopoverModel::Member> m_rows;
    QHash<QUuid, QImage> m_photos;
};

// "새 버전 x.y" and "받기 ›": the whole row, with the padding above it, is the button.
class UpdateRow : public parts::PlainButton
{
    Q_OBJECT
public:
    UpdateRow(const QString &text, std::function<void()> action, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void hoverChanged(bool) override { update(); }
};

// The section break: 14 of room, a hairline, then 12 more before the section's content.
class SectionBreak : public QWidget
{
    Q_OBJECT
public:
    // `pad` false: the section's own content carries the 12 below the hairline (the update row
    // counts it into its hit area).
    explicit SectionBreak(bool pad = true, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int m_height;
};

// The tour's offer: label and title on the left, "이걸로 ▸" on the right.
class OfferBox : public QWidget
{
    Q_OBJECT
public:
    OfferBox(const QString &label, const QString &title, std::function<void()> choose, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QRect buttonRect() const;
    QWidget *button() const { return m_button; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    QString m_label, m_title;
    parts::PlainButton *m_button;
};

} // namespace varno::menubar
