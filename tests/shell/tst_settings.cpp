// Colour, font and skin settings and the second signature: the file format,
// bad files, the one settings folder, and the two windows.
#include "platform/inifile.h"
#include "platform/messages.h"
#include "shell/appcontext.h"
#include "shell/connection.h"
#include "shell/mainform.h"
#include "shell/settings.h"
#include "shell/settingsdialog.h"

#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QStyle>
#include <QTemporaryDir>
#include <QtTest>

#include "testsupport.h"

using uisettings::Role;

namespace {

const QStringList kNineKeys{"sEditOIFont",  "sEditVIFont",  "sEditVtorIFont",  "sEditPSFont", "sEditOIColor",
                            "sEditVIColor", "sEditVtorIColor", "sEditPSColor", "InterfaceType"};

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QColor baseOf(QWidget *w) { return w->palette().color(QPalette::Base); }

} // namespace

class TestSettings : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    QString folder;

    QString iniPath() const { return QDir(folder).filePath(QStringLiteral("nastroiki.ini")); }
    QString userIni() const { return QDir(folder).filePath(QStringLiteral("usernastroiki.ini")); }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        MainForm::showSplash = false;
    }

    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        folder = dir->path();
        app().ProgramFolder = folder;
        app().CurrentFolder = folder;
        uisettings::setCurrent(uisettings::defaults());
    }

    void fontText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("full") << "Times New Roman, 12, 1, 0, 255" << true << "Times New Roman" << 12 << true << false
                              << QColor(Qt::red);
        QTest::newRow("only commas") << ",,,," << true << "Arial Cyr" << 10 << false << false << QColor(Qt::black);
        QTest::newRow("name only") << "Courier New" << true << "Courier New" << 10 << false << false
                                   << QColor(Qt::black);
        QTest::newRow("bold as any non-zero") << "Arial, 9, 7, -1, 65280" << true << "Arial" << 9 << true << true
                                              << QColor(Qt::green);
        QTest::newRow("size not a number") << "Arial, big, 0, 0, 0" << false << "" << 0 << false << false << QColor();
        QTest::newRow("size zero") << "Arial, 0, 0, 0, 0" << false << "" << 0 << false << false << QColor();
        QTest::newRow("italic not a number") << "Arial, 8, 0, x, 0" << false << "" << 0 << false << false << QColor();
        QTest::newRow("colour not a number") << "Arial, 8, 0, 0, red" << false << "" << 0 << false << false
                                             << QColor();
        QTest::newRow("colour out of range") << "Arial, 8, 0, 0, 16777216" << false << "" << 0 << false << false
                                             << QColor();
        QTest::newRow("negative colour") << "Arial, 8, 0, 0, -16777201" << false << "" << 0 << false << false
                                         << QColor();
    }

    void fontText()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const auto parsed = uisettings::parseFontText(text);
        QCOMPARE(bool(parsed), valid);
        if (!valid)
            return;
        QFETCH(QString, family);
        QFETCH(int, size);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        QFETCH(QColor, colour);
        QCOMPARE(parsed->font.family(), family);
        QCOMPARE(parsed->font.pointSize(), size);
        QCOMPARE(parsed->font.bold(), bold);
        QCOMPARE(parsed->font.italic(), italic);
        QCOMPARE(parsed->colour, colour);
        // What is written reads back the same.
        const auto again = uisettings::parseFontText(uisettings::fontText(parsed->font, parsed->colour));
        QVERIFY(again);
        QCOMPARE(again->font, parsed->font);
        QCOMPARE(again->colour, parsed->colour);
    }

    void badFileFallsBackSilentlyAndIsRewritten()
    {
        // Cyrillic text in 1251, then rubbish of every kind.
        writeFile(iniPath(), "[Interface]\r\n"
                             "InterfaceType=abc\r\n"
                             "sEditOIFont=\xD8\xF0\xE8\xF4\xF2, x, 0, 0, 0\r\n"
                             "sEditVIFont=Arial, 12, 1, 0, 99999999999\r\n"
                             "sEditOIColor=-5\r\n"
                             "sEditVIColor=blue\r\n"
                             "sEditVtorIColor=16777216\r\n"
                             "sEditPSColor=255\r\n");
        msg::Script script;
        const uisettings::Interface s = uisettings::read();
        QVERIFY(script.shown().isEmpty());
        const uisettings::Interface d = uisettings::defaults();
        QCOMPARE(s.skin, int(uisettings::Modern));
        QVERIFY(s.look(Role::Main) == d.look(Role::Main));
        QVERIFY(s.look(Role::Important) == d.look(Role::Important));
        QVERIFY(s.look(Role::Secondary) == d.look(Role::Secondary));
        QCOMPARE(s.look(Role::Passport).background, QColor(Qt::red)); // the one good value stays

        // Saving writes every key in its proper form.
        QVERIFY(uisettings::write(s));
        const IniFile ini(iniPath());
        for (const QString &key : kNineKeys)
            QVERIFY2(!ini.readString(QStringLiteral("Interface"), key).isEmpty(), qPrintable(key));
        QCOMPARE(ini.readString(QStringLiteral("Interface"), QStringLiteral("sEditOIColor")), QStringLiteral("255"));
        QCOMPARE(ini.readString(QStringLiteral("Interface"), QStringLiteral("sEditVtorIColor")),
                 QStringLiteral("16777215"));
        QCOMPARE(ini.readString(QStringLiteral("Interface"), QStringLiteral("InterfaceType")), QStringLiteral("1"));
        QVERIFY(uisettings::parseFontText(ini.readString(QStringLiteral("Interface"), QStringLiteral("sEditOIFont"))));
        const uisettings::Interface back = uisettings::read();
        for (Role r : uisettings::kRoles)
            QVERIFY(back.look(r) == s.look(r));
    }

    void oneFolderForReadingAndWriting()
    {
        // The program's folder when it can be written: the window's save is what
        // the next start reads.
        QCOMPARE(uisettings::settingsFolder(), folder);
        QCOMPARE(uisettings::interfaceIniPath(), iniPath());

        // A current folder elsewhere changes nothing.
        QTemporaryDir elsewhere;
        app().CurrentFolder = elsewhere.path();
        QCOMPARE(uisettings::interfaceIniPath(), iniPath());

        // A program folder that cannot be written: the user's own folder, for
        // reading as well as for writing.
        app().ProgramFolder = QDir(folder).filePath(QStringLiteral("missing"));
        const QString own = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        QCOMPARE(uisettings::settingsFolder(), own);
        uisettings::Interface s = uisettings::defaults();
        s.look(Role::Important).background = QColor(1, 2, 3);
        QVERIFY(uisettings::write(s));
        QVERIFY(QFile::exists(QDir(own).filePath(QStringLiteral("nastroiki.ini"))));
        QCOMPARE(uisettings::read().look(Role::Important).background, QColor(1, 2, 3));
        QFile::remove(QDir(own).filePath(QStringLiteral("nastroiki.ini")));
    }

    void noFileShowsBuiltInsAndOkWritesAllKeys()
    {
        QVERIFY(!QFile::exists(iniPath()));
        SettingsDialog w;
        w.show();
        QVERIFY(w.modernSkin->isChecked());
        for (Role r : uisettings::kRoles) {
            QCOMPARE(baseOf(w.roles[int(r)].sample), uisettings::builtInLook(r).background);
            QCOMPARE(w.roles[int(r)].sample->font(), uisettings::builtInLook(r).font);
        }
        msg::Script script;
        script.answer(msg::Button::Yes);
        QTest::mouseClick(w.okButton, Qt::LeftButton);
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Подтвердить изменения???")});
        QCOMPARE(script.shown().first().caption, QStringLiteral("ВНИМАНИЕ"));
        QVERIFY(!w.isVisible());
        const IniFile ini(iniPath());
        for (const QString &key : kNineKeys)
            QVERIFY2(!ini.readString(QStringLiteral("Interface"), key).isEmpty(), qPrintable(key));
    }

    void groupsNameTheRoleTheyPaint()
    {
        // Each group's caption names the role whose inputs its colour paints.
        SettingsDialog w;
        QCOMPARE(w.roles[int(Role::Main)].group->title(), QStringLiteral("Окно для ввода основной информации"));
        QCOMPARE(w.roles[int(Role::Important)].group->title(), QStringLiteral("Окно для ввода важной информации"));
        QCOMPARE(w.roles[int(Role::Secondary)].group->title(),
                 QStringLiteral("Окно для ввода второстепенной информации"));
        QCOMPARE(w.roles[int(Role::Passport)].group->title(), QStringLiteral("Реквизиты паспортного стола"));
        QCOMPARE(w.roles[int(Role::Passport)].sample->objectName(), QStringLiteral("sEditPS"));

        // The colour chosen in "Реквизиты паспортного стола" paints the passport
        // inputs (tag 3) after the next start, and nothing else.
        w.show();
        SettingsDialog::pickColour = [](const QColor &, QWidget *) { return std::optional<QColor>(QColor(10, 20, 30)); };
        QGroupBox *passport = nullptr;
        for (auto *g : w.findChildren<QGroupBox *>())
            if (g->title() == QStringLiteral("Реквизиты паспортного стола"))
                passport = g;
        QVERIFY(passport);
        QTest::mouseClick(passport->findChild<QPushButton *>(QStringLiteral("sEditPSColorButton")), Qt::LeftButton);
        msg::Script script;
        script.answer(msg::Button::Yes);
        QTest::mouseClick(w.okButton, Qt::LeftButton);

        uisettings::setCurrent(uisettings::defaults());
        uisettings::loadAtStart();
        QCOMPARE(app().EditColorPassport, 10 | (20 << 8) | (30 << 16));
        QCOMPARE(app().EditColorSecondary, 16777215);
        QLineEdit passportInput, secondaryInput;
        uisettings::apply(&passportInput, 3);
        uisettings::apply(&secondaryInput, 2);
        QCOMPARE(baseOf(&passportInput), QColor(10, 20, 30));
        QCOMPARE(baseOf(&secondaryInput), QColor(Qt::white));
    }

    void savedSettingsReachTheInputsAtTheNextStart()
    {
        QLineEdit openInput; // an input painted before the change
        uisettings::apply(&openInput, Role::Main);
        QCOMPARE(baseOf(&openInput), QColor(Qt::red));

        SettingsDialog w;
        w.show();
        SettingsDialog::pickColour = [](const QColor &, QWidget *) { return std::optional<QColor>(QColor(0, 0, 200)); };
        QFont chosen(QStringLiteral("DejaVu Serif"));
        chosen.setPointSize(14);
        chosen.setItalic(true);
        SettingsDialog::pickFont = [chosen](const QFont &, QWidget *) { return std::optional<QFont>(chosen); };
        QTest::mouseClick(w.roles[int(Role::Main)].colourButton, Qt::LeftButton);
        QTest::mouseClick(w.roles[int(Role::Main)].fontButton, Qt::LeftButton);
        QCOMPARE(baseOf(w.roles[int(Role::Main)].sample), QColor(0, 0, 200));
        QCOMPARE(w.roles[int(Role::Main)].sample->font(), chosen);
        // "По умолчанию" only changes the sample.
        QTest::mouseClick(w.roles[int(Role::Important)].colourButton, Qt::LeftButton);
        QTest::mouseClick(w.roles[int(Role::Important)].defaultButton, Qt::LeftButton);
        QCOMPARE(baseOf(w.roles[int(Role::Important)].sample), QColor(Qt::green));
        QVERIFY(!QFile::exists(iniPath()));
        // The skin applies at once.
        QTest::mouseClick(w.classicSkin, Qt::LeftButton);
        QCOMPARE(uisettings::appliedSkin(), int(uisettings::Classic));
        QCOMPARE(QApplication::style()->name(), QStringLiteral("windows"));

        // "No" keeps the window open and writes nothing.
        msg::Script script;
        script.answer(msg::Button::No);
        QTest::mouseClick(w.okButton, Qt::LeftButton);
        QVERIFY(w.isVisible());
        QVERIFY(!QFile::exists(iniPath()));
        script.answer(msg::Button::Yes);
        QTest::mouseClick(w.okButton, Qt::LeftButton);
        QVERIFY(!w.isVisible());
        // Windows already open follow at once.
        QCOMPARE(baseOf(&openInput), QColor(0, 0, 200));
        QCOMPARE(openInput.font(), chosen);

        // A new start: the main window applies the stored skin, its first showing
        // reads the colours, and inputs take colour and font of their role.
        uisettings::applySkin(uisettings::Modern);
        uisettings::setCurrent(uisettings::defaults());
        testsupport::TempDatabaseSet set;
        QVERIFY(set.isValid());
        MainForm main;
        QCOMPARE(uisettings::appliedSkin(), int(uisettings::Classic));
        QCOMPARE(connection::connectPath(set.mainPath()), connection::Outcome::Connected);
        QCOMPARE(app().EditColorMain, 255);
        main.onFirstShow();
        main.shutDown();
        QCOMPARE(app().EditColorMain, 200 << 16);
        QLineEdit newInput;
        uisettings::apply(&newInput, Role::Main);
        QCOMPARE(baseOf(&newInput), QColor(0, 0, 200));
        QCOMPARE(newInput.font().family(), QStringLiteral("DejaVu Serif"));
        QCOMPARE(newInput.font().pointSize(), 14);
        QVERIFY(newInput.font().italic());
        QLineEdit important;
        uisettings::apply(&important, Role::Important);
        QCOMPARE(baseOf(&important), QColor(Qt::green));

        // The settings window shows what was stored.
        SettingsDialog again;
        again.show();
        QVERIFY(again.classicSkin->isChecked());
        QCOMPARE(baseOf(again.roles[int(Role::Main)].sample), QColor(0, 0, 200));
        uisettings::applySkin(uisettings::Modern);
    }

    void cancelWritesNothingButTheSkinStays()
    {
        SettingsDialog w;
        w.show();
        QTest::mouseClick(w.classicSkin, Qt::LeftButton);
        QTest::mouseClick(w.cancelButton, Qt::LeftButton);
        QVERIFY(!w.isVisible());
        QVERIFY(!QFile::exists(iniPath()));
        QCOMPARE(uisettings::appliedSkin(), int(uisettings::Classic));
        uisettings::applySkin(uisettings::Modern);
    }

    void secondSignature()
    {
        IniFile(userIni()).writeString(QStringLiteral("VtPodpis"), QStringLiteral("fio_vp"),
                                       QStringLiteral("Петрова А.А."));
        UserSettingsDialog w;
        w.positionEdit->setText(QStringLiteral("бухгалтер"));
        w.show();
        QCOMPARE(w.fioEdit->text(), QStringLiteral("Петрова А.А."));
        QCOMPARE(w.positionEdit->text(), QStringLiteral("бухгалтер")); // no key: the text stays

        w.fioEdit->setText(QStringLiteral("Сидоров Б.Б."));
        w.positionEdit->setText(QStringLiteral("главный бухгалтер"));
        msg::Script script;
        script.answer(msg::Button::No);
        QTest::mouseClick(w.okButton, Qt::LeftButton);
        QVERIFY(w.isVisible());
        QCOMPARE(IniFile(userIni()).readString(QStringLiteral("VtPodpis"), QStringLiteral("fio_vp")),
                 QStringLiteral("Петрова А.А."));
        script.answer(msg::Button::Yes);
        QTest::mouseClick(w.okButton, Qt::LeftButton);
        QVERIFY(!w.isVisible());
        const IniFile ini(userIni());
        QCOMPARE(ini.readString(QStringLiteral("VtPodpis"), QStringLiteral("fio_vp")), QStringLiteral("Сидоров Б.Б."));
        QCOMPARE(ini.readString(QStringLiteral("VtPodpis"), QStringLiteral("dolj_vp")),
                 QStringLiteral("главный бухгалтер"));
        QCOMPARE(app().UserFio, QStringLiteral("Сидоров Б.Б."));
        QCOMPARE(app().reportVars.value(QStringLiteral("FIO_vp")).toString(), QStringLiteral("Сидоров Б.Б."));
        QCOMPARE(app().reportVars.value(QStringLiteral("Dolj_vp")).toString(), QStringLiteral("главный бухгалтер"));
    }
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
