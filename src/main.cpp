#include <QApplication>
#include <QTextStream>
#include <QWidget>

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (QByteArrayView(argv[i]) == "--version") {
            QTextStream(stdout) << "varno " << VARNO_VERSION << "\n";
            return 0;
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("varno"));
    QWidget window;
    window.setWindowTitle(QStringLiteral("varno"));
    window.resize(960, 640);
    window.show();
    return app.exec();
}
