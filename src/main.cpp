// Process entry: the version, the MCP server mode with --mcp, otherwise the windowed
// application.
#include "automation/MCPServer.h"
#include "platform/X11KeyHold.h"
#include "root/CompositionRoot.h"

#include <QByteArrayView>
#include <QTextStream>

#include <cstdint>
#include <ctime>

namespace {

bool hasArgument(int argc, char **argv, const char *name)
{
    for (int i = 1; i < argc; ++i) {
        if (QByteArrayView(argv[i]) == name)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    if (hasArgument(argc, argv, "--version")) {
        QTextStream(stdout) << "varno " << VARNO_VERSION << "\n";
        return 0;
    }
    if (hasArgument(argc, argv, "--mcp"))
        return runMcpServer(argc, argv);
    if (qEnvironmentVariableIsSet("VARNO_TRACE_CAPTURE")) {
        // The capture trace counts from here; its first line gives the system's monotonic clock
        // in ms, so that a bench can line it up with its own and with a forwarding launch's.
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        varno::platform::traceCapture("clock", uint32_t(now.tv_sec * 1000 + now.tv_nsec / 1000000));
    }
    return varno::runApplication(argc, argv);
}
