#pragma once
// Connecting the three databases of a chosen entry ("Ок" of the database choice).
#include <QString>

namespace connection {

enum class Outcome {
    Connected, // the main database is open; the users are read and seeded
    Failed,    // nothing is open; the status tells why
    MissingFile // the local file does not exist; the choice stays open
};

inline const QString kConnectedText = QStringLiteral("Соединение выполнено");
inline const QString kFailedText = QStringLiteral("Ошибка подключения к базе данных");

// Fills app().connection and DbFolder, opens the charges, calculation and
// main databases, checks that the file is one of ours, seeds the first user
// into an empty users table and sets BaseConnected. Status texts go to
// app().statusTexts: the first panel the Part's text, the second the reason.
Outcome connectPath(const QString &path);

} // namespace connection
