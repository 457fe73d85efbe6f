#pragma once
// The user's look-and-feel settings and the second signature of documents.
//
// nastroiki.ini, section "Interface", keeps the skin ("InterfaceType": 0
// classic, 1 modern) and, for each of the four roles of input fields, the
// background colour ("sEdit<R>Color", a colour number 0xBBGGRR in decimal)
// and the font ("sEdit<R>Font": "name, size, bold, italic, colour").
// usernastroiki.ini, section "VtPodpis", keeps the second signature
// ("fio_vp", "dolj_vp") beside the login's own "Login" key.
//
// Both files are read from and written to one folder: the program's folder
// when the program may write there, otherwise the user's configuration
// folder; a file that is not there yet is read from the program's folder, so
// settings shipped with the program still count until the user saves his own.
// Whatever the files hold that makes no sense (a font text that does not
// parse, a colour out of range, an unknown skin) gives way to the defaults
// silently, and the next save writes every key again in its proper form.
#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <array>
#include <optional>

class QWidget;

namespace uisettings {

// The roles of input fields; a field's role is chosen by its tag, 0 to 3.
enum class Role { Main = 0, Important = 1, Secondary = 2, Passport = 3 };
constexpr int kRoleCount = 4;
constexpr std::array<Role, kRoleCount> kRoles{Role::Main, Role::Important, Role::Secondary, Role::Passport};

// What the settings window shows for each role: the caption of its group, the
// objectName of its sample field (which is also the stem of its keys).
QString roleCaption(Role r);
QString roleKeyStem(Role r); // "sEditOI", "sEditVI", "sEditVtorI", "sEditPS"

enum Skin { Classic = 0, Modern = 1 };

struct RoleLook {
    QColor background;
    QFont font;
    QColor textColour;
    bool operator==(const RoleLook &o) const
    {
        return background == o.background && font == o.font && textColour == o.textColour;
    }
};

struct Interface {
    int skin = Modern;
    std::array<RoleLook, kRoleCount> roles;
    RoleLook &look(Role r) { return roles[int(r)]; }
    const RoleLook &look(Role r) const { return roles[int(r)]; }
};

// The built-in look: red, lime, white and silver fields in an 8-point
// "MS Sans Serif", black and regular; the modern skin.
RoleLook builtInLook(Role r);
Interface defaults();

// Colour numbers as the files keep them: 0xBBGGRR (255 is red).
int colourNumber(const QColor &c);
std::optional<QColor> colourFromNumber(qint64 n); // nothing when out of 0..0xFFFFFF
std::optional<QColor> colourFromText(const QString &text);

// Font text "name, size, bold, italic, colour". Empty parts take "Arial Cyr",
// 10 points, regular and black; anything else that does not parse gives
// nothing.
QString fontText(const QFont &f, const QColor &textColour);
struct ParsedFont {
    QFont font;
    QColor colour;
};
std::optional<ParsedFont> parseFontText(const QString &text);

// Where the files live (see above).
QString settingsFolder();
QString interfaceIniPath();
QString userIniPath();
// The path to read `fileName` from: the settings folder's file when it
// exists, otherwise the program folder's one.
QString readablePath(const QString &fileName);

Interface read(const QString &iniPath);
Interface read(); // from readablePath("nastroiki.ini")
int readSkin();
// Writes all nine keys; false when the file cannot be written.
bool write(const Interface &s, const QString &iniPath);
bool write(const Interface &s);

// The settings in force in this run.
const Interface &current();
// Takes `s` as the settings in force: the shared edit colours follow, every
// open input that has a role is painted again, and changed() is emitted.
void setCurrent(const Interface &s);
// At start: reads the file into current() and the shared edit colours.
void loadAtStart();

// Paints an input with the colour and font of its role and remembers the role
// on the widget, so that a later change of the settings reaches it too.
void apply(QWidget *w, Role r);
void apply(QWidget *w, int tag); // tags other than 0..3 leave the widget alone
// Paints every input of a window whose dynamic property "Tag" is 0..3 (the
// role chosen in the window's design); inputs without it keep their look.
void applyToWindow(QWidget *window);
// Paints again every open widget that apply() has seen.
void reapplyAll();

// Applies a skin to the whole program at once (0 classic, 1 modern; other
// numbers leave the look as it is).
void applySkin(int skin);
int appliedSkin();

class Notifier : public QObject {
    Q_OBJECT
signals:
    void changed();
};
Notifier *notifier();

// The second signature of documents.
struct Signature {
    QString fio;
    QString position;
};
// Keeps `fallback`'s text for a key that is missing.
Signature readSignature(const Signature &fallback);
bool writeSignature(const Signature &s);
// The signature in force until the program ends: the user fields of the
// shared state and the report variables "FIO_vp" and "Dolj_vp".
void useSignature(const Signature &s);

} // namespace uisettings
