#pragma once
// INI files in code page 1251, as the program's settings files are kept
// (Qt's own settings class reads them only as UTF-8).
#include <QString>
#include <QStringList>
#include <QList>
#include <QPair>

class IniFile {
public:
    explicit IniFile(const QString &path);
    QString path() const { return m_path; }

    QString readString(const QString &section, const QString &key, const QString &def = {}) const;
    int readInteger(const QString &section, const QString &key, int def) const;
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value)
    {
        writeString(section, key, QString::number(value));
    }
    // Writes the file (also done by each write call); false when it cannot.
    bool save() const;

private:
    struct Section {
        QString name;
        QList<QPair<QString, QString>> entries;
    };
    QString m_path;
    QList<Section> m_sections;
};
