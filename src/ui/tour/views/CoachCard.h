#pragma once
// The dark cards that say what to do next: the coach card (dots, title, body, the drawn keys
// with their hint and skip link, an orange action) and its compact sibling, the coach pill.
#include "ui/parts/PlainButton.h"

#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace varno::tourviews {

class KeysArt;

struct CoachContent {
    QString title;
    QString body;
    bool big = false;
    bool keys = false;
    std::optional<QString> btn;
    qreal width = 420;
    std::optional<QString> skip;
    bool keysHeld = false; // another program holds the key: the art's hint offers only the click
    bool operator==(const CoachContent &) const = default;
};

struct CoachProgress {
    int total = 0;
    int on = 0;
};

// The orange action of the dark cards: dark text on an orange rounded rectangle or capsule.
class OrangeButton : public parts::PlainButton
{
    Q_OBJECT
public:
    OrangeButton(const QString &text, qreal fontSize, int padH, int height, qreal radius, bool capsule,
                 std::function<void()> action, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    bool hitButton(const QPoint &pos) const override;

private:
    qreal m_font;
    int m_padH;
    int m_height;
    qreal m_radius;
    bool m_capsule;
};

class CoachCard : public QWidget
{
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> action;
        std::function<void()> openSheet;
        std::function<void()> onSkip;
    };
    CoachCard(const CoachContent &c, CoachProgress progress, Callbacks cb, QWidget *parent = nullptr);

    // The texts as shown: the other desktop's key words turned into this one's.
    static QString shown(const QString &text);
    static QString keysHint(bool held = false);
    KeysArt *keysArt() const { return m_keys; }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    QWidget *skipLink(const QString &label);
    Callbacks m_cb;
    KeysArt *m_keys = nullptr;
    bool m_entered = false;
};

class CoachPill : public QWidget
{
    Q_OBJECT
public:
    CoachPill(const QString &title, const QString &bodyText, std::optional<QString> btn, qreal width, bool fit,
              std::function<void()> action, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    std::function<void()> m_action;
    bool m_entered = false;
};

} // namespace varno::tourviews
