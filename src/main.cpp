// Process entry: the version, the MCP server mode with --mcp, otherwise the windowed
// application.
#include "automation/MCPServer.h"
#include "root/CompositionRoot.h"

#include <QByteArrayView>
#include <QTextStream>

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
    return varno::runApplication(argc, argv);
}
