#pragma once
// The workspace's own small controls: the sidebar's navigation row, a menu entry of the profile
// menu and a one-line elided text. The chrome's buttons are the shared ones.
#include "ui/parts/ChromeButtons.h"
#include "ui/parts/PlainButton.h"

#include <QColor>
#include <QWidget>

#include <functional>

namespace theme {
class HoverFade;
}

namespace varno {

using parts::CaptureFab;
using parts::IconButton;
using parts::ReviewPill;
using parts::paintSidebarIcon;

// A painted control that runs `action` on click; a button to screen readers, pressable there.
class PressArea : public parts::PlainButton {
    Q_OBJECT
public:
    explicit PressArea(QWidget *parent = nullptr);
    std::function<void()> action;
    // A click, as the pointer or an accessibility press would give it.
    void press() { click(); }

protected:
    void hoverChanged(bool) override { update(); }
};

// Names `w` for screen readers and, where given, sets what its press does.
void makeAccessibleButton(PressArea *w, const QString &name, std::function<void()> press);

// One navigation row: label, optional count, selection band.
class NavRow final : public PressArea {
    Q_OBJECT
public:
    static constexpr int kHeight = 34;
    NavRow(QString label, QWidget *parent = nullptr);
    void set(const QString &count, const QColor &countColor, bool selected);
    QString label() const { return m_label; }
    QString count() const { return m_count; }
    bool selected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void hoverChanged(bool h) override;

private:
    QString m_label;
    QString m_count;
    QColor m_countColor;
    bool m_selected = false;
    theme::HoverFade *m_fade;
};

// An entry of the profile menu: title, optional trailing note, a hover tint.
class MenuLine final : public PressArea {
    Q_OBJECT
public:
    static constexpr int kHeight = 32;
    MenuLine(QString title, QString trailing, QWidget *parent = nullptr);
    QString title() const { return m_title; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_title;
    QString m_trailing;
};

// One line of plain text, elided at the end when it does not fit (line breaks read as spaces).
class OneLineText final : public QWidget {
    Q_OBJECT
public:
    OneLineText(const QFont &font, const QColor &color, QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_text;
    QFont m_font;
    QColor m_color;
};

} // namespace varno
