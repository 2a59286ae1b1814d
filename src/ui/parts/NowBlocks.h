#pragma once
// Small views the now pane is built from, also embedded by the check-in card and the menu-bar
// popover: the status dot, the timeline rail, the memo preview button, two underlined text
// buttons, the resume card and the scope label. Each has a painter for painted rows.
#include "model/Records.h"
#include "ui/parts/PlainButton.h"
#include "ui/parts/TextLabels.h"

#include <QPointer>
#include <QFont>
#include <optional>

namespace varno::theme {
class PulseLayerView;
}

namespace varno::parts {

// A disc `size` across in `color`; with `ring`, a halo of the shell colour 3 wider on each side;
// with `pulsing`, an accent ring that grows and fades around it. The widget is as large as the
// halo; the pulse is a sibling drawn under it.
class PulseDot : public QWidget
{
    Q_OBJECT
public:
    PulseDot(qreal size, QColor color, bool ring, bool pulsing, QWidget *parent = nullptr);
    ~PulseDot() override;
    void setLook(qreal size, QColor color, bool ring, bool pulsing);
    bool pulsing() const { return m_pulsing; }
    qreal dotSize() const { return m_size; }
    QSize sizeHint() const override;
    // Disc and halo centred on `centre`.
    static void paint(QPainter &p, QPointF centre, qreal size, const QColor &color, bool ring);
    static constexpr qreal kPulseScale = 2.6;
    static constexpr qreal kPulseSeconds = 2.4;
    static constexpr qreal kPulseOpacity = 0.28;

protected:
    void paintEvent(QPaintEvent *) override;
    void moveEvent(QMoveEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    void syncPulse();
    qreal m_size;
    QColor m_color;
    bool m_ring, m_pulsing;
    QPointer<theme::PulseLayerView> m_pulse;
};

// The timeline's vertical line, 2 wide: solid accent at 50 %, or a dashed grey line; the two
// looks cross-fade (`solidness` 0..1).
class Rail : public QWidget
{
    Q_OBJECT
public:
    explicit Rail(bool solid, QWidget *parent = nullptr);
    void setSolid(bool solid, bool animated = true);
    bool solid() const { return m_solid; }
    QSize sizeHint() const override { return {2, 10}; }
    // Paints the rail down the middle of `column`.
    static void paint(QPainter &p, const QRectF &column, qreal solidness);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool m_solid;
    Tween *m_t;
};

// Memo preview lines as one button: 15 pt lines 10.5 apart, dim when a placeholder.
class NoteLine : public PlainButton
{
    Q_OBJECT
public:
    NoteLine(QStringList lines, bool placeholder, std::function<void()> action = {}, QWidget *parent = nullptr);
    void setLines(const QStringList &lines, bool placeholder);
    QStringList lines() const { return m_lines; }
    bool placeholder() const { return m_placeholder; }
    QColor lineColor() const;
    // The lines as drawn at a width (the own width when none is given): a memo's lines each cut
    // to one line; the placeholder, one sentence that says nothing once cut, broken onto a
    // second line where it does not fit.
    QStringList shownLines(int width = -1) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void hoverChanged(bool h) override;
    void paintEvent(QPaintEvent *) override;

private:
    QStringList m_lines;
    bool m_placeholder;
    Tween *m_hover;
};

// A text button in 13 pt with a 1 pt rule under it, at least 30 high.
class UnderlinedAction : public PlainButton
{
    Q_OBJECT
public:
    UnderlinedAction(QString title, std::function<void()> action = {}, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void hoverChanged(bool h) override;
    void paintEvent(QPaintEvent *) override;

private:
    QString m_title;
    Tween *m_hover;
};

// "내 작업들에서 고르기": dark while its picker is open or under the pointer.
class PickLink : public PlainButton
{
    Q_OBJECT
public:
    explicit PickLink(bool on, std::function<void()> action = {}, QWidget *parent = nullptr);
    void setOn(bool on);
    bool on() const { return m_on; }
    QColor textColor() const;
    qreal ruleOpacity() const { return m_on ? 0.6 : 0.3; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    static QString text() { return QStringLiteral("내 작업들에서 고르기"); }

protected:
    void hoverChanged(bool h) override;
    void paintEvent(QPaintEvent *) override;

private:
    bool m_on;
    Tween *m_hover;
};

// Offers to go on with yesterday's set-aside entry.
class ResumeCard : public PlainButton
{
    Q_OBJECT
public:
    ResumeCard(HistoryItem item, std::function<void()> action = {}, QWidget *parent = nullptr);
    void setItem(const HistoryItem &item);
    const HistoryItem &item() const { return m_item; }
    // "어제 14:45에 중단한 작업이 있어요 · 45분"
    static QString headline(const HistoryItem &item);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {120, heightForWidth(420)}; }
    static constexpr int kMaxWidth = 420;

protected:
    void hoverChanged(bool h) override;
    void paintEvent(QPaintEvent *) override;

private:
    HistoryItem m_item;
    Tween *m_hover;
};

// Whose work the current item is: "내 작업" or "<team> 팀 작업".
class ScopeChip : public QWidget
{
    Q_OBJECT
public:
    ScopeChip(std::optional<QString> team, bool popover, QWidget *parent = nullptr);
    void setTeam(const std::optional<QString> &team);
    static QString text(const std::optional<QString> &team);
    QColor textColor() const;
    QColor fillColor() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    std::optional<QString> m_team;
    bool m_popover;
};

} // namespace varno::parts
