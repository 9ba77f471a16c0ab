#pragma once

#include <QString>
#include <QStringList>

// What the user asked for on the command line. Parsing never fails: a
// command line Pelkan does not understand becomes `invalid` with a German
// reason, and nothing of it ever reaches the toolkit as an option.
struct CommandLine {
    enum class Command {
        tray, capture, quit, selfTest, help, version,
        open,       // a picture file: pelkan BILD, pelkan -- BILD
        stream,     // a picture on standard input: pelkan -
        clipboard,  // the picture on the clipboard: pelkan --clipboard
        invalid,
    };

    Command command = Command::tray;
    QString imagePath;     // selfTest, open (as given)
    QString outputFolder;  // selfTest
    QString error;         // invalid

    // The arguments after the program name.
    static CommandLine parse(const QStringList &arguments);
    static QString usage();
};
