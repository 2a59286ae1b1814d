#pragma once
// Small shared controls: hover text buttons, line icons, the pulse ring, the avatar, the
// underlined action, and two click watchers (ending a field edit, dismissing on outside clicks).
#include "ui/kit/OutsideClick.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QPainterPath>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

namespace varno::theme {

// A 0..1 value animated towards a target with the hover curve (0.14 s).
class HoverFade : public QObject
{
    Q_OBJECT
public:
    explicit HoverFade(QWidget *owner);
    void setTarget(bool on);
    qreal value() const { return m_value; }

Q_SIGNALS:
    void changed();

private:
    QWidget *m_owner;
    QVariantAnimation m_anim;
    qreal m_value = 0;
    bool m_on = false;
};

QColor mix(const QColor &a, const QColor &b, qreal t);

// Turns a widget's text to ink while the pointer is over it, with the hover curve.
class HoverInk : public QObject
{
    Q_OBJECT
public:
    HoverInk(QWidget *target, QColor base);
    QColor current() const;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void apply();
    QWidget *m_target;
    QColor m_base;
    HoverFade *m_fade;
};

// Plain text on one line (breaks and controls as spaces, bidi overrides dropped, cut at whole
// graphemes) that changes colour under the pointer, optionally underlined; a click runs `action`.
class HoverText : public QWidget
{
    Q_OBJECT
public:
    HoverText(QString text, qreal size, QColor color, QColor hover, QFont::Weight weight = QFont::Normal,
              bool tall = false, bool underline = false, std::function<void()> action = {}, QWidget *parent = nullptr);
    void setText(const QString &t);
    QSize sizeHint() const override;
    std::function<void()> action;

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    QString m_text;
    qreal m_size;
    QColor m_color, m_hover;
    QFont::Weight m_weight;
    bool m_tall, m_underline;
    HoverFade *m_fade;
};

// A word with a 1-pt rule under it, changing colour under the pointer.
class UnderlineAction : public QWidget
{
    Q_OBJECT
public:
    UnderlineAction(QString title, qreal size, QFont::Weight weight, QColor color, QColor rule, QColor hover,
                    std::function<void()> action, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    QString m_title;
    qreal m_size;
    QFont::Weight m_weight;
    QColor m_color, m_rule, m_hover;
    std::function<void()> m_action;
    HoverFade *m_fade;
};

// Line icons as paths in their design boxes (origin top left, y down).
namespace Icons {
QPainterPath caretDown();  // 10 × 7
QPainterPath folder();     // 12 × 10
QPainterPath trash();      // 13 × 14
// The caret-down icon scaled uniformly to fit width × height, centred.
void paintCaretDown(QPainter &p, const QRectF &frame, const QColor &c, qreal line);
void paintFolder(QPainter &p, QPointF topLeft, const QColor &c);
void paintTrash(QPainter &p, QPointF topLeft, const QColor &c);
} // namespace Icons

class IconView : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { CaretDown, Folder, Trash };
    IconView(Kind kind, QColor color, QSizeF size = {}, qreal line = 1.2, QWidget *parent = nullptr);
    void setColor(const QColor &c);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Kind m_kind;
    QColor m_color;
    QSizeF m_size;
    qreal m_line;
};

// A soft ring that grows and fades out, repeating; clicks pass through it. The widget is sized
// to hold the grown ring; `dot` is the rectangle of the dot it surrounds, in parent coordinates.
class PulseLayerView : public QWidget
{
    Q_OBJECT
public:
    explicit PulseLayerView(QWidget *parent = nullptr);
    // Unchanged values do not restart the running pulse.
    void configure(const QColor &color, qreal scale, qreal durationSec);
    void placeAround(const QRectF &dot);
    bool running() const { return m_anim.state() == QAbstractAnimation::Running; }
    int restarts() const { return m_restarts; }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    void start();
    QVariantAnimation m_anim;
    QColor m_color;
    qreal m_scale = 0, m_duration = 0;
    QRectF m_dot;
    int m_restarts = 0;
};

// A circular picture of a person: the photo, or the initial on a disc.
class Avatar : public QWidget
{
    Q_OBJECT
public:
    Avatar(QString initial, qreal size, bool me, QImage photo = {}, QWidget *parent = nullptr);
    void setPhoto(const QImage &photo);
    QSize sizeHint() const override;
    static void paint(QPainter &p, const QRectF &r, const QString &initial, bool me, const QImage &photo);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_initial;
    qreal m_size;
    bool m_me;
    QImage m_photo;
};

// The outside-click rule lives with the overlay layer in kit.
using DismissOnOutsideClick = kit::DismissOnOutsideClick;

// Ends an edit in a single-line field when a click lands outside that field.
class EditingBlurWatcher : public QObject
{
    Q_OBJECT
public:
    explicit EditingBlurWatcher(QObject *parent = nullptr);
    ~EditingBlurWatcher() override;
    void setEditing(bool editing);
    std::function<void()> commit;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    bool m_editing = false;
};

} // namespace varno::theme
