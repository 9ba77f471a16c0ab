// Pelkan's entry: parses the command line and hands it on.

#include "app/CommandLine.h"
#include "app/Program.h"

#include <QString>
#include <QStringList>

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return Program::run(CommandLine::parse(arguments), argv[0]);
}
