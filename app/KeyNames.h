#pragma once

#include <QTranslator>

// The modifier names as German Linux desktops write them ("Strg+Q",
// "Umschalt"), for every shortcut Qt shows: Qt asks its translator for them,
// and a full Qt translation would be a large package for four words.
class KeyNames : public QTranslator
{
    Q_OBJECT

public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;

    // Installs one for the whole application (once).
    static void install();
};
