#pragma once
// The toast: one short message on a dark band near the bottom of the window, sliding up from
// the bottom edge while it fades in, and back down as it fades out. A click on the band is the
// person's click on the message, and acts on nothing beneath it (a card they cannot see). One that
// came up under a resting pointer is a change there: a click in its first half second acts on
// nothing (see PointerRest.h).
// Screen readers hear each message: the band is a notification in the accessibility tree.
#include <QPointer>
#include <QWidget>

class Store;

namespace varno::parts {

class ToastView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int lift = 100; // from the host's bottom edge to the band's bottom
    // Placed over `host` (the window's overlay layer) and kept at its bottom centre.
    explicit ToastView(QWidget *host);
    // Shows the store's toast from now on; an empty toast shows nothing.
    void bind(Store *store);
    void setMessage(const QString &text);
    QString message() const { return m_text; }
    // True while a message is up (also during its fade-in); false from the start of the fade-out.
    bool showing() const { return m_showing; }
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;

private:
    void announce(bool replaced);
    QRect home() const;
    void place();
    // Whether presses pass through the band: while it is leaving.
    void passClicks(bool through);
    QPointer<QWidget> m_host;
    QString m_text;
    bool m_showing = false;
    bool m_moving = false;
};

} // namespace varno::parts
