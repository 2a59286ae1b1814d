// varno-devbackend: a local stand-in for the team backend.
//   varno-devbackend --data DIR [--port N] [--jwt-exp SECONDS] [--otp-interval SECONDS] [--realtime-idle SECONDS]
// Prints one line "VARNO_BACKEND_URL=http://127.0.0.1:PORT VARNO_BACKEND_KEY=..." once ready.
#include "Server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Turns the command line into a Config, starts the Server and runs the Qt event loop until a
// termination signal arrives. Signals reach the loop through this socket pair: the handler writes
// a byte to end 1, and a notifier on end 0 reads it and quits. The pair must therefore exist
// before the handlers are installed. Bad arguments exit with 2, a failed socket pair or server
// start with 1.
int signalPipe[2] = {-1, -1};

// Runs in signal context, where few calls are allowed. write is one of them; quitting Qt or
// logging from here is not, so those wait for the event loop.
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] auto n = ::write(signalPipe[1], &c, 1);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varno-devbackend"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local stand-in for the varno team backend"));
    parser.addHelpOption();
    QCommandLineOption dataOpt(QStringLiteral("data"), QStringLiteral("Folder for the database cluster and stored files."), QStringLiteral("DIR"));
    QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1; 0 picks a free one."), QStringLiteral("N"), QStringLiteral("0"));
    QCommandLineOption expOpt(QStringLiteral("jwt-exp"), QStringLiteral("Access-token lifetime in seconds."), QStringLiteral("SECONDS"), QStringLiteral("3600"));
    QCommandLineOption otpIntervalOpt(QStringLiteral("otp-interval"), QStringLiteral("Seconds before a new code may go to the same address."),
                                      QStringLiteral("SECONDS"), QStringLiteral("60"));
    QCommandLineOption otpExpOpt(QStringLiteral("otp-exp"), QStringLiteral("Seconds a code stays valid."), QStringLiteral("SECONDS"), QStringLiteral("3600"));
    QCommandLineOption reuseOpt(QStringLiteral("refresh-reuse"), QStringLiteral("Seconds a used refresh token may be used again."),
                                QStringLiteral("SECONDS"), QStringLiteral("10"));
    QCommandLineOption maxBodyOpt(QStringLiteral("max-body"), QStringLiteral("Largest request body in bytes."), QStringLiteral("BYTES"),
                                  QString::number(8 * 1024 * 1024));
    QCommandLineOption idleOpt(QStringLiteral("realtime-idle"), QStringLiteral("Seconds a realtime socket may stay silent before it is closed."),
                               QStringLiteral("SECONDS"), QStringLiteral("60"));
    QCommandLineOption schemaOpt(QStringLiteral("schema"), QStringLiteral("Apply this schema file instead of the built-in one."), QStringLiteral("FILE"));
    QCommandLineOption verboseOpt(QStringLiteral("verbose"), QStringLiteral("Log every request."));
    parser.addOptions({dataOpt, portOpt, expOpt, otpIntervalOpt, otpExpOpt, reuseOpt, maxBodyOpt, idleOpt, schemaOpt, verboseOpt});
    parser.process(app);

    QTextStream err(stderr);
    if (!parser.isSet(dataOpt)) {
        err << "varno-devbackend: --data DIR is required" << Qt::endl;
        return 2;
    }
    bool ok = true;
    devbackend::Config config;
    // Made absolute so that the path no longer depends on the working directory.
    config.dataDir = QDir(parser.value(dataOpt)).absolutePath();
    // Text that is not a number and negative values clear ok; 70000 parses but fails the range
    // test, which must come before the narrowing to quint16.
    const uint port = parser.value(portOpt).toUInt(&ok);
    if (!ok || port > 65535) {
        err << "varno-devbackend: bad --port" << Qt::endl;
        return 2;
    }
    config.port = quint16(port);
    // Parses one integer option and enforces its minimum. On failure it ends the process directly
    // with status 2, so callers need no error check. With min 1, both "0" and "abc" are refused.
    auto number = [&](const QCommandLineOption& o, int min) {
        bool good = false;
        const int v = parser.value(o).toInt(&good);
        if (!good || v < min) {
            err << "varno-devbackend: bad --" << o.names().first() << Qt::endl;
            ::exit(2);
        }
        return v;
    };
    config.jwtExpSecs = number(expOpt, 1);
    // Zero is allowed for the two waiting periods, the code interval and the refresh reuse, but
    // not for lifetimes or the idle limit.
    config.otpIntervalSecs = number(otpIntervalOpt, 0);
    config.otpExpSecs = number(otpExpOpt, 1);
    config.refreshReuseSecs = number(reuseOpt, 0);
    // Parsed as int, so the largest accepted limit is 2147483647 bytes, although the field is
    // wider.
    config.maxBodyBytes = number(maxBodyOpt, 1024);
    config.realtimeIdleSecs = number(idleOpt, 1);
    config.schemaFile = parser.value(schemaOpt);
    config.verbose = parser.isSet(verboseOpt);

    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        err << "varno-devbackend: socketpair failed" << Qt::endl;
        return 1;
    }
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    // Writing to a socket whose peer has gone would otherwise kill the process; with the signal
    // ignored, the write fails with an error instead.
    std::signal(SIGPIPE, SIG_IGN);

    devbackend::Server server(config);
    // Declared after server, so it is destroyed first and the notifier is gone before the server
    // is torn down.
    QSocketNotifier sn(signalPipe[0], QSocketNotifier::Read);
    // Runs in the event loop, where calling Qt is allowed. A byte written before the loop runs
    // stays in the socket buffer, so an early signal is not lost.
    QObject::connect(&sn, &QSocketNotifier::activated, &app, [&] {
        char c;
        [[maybe_unused]] auto n = ::read(signalPipe[0], &c, 1);
        QCoreApplication::quit();
    });

    QString error;
    if (!server.start(&error)) {
        err << "varno-devbackend: " << error << Qt::endl;
        // start can fail partway, so stop is called here as well as after a normal run.
        server.stop();
        return 1;
    }
    QTextStream out(stdout);
    // Qt::endl also flushes, so a parent process reading this line through a pipe gets it at once.
    // It is printed only after start has succeeded, since the port may have been picked just then.
    out << "VARNO_BACKEND_URL=" << server.url() << " VARNO_BACKEND_KEY=" << QString::fromLatin1(server.publishableKey()) << Qt::endl;
    server.log(QStringLiteral("serving %1 with data in %2").arg(server.url(), config.dataDir));
    const int rc = app.exec();
    server.stop();
    server.log(QStringLiteral("stopped"));
    return rc;
}
