#pragma once
// Readable failure output for Qt values in gtest.
#include <QRectF>
#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QDeadlineTimer>
#include <QTest>
#include <QWidget>
#include <functional>
#include <ostream>

#include "support/Wait.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QRectF &r, std::ostream *os)
{
    *os << "QRectF(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ')';
}
QT_END_NAMESPACE

// Types text of any script as key presses (QTest::keyClicks knows ASCII only).
inline void typeText(QWidget *w, const QString &s)
{
    for (QChar ch : s) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &release);
    }
}

