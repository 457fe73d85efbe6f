#include "inifile.h"

#include "codepage.h"

#include <QFile>
#include <QSaveFile>

IniFile::IniFile(const QString &path) : m_path(path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QString text = cp::fromCp1251(f.readAll());
    for (QString line : text.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            m_sections.append(Section{line.mid(1, line.size() - 2), {}});
            continue;
        }
        const int eq = line.indexOf('=');
        if (eq < 0 || m_sections.isEmpty())
            continue;
        m_sections.last().entries.append({line.left(eq).trimmed(), line.mid(eq + 1)});
    }
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    for (const auto &s : m_sections)
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            for (const auto &[k, v] : s.entries)
                if (k.compare(key, Qt::CaseInsensitive) == 0)
                    return v;
    return def;
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    bool ok = false;
    const int v = readString(section, key).trimmed().toInt(&ok);
    return ok ? v : def;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    Section *sec = nullptr;
    for (auto &s : m_sections)
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            sec = &s;
    if (!sec) {
        m_sections.append(Section{section, {}});
        sec = &m_sections.last();
    }
    bool found = false;
    for (auto &[k, v] : sec->entries)
        if (k.compare(key, Qt::CaseInsensitive) == 0) {
            v = value;
            found = true;
        }
    if (!found)
        sec->entries.append({key, value});
    save();
}

bool IniFile::save() const
{
    QString text;
    for (const auto &s : m_sections) {
        text += '[' + s.name + QStringLiteral("]\r\n");
        for (const auto &[k, v] : s.entries)
            text += k + '=' + v + QStringLiteral("\r\n");
        text += QStringLiteral("\r\n");
    }
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(cp::toCp1251(text));
    return f.commit();
}
