// The command line as the program reads it.

#include "app/CommandLine.h"

#include <QTest>

using Command = CommandLine::Command;
// Lets the enum travel in a QVariant, which the Command column in parses_data() and its QFETCH
// need. It has to stand at global scope and before the first use.
Q_DECLARE_METATYPE(CommandLine::Command)

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    // Accepted command lines, without the program's own name: an empty list means a start without
    // arguments. Image and folder stay empty wherever the command takes no operand.
    void parses_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Command>("command");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("folder");
        QTest::newRow("nothing") << QStringList{} << Command::tray << QString() << QString();
        QTest::newRow("capture") << QStringList{"--capture"} << Command::capture << QString() << QString();
        QTest::newRow("quit") << QStringList{"--quit"} << Command::quit << QString() << QString();
        QTest::newRow("help") << QStringList{"--help"} << Command::help << QString() << QString();
        QTest::newRow("short help") << QStringList{"-h"} << Command::help << QString() << QString();
        QTest::newRow("version") << QStringList{"--version"} << Command::version << QString() << QString();
        // The first operand is the picture and the second the output folder. A blank inside an
        // argument does not split it.
        QTest::newRow("self-test") << QStringList{"--selftest", "a b.png", "out"} << Command::selfTest
                                   << QStringLiteral("a b.png") << QStringLiteral("out");
        QTest::newRow("picture") << QStringList{"bild.png"} << Command::open << QStringLiteral("bild.png") << QString();
        QTest::newRow("picture with spaces") << QStringList{"Mein Bild (2).png"} << Command::open
                                             << QStringLiteral("Mein Bild (2).png") << QString();
        // The path is handed on as written, neither resolved nor checked for existence, since
        // parse() sees only strings.
        QTest::newRow("absolute picture") << QStringList{"/tmp/x.jpg"} << Command::open << QStringLiteral("/tmp/x.jpg")
                                          << QString();
        QTest::newRow("picture after --") << QStringList{"--", "bild.png"} << Command::open
                                          << QStringLiteral("bild.png") << QString();
        QTest::newRow("dashed picture after --") << QStringList{"--", "-bild.png"} << Command::open
                                                 << QStringLiteral("-bild.png") << QString();
        // After "--" no word is an option any more, so "--quit" opens a file of that name instead
        // of ending the program.
        QTest::newRow("option name as picture after --") << QStringList{"--", "--quit"} << Command::open
                                                         << QStringLiteral("--quit") << QString();
        // The counterpart of the next row: "-" after "--" is a file with that name, while "-"
        // alone means standard input and leaves the image path empty.
        QTest::newRow("a file named - after --") << QStringList{"--", "-"} << Command::open << QStringLiteral("-")
                                                 << QString();
        QTest::newRow("standard input") << QStringList{"-"} << Command::stream << QString() << QString();
        QTest::newRow("clipboard") << QStringList{"--clipboard"} << Command::clipboard << QString() << QString();
        // Operands that look like options are still operands.
        QTest::newRow("self-test, dashed operands") << QStringList{"--selftest", "-reverse", "--quit"}
                                                    << Command::selfTest << QStringLiteral("-reverse")
                                                    << QStringLiteral("--quit");
    }
    void parses()
    {
        QFETCH(QStringList, arguments);
        QFETCH(Command, command);
        QFETCH(QString, image);
        QFETCH(QString, folder);
        const CommandLine line = CommandLine::parse(arguments);
        QCOMPARE(line.command, command);
        QCOMPARE(line.imagePath, image);
        QCOMPARE(line.outputFolder, folder);
        // An accepted line must not carry a reason, or a caller that looks at the error would
        // report a failure.
        QVERIFY(line.error.isEmpty());
    }

    // Rejected command lines with a piece of text that the reason must contain. Where there is a
    // word too many, it is that word and not the command before it, so the user sees what to
    // remove.
    void rejects_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("named");  // what the reason must name
        // The self-test takes exactly two operands. One and three are both refused, and the reason
        // names the option because no single operand is to blame.
        QTest::newRow("self-test, too few") << QStringList{"--selftest", "x.png"} << QStringLiteral("--selftest");
        QTest::newRow("self-test, too many") << QStringList{"--selftest", "a", "b", "c"} << QStringLiteral("--selftest");
        QTest::newRow("letter case") << QStringList{"--SelfTest", "a", "b"} << QStringLiteral("--SelfTest");
        // A single dash before a long name is neither corrected to "--selftest" nor split into
        // letters: the reason repeats the word as typed.
        QTest::newRow("single dash") << QStringList{"-selftest", "a", "b"} << QStringLiteral("-selftest");
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << QStringLiteral("--frobnicate");
        QTest::newRow("two pictures") << QStringList{"a.png", "b.png"} << QStringLiteral("b.png");
        // "-b.png" is refused as a second picture and not as an unknown option, since "--" has
        // already ended the options.
        QTest::newRow("two pictures after --") << QStringList{"--", "a.png", "-b.png"} << QStringLiteral("-b.png");
        QTest::newRow("option after the picture") << QStringList{"a.png", "--capture"} << QStringLiteral("--capture");
        // Both words are asked for here, because a lone "-" would be found in any reason that has
        // a hyphen in it.
        QTest::newRow("standard input after the picture") << QStringList{"a.png", "-"} << QStringLiteral("a.png und -");
        QTest::newRow("picture after an option") << QStringList{"--capture", "a.png"} << QStringLiteral("a.png");
        QTest::newRow("picture after -") << QStringList{"-", "a.png"} << QStringLiteral("a.png");
        QTest::newRow("clipboard with a picture") << QStringList{"--clipboard", "a.png"} << QStringLiteral("a.png");
        // An empty argument cannot be quoted visibly, and every string contains the empty one, so
        // the test looks for the word "leer" instead.
        QTest::newRow("empty path") << QStringList{""} << QStringLiteral("leer");
        QTest::newRow("empty path after --") << QStringList{"--", ""} << QStringLiteral("leer");
        // Nothing was typed that could be named, so the reason uses BILD, the usage text's word
        // for the operand.
        QTest::newRow("nothing after --") << QStringList{"--"} << QStringLiteral("BILD");
        QTest::newRow("unknown short option") << QStringList{"-x"} << QStringLiteral("-x");
        QTest::newRow("capture with more") << QStringList{"--capture", "now"} << QStringLiteral("now");
        // Two valid commands together are still refused. Neither wins, so the program does not
        // quit on a line it has not understood.
        QTest::newRow("quit with more") << QStringList{"--quit", "--capture"} << QStringLiteral("--capture");
        QTest::newRow("version and help") << QStringList{"--version", "--help"} << QStringLiteral("--help");
    }
    void rejects()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, named);
        const CommandLine line = CommandLine::parse(arguments);
        QCOMPARE(line.command, Command::invalid);
        // The actual reason is printed when the check fails, since the row alone would not show
        // what was said instead.
        QVERIFY2(line.error.contains(named), qPrintable(line.error));
    }

    // Each text is its own row and row name, so a failure names the missing entry. The last two
    // are no options but words the help must explain; "Bild nicht lesbar" is also the reason
    // openPicture() gives for an unreadable picture.
    void usageListsEveryOption_data()
    {
        QTest::addColumn<QString>("option");
        // The blanks around "-" matter: a bare dash occurs in every long option and would be found
        // even if standard input had no entry.
        for (const char *option : {"[--] BILD", "  -  ", "--clipboard", "--capture", "--quit",
                                   "--selftest BILD ORDNER", "--help", "--version", "Mauszeiger", "Bild nicht lesbar"})
            QTest::newRow(option) << QString::fromLatin1(option);
    }
    void usageListsEveryOption()
    {
        QFETCH(QString, option);
        QVERIFY(CommandLine::usage().contains(option));
    }
};

// Runs without any application object, so parse() and usage() must keep working before one exists
// and cannot rely on QCoreApplication for the arguments.
QTEST_APPLESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
