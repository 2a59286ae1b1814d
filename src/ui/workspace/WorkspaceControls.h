#pragma once
// The workspace's own small controls: the sidebar's navigation row, a menu entry of the profile
// menu, and a way to give painted controls a button's accessible role and press action.
#include <QColor>
#include <QWidget>

#include <functional>

namespace theme {
class HoverFade;
}

namespace varno {

// Screen readers and tests see `w` as a push button named `name` that can be pressed (the
// press runs `press`).
void makeAccessibleButton(QWidget *w, const QString &name, std::function<void()> press);

// A painted control that runs an action on click and reads as a button.
class PressArea : public QWidget {
    Q_OBJECT
public:
    explicit PressArea(QWidget *parent = nullptr);
    std::function<void()> action;
    bool hovered() const { return m_h; }
    void press();

protected:
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    virtual void hoverChanged() {}

private:
    bool m_h = false;
    bool m_down = false;
};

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
    void hoverChanged() override;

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
    void hoverChanged() override { update(); }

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

// ---- chrome controls (stand-ins until the shared ones are available)

// A square button whose label is painted by `paintLabel` in the given colour (ink under the
// pointer, dim otherwise).
class IconButton final : public PressArea {
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter &, const QRectF &, const QColor &)>;
    IconButton(QSize size, const QString &help, std::function<void()> action, Painter paintLabel,
               QWidget *parent = nullptr);
    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent *) override;
    void hoverChanged() override { update(); }

private:
    QSize m_size;
    Painter m_paint;
};

// The sidebar glyph: a rounded frame with a bar left of its centre.
void paintSidebarIcon(QPainter &p, const QRectF &frame, const QColor &c);

class ReviewPill final : public PressArea {
    Q_OBJECT
public:
    explicit ReviewPill(QWidget *parent = nullptr);
    void setCount(int count);
    int count() const { return m_count; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void hoverChanged() override { update(); }

private:
    int m_count = 0;
};

class CaptureFab final : public PressArea {
    Q_OBJECT
public:
    static constexpr int kDiameter = 44;
    explicit CaptureFab(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void hoverChanged() override { update(); }
};

} // namespace varno
