#include "app/CommandLine.h"

#include <QCoreApplication>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("CommandLine", text);
}

CommandLine invalid(const QString &reason)
{
    CommandLine line;
    line.command = CommandLine::Command::invalid;
    line.error = reason;
    return line;
}

CommandLine simple(CommandLine::Command command)
{
    CommandLine line;
    line.command = command;
    return line;
}

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments)
{
    if (arguments.isEmpty())
        return simple(Command::tray);

    const QString &option = arguments.first();
    if (option == QLatin1String("--selftest")) {
        if (arguments.size() != 3)
            return invalid(tr("--selftest braucht genau zwei Angaben: BILD und ORDNER"));
        CommandLine line = simple(Command::selfTest);
        line.imagePath = arguments.at(1);
        line.outputFolder = arguments.at(2);
        return line;
    }

    struct Single {
        const char *option;
        Command command;
    };
    static constexpr Single singles[] = {
        {"--capture", Command::capture}, {"--quit", Command::quit}, {"--help", Command::help},
        {"-h", Command::help},           {"--version", Command::version},
    };
    for (const Single &single : singles) {
        if (option != QLatin1String(single.option))
            continue;
        if (arguments.size() > 1)
            return invalid(tr("%1 nimmt keine weiteren Angaben (%2)").arg(option, arguments.at(1)));
        return simple(single.command);
    }
    return invalid(tr("unbekannte Angabe »%1«").arg(option));
}

QString CommandLine::usage()
{
    return tr("Aufruf: pelkan [OPTION]\n"
              "Markiert Bildschirmfotos: Rot heisst löschen, Blau heisst ändern.\n"
              "Ohne Option startet Pelkan im Infobereich der Kontrollleiste; läuft es schon,\n"
              "öffnet das laufende Pelkan seine Einstellungen.\n"
              "\n"
              "  --capture               startet ein Bildschirmfoto im laufenden Pelkan\n"
              "                          (und startet Pelkan vorher, wenn keines läuft);\n"
              "                          zum Binden an eine Taste des Desktops\n"
              "  --quit                  beendet das laufende Pelkan\n"
              "  --selftest BILD ORDNER  öffnet den Editor auf BILD, zeichnet eine feste Szene und\n"
              "                          schreibt selftest_fenster.png und selftest_export.png\n"
              "                          in den bestehenden ORDNER\n"
              "  --help                  zeigt diese Hilfe\n"
              "  --version               zeigt die Version\n");
}
