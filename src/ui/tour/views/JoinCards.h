#pragma once
// The cards around joining a team: the joined card (tour or skip), the toast that announces a
// new member, and the welcome card's flight into the tray item.
#include "ui/kit/PlainText.h"

#include <QPixmap>
#include <QPointF>
#include <QSizeF>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

namespace varno::tourviews {

// 이 after a Hangul syllable with a final consonant, 가 after anything else or nothing.
QString subjectParticle(const QString &name);
// A name from a link or a peer as one plain line: control and bidi characters gone.
QString plainName(const QString &name);
// "<mate><이/가> <team>에 들어왔어요"
QString toastLine(const QString &mate, const QString &team);
// The same with its two names marked: they give way, the words stay.
kit::PlainText::Sentence toastSentence(const QString &mate, const QString &team);

class JoinedCard : public QWidget
{
    Q_OBJECT
public:
    JoinedCard(const QString &team, const QString &title, const QString &bodyText, std::function<void()> skip,
               std::function<void()> tour, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    std::function<void()> m_skip, m_tour;
    bool m_entered = false;
};

class JoinToastView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int cardWidth = 300;
    JoinToastView(const QString &mate, const QString &team, QWidget *parent = nullptr);
    QString firstLine() const { return m_line; }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    QString m_line;
    bool m_entered = false;
};

// Where the flying card is `elapsed` seconds after it started: its centre, scale and opacity.
struct FlyFrame {
    QPointF center;
    qreal scale = 1;
    qreal opacity = 1;
};
FlyFrame flyFrame(double elapsed, QPointF origin, QSizeF size, QPointF target);

// A full-screen transparent layer carrying a picture of the card from its place to `target`,
// shrinking to 3 % and fading out within 0.62 s. Clicks pass through it.
class FlyAwayView : public QWidget
{
    Q_OBJECT
public:
    // `card` is drawn as it looks now; it is not kept.
    FlyAwayView(QWidget *card, QPointF origin, QSizeF size, QPointF target, QWidget *parent = nullptr);
    double elapsed() const { return m_elapsed; }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    QPixmap m_picture;
    QPointF m_origin, m_target;
    QSizeF m_size;
    double m_elapsed = 0;
    QVariantAnimation m_anim;
};

} // namespace varno::tourviews
