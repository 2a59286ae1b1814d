#include "app/HeldKeyNotice.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

namespace varno {

namespace {
const QString kWindowWays = QStringLiteral("담아두기는 varno 창에서 Ctrl+N이나 파일 메뉴로 열 수 있어요.");
} // namespace

HeldKeyMessage heldKeyMessage(HeldKeyDesktop desktop, bool settingsFound, const QString &holder)
{
    HeldKeyMessage m;
    m.text = !holder.isEmpty()                ? QStringLiteral("%1에서 Alt+Space를 쓰고 있어요.").arg(holder)
             : desktop == HeldKeyDesktop::x11 ? QStringLiteral("다른 프로그램이 Alt+Space를 쓰고 있어요.")
                                              : QStringLiteral("이 데스크톱(Wayland)에서는 varno가 Alt+Space를 직접 받을 수 없어요.");
    switch (desktop) {
    case HeldKeyDesktop::kde:
        m.informative = kWindowWays
                        + (holder.isEmpty()
                               ? QStringLiteral(" 어디서든 열려면 KDE 시스템 설정의 단축키에서 varno를 추가하고, 그 ‘담아두기’ "
                                                "동작에 키를 지정하세요.")
                               : QStringLiteral(" 어디서든 열려면 KDE 시스템 설정의 단축키에서 varno의 ‘varno 담아두기’ "
                                                "동작에 다른 키를 지정하세요."));
        if (settingsFound)
            m.offer = QStringLiteral("단축키 설정 열기(&S)");
        break;
    case HeldKeyDesktop::gnome:
        m.informative = kWindowWays
                        + QStringLiteral(" 아래 버튼을 누르면 GNOME 키보드 설정에 담아두기 단축키를 더해 드려요. 지금 있는 "
                                         "단축키는 그대로 두고, 단축키 화면에서 지울 수 있어요.");
        m.offer = QStringLiteral("GNOME에 단축키 만들기(&G)"); // Alt+G, as Qt marks 확인(&O)
        break;
    case HeldKeyDesktop::x11:
    case HeldKeyDesktop::wayland:
        // The command on a line of its own: never broken over two lines, and read as typed.
        m.informative = kWindowWays
                        + QStringLiteral(" 어디서든 열려면 데스크톱의 키보드 설정에서 이 명령에 단축키를 지정하세요:\n"
                                         "varno --capture");
        break;
    }
    return m;
}

HeldKeyMessage lostKeyMessage()
{
    HeldKeyMessage m;
    m.text = QStringLiteral("varno가 지금은 Alt+Space를 받지 못하고 있어요.");
    m.informative = kWindowWays + QStringLiteral(" Alt+Space는 잠시 뒤에 다시 받아 볼게요.");
    return m;
}

HeldKeyMoment heldKeyMoment(const HeldKeyFacts &f)
{
    if (!f.held || f.bindingMade || f.toldBefore)
        return HeldKeyMoment::never;
    if (!f.bindingKnown || f.tourActive || !f.windowShown || f.captureLaunch || f.captureOpen)
        return HeldKeyMoment::wait;
    return HeldKeyMoment::now;
}

void keepPlain(QMessageBox *box)
{
    box->setTextFormat(Qt::PlainText);
    // Qt makes the informative text's label on demand and leaves its format automatic.
    if (auto *informative = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
}

QMessageBox *showHeldKeyNotice(const HeldKeyMessage &message, QWidget *window, std::function<void()> onOffer)
{
    auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("varno"), message.text, QMessageBox::Ok, window);
    box->setObjectName(QStringLiteral("hotKeyConflict"));
    box->setInformativeText(message.informative);
    keepPlain(box);
    if (!message.offer.isEmpty()) {
        // The press is the consent.
        QPushButton *offer = box->addButton(message.offer, QMessageBox::AcceptRole);
        offer->setObjectName(QStringLiteral("heldKeyOffer"));
        QObject::connect(offer, &QPushButton::clicked, box, [onOffer = std::move(onOffer)] {
            if (onOffer)
                onOffer();
        });
    }
    // With two buttons Qt finds no escape button by itself, and the box would refuse Escape and its
    // close button.
    box->setEscapeButton(QMessageBox::Ok);
    box->setDefaultButton(QMessageBox::Ok); // Return dismisses; the offer takes a press of its own
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal); // the app keeps working underneath
    box->show();
    box->raise();
    box->activateWindow();
    return box;
}

} // namespace varno
