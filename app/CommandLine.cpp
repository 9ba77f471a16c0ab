/*
 * Turns the arguments after the program name into one CommandLine value and holds the German help
 * text. parse() chooses its branch by the first argument: none at all, "--", a path, --selftest,
 * or an option from a table of those that stand alone. Both path forms end in picture(), and a
 * refusal is built by invalid(), so the result carries either a command with its fields or a
 * reason to show. Paths are passed on as given; whether they exist is not looked at here.
 */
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

// Serves the plain form and the one after "--", which arrives here with the "--" already taken
// off.
CommandLine picture(const QStringList &operands)
{
    // Only a bare "--" gets here with nothing: parse() handles an empty command line itself.
    if (operands.isEmpty())
        return invalid(tr("nach -- fehlt das BILD"));
    if (operands.size() > 1) {
        // The second operand only decides the wording. `a.png --help` is told that no options may
        // follow the picture, `a.png b.png` that one picture is taken at a time. A lone "-" has
        // size 1 and counts as a second picture, not as an option.
        if (operands.at(1).startsWith(u'-') && operands.at(1).size() > 1)
            return invalid(tr("nach dem BILD sind keine Optionen erlaubt (%1)").arg(operands.at(1)));
        return invalid(tr("nur ein BILD auf einmal (%1 und %2)").arg(operands.at(0), operands.at(1)));
    }
    // Quoting an unset shell variable gives such an argument; it gets its own reason instead of
    // travelling on as a path.
    if (operands.first().isEmpty())
        return invalid(tr("der Pfad des BILDes ist leer"));
    CommandLine line = simple(CommandLine::Command::open);
    line.imagePath = operands.first();
    return line;
}

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments)
{
    if (arguments.isEmpty())
        return simple(Command::tray);

    const QString &option = arguments.first();
    // After "--" every argument is a path, also one that begins with a dash.
    if (option == QLatin1String("--"))
        return picture(arguments.mid(1));
    // An empty argument goes to picture() for its message about the empty path. A lone "-" does
    // begin with a dash, so it passes on to the table below.
    if (option.isEmpty() || !option.startsWith(u'-'))
        return picture(arguments);
    if (option == QLatin1String("--selftest")) {
        // The option itself is counted, so 3 means exactly a picture and a folder. Both are taken
        // by position, even if one begins with a dash.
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
        {"--capture", Command::capture}, {"--quit", Command::quit},           {"--help", Command::help},
        {"-h", Command::help},           {"--version", Command::version},     {"-", Command::stream},
        {"--clipboard", Command::clipboard},
    };
    // The whole argument has to match: `--quit=1` finds no row and ends as an unknown option.
    for (const Single &single : singles) {
        if (option != QLatin1String(single.option))
            continue;
        // `--quit now` is refused as a whole rather than carried out with the rest ignored.
        if (arguments.size() > 1)
            return invalid(tr("%1 nimmt keine weiteren Angaben (%2)").arg(option, arguments.at(1)));
        return simple(single.command);
    }
    return invalid(tr("unbekannte Angabe »%1«").arg(option));
}

QString CommandLine::usage()
{
    return tr("Aufruf: pelkan [OPTION]\n"
              "       pelkan [--] BILD\n"
              "       pelkan -\n"
              "Markiert Bildschirmfotos: Rot heisst löschen, Blau heisst ändern.\n"
              "Ohne Option startet Pelkan im Infobereich der Kontrollleiste; läuft es schon,\n"
              "öffnet das laufende Pelkan seine Einstellungen.\n"
              "\n"
              "  BILD                    öffnet ein vorhandenes Bild (PNG, JPEG, WebP, BMP, GIF,\n"
              "                          TIFF) im Editor des laufenden Pelkan (und startet Pelkan\n"
              "                          vorher, wenn keines läuft); fertig markiert wird es wie\n"
              "                          ein Bildschirmfoto gespeichert, kopiert und eingefügt.\n"
              "                          Die Datei selbst bleibt unverändert. Ein Name, der mit\n"
              "                          einem Strich beginnt, steht nach --\n"
              "  -                       liest das Bild von der Standardeingabe, etwa\n"
              "                          grim -g \"$(slurp)\" - | pelkan -\n"
              "                          Nennt das Bild keine Auflösung (pHYs), gilt der\n"
              "                          Massstab des Bildschirms unter dem Mauszeiger\n"
              "  --clipboard             öffnet das Bild in der Zwischenablage im Editor\n"
              "                          (bevorzugt image/png; ohne pHYs wie bei -)\n"
              "  --capture               startet ein Bildschirmfoto im laufenden Pelkan\n"
              "                          (und startet Pelkan vorher, wenn keines läuft);\n"
              "                          zum Binden an eine Taste des Desktops\n"
              "  --quit                  beendet das laufende Pelkan\n"
              "  --selftest BILD ORDNER  öffnet den Editor auf BILD, zeichnet eine feste Szene und\n"
              "                          schreibt selftest_fenster.png und selftest_export.png\n"
              "                          in den bestehenden ORDNER\n"
              "  --help                  zeigt diese Hilfe\n"
              "  --version               zeigt die Version\n"
              "\n"
              "Ein Bild, das sich nicht öffnen lässt, meldet »Bild nicht lesbar« (Status 1).\n");
}
