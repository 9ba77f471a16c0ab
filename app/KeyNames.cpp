/*
 * A Qt translator that answers for three modifier names in the shortcut context and leaves other
 * texts alone.
 */
#include "app/KeyNames.h"

#include <QCoreApplication>

#include <cstring>

QString KeyNames::translate(const char *context, const char *sourceText, const char *, int) const
{
    if (!context || !sourceText || std::strcmp(context, "QShortcut") != 0)
        return {};
    struct Name {
        const char *qt;
        const char *german;
    };
    static constexpr Name names[] = {{"Ctrl", "Strg"}, {"Shift", "Umschalt"}, {"Meta", "Super"}};
    for (const Name &name : names) {
        if (std::strcmp(sourceText, name.qt) == 0)
            return QString::fromUtf8(name.german);
    }
    // A null string tells Qt there is no translation here, so it looks further or keeps the source
    // text.
    return {};
}

void KeyNames::install()
{
    static KeyNames *installed = nullptr;
    if (installed)
        return;
    installed = new KeyNames(QCoreApplication::instance());
    QCoreApplication::installTranslator(installed);
}
