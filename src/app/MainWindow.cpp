#include "app/MainWindow.h"

#include "ui/kit/KeysRest.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QSettings>
#include <QStyle>

namespace varno {

namespace {
// The window's fixed light tone (the palette's window colour).
constexpr QColor kWindowColor(252, 251, 249);

// The light look whatever the desktop's theme says.
QPalette lightPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, kWindowColor);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, kWindowColor);
    p.setColor(QPalette::WindowText, QColor(0x14, 0x13, 0x0f));
    p.setColor(QPalette::Text, QColor(0x14, 0x13, 0x0f));
    p.setColor(QPalette::ButtonText, QColor(0x14, 0x13, 0x0f));
    p.setColor(QPalette::Button, kWindowColor);
    return p;
}
} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("varnoMainWindow"));
    setWindowTitle(QStringLiteral("varno"));
    setPalette(lightPalette());
    setAutoFillBackground(true);
    setMinimumSize(kMinimumSize);
    resize(kDefaultSize);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

bool MainWindow::restoreFrame()
{
    QSettings settings;
    const QByteArray frame = settings.value(QLatin1String(kFrameKey)).toByteArray();
    return !frame.isEmpty() && restoreGeometry(frame);
}

void MainWindow::saveFrame() const
{
    QSettings settings;
    settings.setValue(QLatin1String(kFrameKey), saveGeometry());
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    saveFrame();
    Q_EMIT closing();
    event->ignore();
    hide();
}

bool MainWindow::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate) {
        // Brought forward with nothing focused (a hand-over from a second copy, a raise): the
        // keyboard stays with the window, never an unnamed scroll area.
        kit::keepKeysOnWindow(this);
        Q_EMIT becameKey();
    }
    return QMainWindow::event(event);
}

} // namespace varno
