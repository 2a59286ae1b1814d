#pragma once
// What empty lists show: a centred title, picture and hint with an optional link; the picture
// of the capture hot key; the mock capture line; a destination chip; and a boxed notice.
#include "ui/parts/PlainButton.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QFont>
#include <QWidget>
#include <optional>

class QVBoxLayout;

namespace varno::parts {

class EmptyText;

struct EmptyLink {
    QString label;
    std::function<void()> action;
};

class EmptyCenter : public QWidget
{
    Q_OBJECT
public:
    // Takes `mini` (may be null).
    EmptyCenter(QString title, QString hint, std::optional<EmptyLink> link, QWidget *mini, QWidget *parent = nullptr);
    QWidget *mini() const { return m_mini; }
    QWidget *linkButton() const { return m_link; }
    QString title() const;
    QString hint() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

private:
    QVBoxLayout *m_layout;
    EmptyText *m_title, *m_hint;
    QWidget *m_mini;
    QWidget *m_link = nullptr;
};

// The hot key (Alt+Space here) as four caps; the dark caps sink and rise while it is shown.
class KeysMini : public PlainButton
{
    Q_OBJECT
public:
    static constexpr int cycleMs = 1800;
    explicit KeysMini(std::function<void()> action, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    qreal offset() const { return m_y; }
    bool running() const { return m_loop.state() == QAbstractAnimation::Running; }
    // The dark caps' offset `ms` into a cycle.
    static qreal offsetAt(int ms);

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    QVariantAnimation m_loop;
    qreal m_y = 0;
};

class PlaceChip : public QWidget
{
    Q_OBJECT
public:
    PlaceChip(QString name, bool big, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    static QSizeF size(const QString &name, bool big);
    static void paint(QPainter &p, const QRectF &r, const QString &name, bool big);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_name;
    bool m_big;
};

struct InputMiniSpec {
    qreal width = 340;
    std::optional<QString> place;
    bool bigChip = false;
    QString text;
    std::optional<QString> tag;
    std::optional<QString> arrow;
    bool operator==(const InputMiniSpec &) const = default;
};

class InputMini : public PlainButton
{
    Q_OBJECT
public:
    InputMini(InputMiniSpec spec, std::function<void()> action, QWidget *parent = nullptr);
    const InputMiniSpec &spec() const { return m_spec; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The typed text as drawn (with the no-break space before a tag).
    QString lineText() const;
    // Room around the card for its shadow; the card itself is width × 46.
    static QMargins shadowRoom();
    QRectF cardRect() const;
    // The line as drawn, in card coordinates: the field's ends, the example and the tag as
    // they fit (cut, never spilling), where the tag starts and where the caret stands.
    struct Line {
        qreal left = 0, right = 0;
        QFont font, tagFont;
        QString typed, tag;
        qreal tagX = 0, caretX = 0;
        QString arrow; // the destination chip's text as it fits
        QRectF arrowRect;
    };
    Line shownLine() const;

protected:
    bool hitButton(const QPoint &pos) const override;
    void paintEvent(QPaintEvent *) override;

private:
    InputMiniSpec m_spec;
};

class TeamNoticeBox : public QWidget
{
    Q_OBJECT
public:
    // Takes `content` (may be null).
    TeamNoticeBox(QString title, QString sub, QWidget *content, QWidget *parent = nullptr);
    QWidget *content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QWidget *m_content;
};

} // namespace varno::parts
