// Writes the large generated state as state.json (onboarded, with a now item),
// for start-up and memory measurements of the application.
#include "model/testing/LargeState.h"

#include <QFile>
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: shell_make_state <state.json>\n");
        return 2;
    }
    AppState s = makeLargeState();
    s.onboarded = true;
    s.lastActiveAt = QDateTime::currentDateTimeUtc().addSecs(-60);
    const Result<QByteArray> bytes = encodeState(s);
    QFile f(QString::fromLocal8Bit(argv[1]));
    if (!bytes || !f.open(QIODevice::WriteOnly) || f.write(bytes.value()) != bytes.value().size()) {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }
    std::printf("%lld bytes\n", static_cast<long long>(bytes.value().size()));
    return 0;
}
