#pragma once
// A horizontal scroll area as wide as its content, up to the width it is offered: beside a
// narrow content it shrinks to it, beside a wide one it takes the offer and scrolls. No bars.
#include <QScrollArea>

namespace varno::parts {

class HugHScroll : public QScrollArea
{
    Q_OBJECT
public:
    explicit HugHScroll(QWidget *content = nullptr, QWidget *parent = nullptr);
    void setContent(QWidget *content);
    // The content's measured natural width; 0 before the first measure or for an empty content.
    qreal contentWidth() const { return m_w; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void contentWidthChanged(qreal w);

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;

private:
    void measure();
    qreal m_w = 0;
    int m_h = 0;
};

} // namespace varno::parts
