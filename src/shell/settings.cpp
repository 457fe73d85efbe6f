#include "settings.h"

#include "appcontext.h"
#include "platform/inifile.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPalette>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryFile>
#include <QWidget>

namespace uisettings {
namespace {

const QString kSection = QStringLiteral("Interface");
const QString kSkinKey = QStringLiteral("InterfaceType");
const QString kSignatureSection = QStringLiteral("VtPodpis");
const char *const kRoleProperty = "uisettingsRole";

Interface &currentSettings()
{
    static Interface s = defaults();
    return s;
}

int &skinInForce()
{
    static int s = -1;
    return s;
}

QString programFolder()
{
    const QString f = app().ProgramFolder;
    return f.isEmpty() ? QCoreApplication::applicationDirPath() : f;
}

// Whether a file can really be made in the folder (the permission bits alone
// do not tell for a read-only mount or a missing folder).
bool canWriteIn(const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        return false;
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".writetest-XXXXXX")));
    return probe.open();
}

void copyColoursToApp(const Interface &s)
{
    AppContext &a = app();
    a.EditColorMain = colourNumber(s.look(Role::Main).background);
    a.EditColorImportant = colourNumber(s.look(Role::Important).background);
    a.EditColorSecondary = colourNumber(s.look(Role::Secondary).background);
    a.EditColorPassport = colourNumber(s.look(Role::Passport).background);
}

} // namespace

Notifier *notifier()
{
    static Notifier n;
    return &n;
}

QString roleCaption(Role r)
{
    switch (r) {
    case Role::Main: return QStringLiteral("Окно для ввода основной информации");
    case Role::Important: return QStringLiteral("Окно для ввода важной информации");
    case Role::Secondary: return QStringLiteral("Окно для ввода второстепенной информации");
    case Role::Passport: return QStringLiteral("Реквизиты паспортного стола");
    }
    return {};
}

QString roleKeyStem(Role r)
{
    switch (r) {
    case Role::Main: return QStringLiteral("sEditOI");
    case Role::Important: return QStringLiteral("sEditVI");
    case Role::Secondary: return QStringLiteral("sEditVtorI");
    case Role::Passport: return QStringLiteral("sEditPS");
    }
    return {};
}

RoleLook builtInLook(Role r)
{
    static const int colours[kRoleCount] = {255, 65280, 16777215, 12632256};
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSize(8);
    return RoleLook{*colourFromNumber(colours[int(r)]), f, QColor(Qt::black)};
}

Interface defaults()
{
    Interface s;
    s.skin = Modern;
    for (Role r : kRoles)
        s.look(r) = builtInLook(r);
    return s;
}

int colourNumber(const QColor &c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

std::optional<QColor> colourFromNumber(qint64 n)
{
    if (n < 0 || n > 0xFFFFFF)
        return std::nullopt;
    return QColor(int(n & 0xFF), int((n >> 8) & 0xFF), int((n >> 16) & 0xFF));
}

std::optional<QColor> colourFromText(const QString &text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return colourFromNumber(n);
}

QString fontText(const QFont &f, const QColor &textColour)
{
    return QStringLiteral("%1, %2, %3, %4, %5")
        .arg(f.family())
        .arg(f.pointSize() > 0 ? f.pointSize() : 10)
        .arg(f.bold() ? 1 : 0)
        .arg(f.italic() ? 1 : 0)
        .arg(colourNumber(textColour));
}

std::optional<ParsedFont> parseFontText(const QString &text)
{
    // Four splits from the left: whatever follows the fourth comma is the colour.
    QStringList parts;
    QString rest = text;
    for (int i = 0; i < 4; ++i) {
        const int comma = rest.indexOf(',');
        if (comma < 0) {
            parts << rest.trimmed();
            rest.clear();
            for (int j = i + 1; j < 4; ++j)
                parts << QString();
            break;
        }
        parts << rest.left(comma).trimmed();
        rest = rest.mid(comma + 1);
    }
    rest = rest.trimmed();

    auto number = [](const QString &s, int empty, int lo, int hi) -> std::optional<int> {
        if (s.isEmpty())
            return empty;
        bool ok = false;
        const int v = s.toInt(&ok);
        if (!ok || v < lo || v > hi)
            return std::nullopt;
        return v;
    };
    const auto size = number(parts[1], 10, 1, 400);
    const auto bold = number(parts[2], 0, INT_MIN, INT_MAX);
    const auto italic = number(parts[3], 0, INT_MIN, INT_MAX);
    const auto colour = rest.isEmpty() ? std::optional<QColor>(QColor(Qt::black)) : colourFromText(rest);
    if (!size || !bold || !italic || !colour)
        return std::nullopt;

    QFont f(parts[0].isEmpty() ? QStringLiteral("Arial Cyr") : parts[0]);
    f.setPointSize(*size);
    f.setBold(*bold != 0);
    f.setItalic(*italic != 0);
    return ParsedFont{f, *colour};
}

QString settingsFolder()
{
    const QString program = programFolder();
    if (canWriteIn(program))
        return program;
    const QString own = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir().mkpath(own);
    return own;
}

QString interfaceIniPath() { return QDir(settingsFolder()).filePath(QStringLiteral("nastroiki.ini")); }
QString userIniPath() { return QDir(settingsFolder()).filePath(QStringLiteral("usernastroiki.ini")); }

QString readablePath(const QString &fileName)
{
    const QString own = QDir(settingsFolder()).filePath(fileName);
    if (QFileInfo::exists(own))
        return own;
    return QDir(programFolder()).filePath(fileName);
}

Interface read(const QString &iniPath)
{
    const IniFile ini(iniPath);
    Interface s = defaults();
    bool ok = false;
    const int skin = ini.readString(kSection, kSkinKey).trimmed().toInt(&ok);
    if (ok && (skin == Classic || skin == Modern))
        s.skin = skin;
    for (Role r : kRoles) {
        RoleLook &look = s.look(r);
        const QString stem = roleKeyStem(r);
        if (const auto c = colourFromText(ini.readString(kSection, stem + QStringLiteral("Color"))))
            look.background = *c;
        const QString font = ini.readString(kSection, stem + QStringLiteral("Font"));
        if (!font.trimmed().isEmpty())
            if (const auto f = parseFontText(font)) {
                look.font = f->font;
                look.textColour = f->colour;
            }
    }
    return s;
}

Interface read() { return read(readablePath(QStringLiteral("nastroiki.ini"))); }

int readSkin() { return read().skin; }

bool write(const Interface &s, const QString &iniPath)
{
    IniFile ini(iniPath);
    for (Role r : kRoles)
        ini.writeString(kSection, roleKeyStem(r) + QStringLiteral("Font"),
                        fontText(s.look(r).font, s.look(r).textColour));
    for (Role r : kRoles)
        ini.writeString(kSection, roleKeyStem(r) + QStringLiteral("Color"),
                        QString::number(colourNumber(s.look(r).background)));
    ini.writeInteger(kSection, kSkinKey, s.skin);
    return ini.save();
}

bool write(const Interface &s) { return write(s, interfaceIniPath()); }

const Interface &current() { return currentSettings(); }

void setCurrent(const Interface &s)
{
    currentSettings() = s;
    copyColoursToApp(s);
    reapplyAll();
    emit notifier()->changed();
}

void loadAtStart()
{
    currentSettings() = read();
    copyColoursToApp(currentSettings());
}

void apply(QWidget *w, Role r)
{
    if (!w)
        return;
    w->setProperty(kRoleProperty, int(r));
    const RoleLook &look = current().look(r);
    QPalette p = w->palette();
    p.setColor(QPalette::Base, look.background);
    p.setColor(QPalette::Text, look.textColour);
    w->setPalette(p);
    w->setFont(look.font);
}

void apply(QWidget *w, int tag)
{
    if (tag >= 0 && tag < kRoleCount)
        apply(w, Role(tag));
}

void applyToWindow(QWidget *window)
{
    if (!window)
        return;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        bool ok = false;
        const int tag = w->property("Tag").toInt(&ok);
        if (ok)
            apply(w, tag);
    }
}

void reapplyAll()
{
    for (QWidget *w : QApplication::allWidgets()) {
        const QVariant role = w->property(kRoleProperty);
        if (role.isValid())
            apply(w, Role(role.toInt()));
    }
}

void applySkin(int skin)
{
    if (skin != Classic && skin != Modern)
        return;
    if (skin == Classic) {
        if (QStyle *style = QStyleFactory::create(QStringLiteral("Windows"))) {
            QApplication::setStyle(style);
            QApplication::setPalette(style->standardPalette());
        }
    } else if (QStyle *style = QStyleFactory::create(QStringLiteral("Fusion"))) {
        QApplication::setStyle(style);
        // A light blue office look.
        QPalette p = style->standardPalette();
        p.setColor(QPalette::Window, QColor(0xdb, 0xe8, 0xf7));
        p.setColor(QPalette::Button, QColor(0xc4, 0xda, 0xf5));
        p.setColor(QPalette::Highlight, QColor(0x31, 0x6a, 0xc5));
        p.setColor(QPalette::AlternateBase, QColor(0xee, 0xf4, 0xfc));
        QApplication::setPalette(p);
    }
    skinInForce() = skin;
    // Inputs with a role keep their own colours over the new palette.
    reapplyAll();
}

int appliedSkin() { return skinInForce(); }

Signature readSignature(const Signature &fallback)
{
    const IniFile ini(readablePath(QStringLiteral("usernastroiki.ini")));
    return Signature{ini.readString(kSignatureSection, QStringLiteral("fio_vp"), fallback.fio),
                     ini.readString(kSignatureSection, QStringLiteral("dolj_vp"), fallback.position)};
}

bool writeSignature(const Signature &s)
{
    IniFile ini(userIniPath());
    ini.writeString(kSignatureSection, QStringLiteral("fio_vp"), s.fio);
    ini.writeString(kSignatureSection, QStringLiteral("dolj_vp"), s.position);
    return ini.save();
}

void useSignature(const Signature &s)
{
    AppContext &a = app();
    a.UserFio = s.fio;
    a.UserPosition = s.position;
    a.reportVars.insert(QStringLiteral("FIO_vp"), s.fio);
    a.reportVars.insert(QStringLiteral("Dolj_vp"), s.position);
}

} // namespace uisettings
