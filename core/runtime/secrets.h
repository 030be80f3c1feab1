#pragma once

#include <QString>
#include <QtGlobal>

// Secrets as every text that reaches a log, a box or a terminal shows them: masked.
// Two kinds are masked. A value that follows a secret's key (a connection string's
// password, a JSON "token", an "api-key" header, an Authorization header's credential, a
// URL's password) is masked whole, whatever its delimiters hold: a quoted, braced or bare
// value, known or not. A configured secret (the ERP and Redis passwords, the platform
// token, the keys of the installation's settings) is registered where it is read and
// masked wherever it appears, when it has MinLength characters or more; a shorter one is
// masked only where it stands as a value, so a password such as "2025" leaves dates alone.
// The masking is linear in the text's length; it comes before any cut of a text, so
// that no piece of a secret stays at the cut.
class TSecrets
{
public:
    static constexpr qsizetype MinLength = 8;

    TSecrets() = delete;

    // What stands where a secret stood.
    static QString MaskText();

    // A configured secret; an empty one, or one already known, changes nothing.
    static void Add(const QString& ASecret);
    // Forgets the configured secrets. Meant for tests.
    static void Clear();

    static QString Mask(const QString& AText);

    // Qt's own messages (qWarning and the like, which reach the terminal) masked too: on
    // installs a handler that masks each message and hands it to the handler it found;
    // off puts that one back.
    static void MaskQtMessages(bool AOn);
};
