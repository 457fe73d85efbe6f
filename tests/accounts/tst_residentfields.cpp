// The resident's card and its field rules, driven as a clerk types: each
// case types one value into one field of a new resident and presses
// "Записать"; a value no office means is refused in words naming the field,
// kept whole in its field and nothing is written; a sound one is stored as
// typed, never cut.
#include "declaredcard.h"
#include "accounts/residents.h"
#include "accounts/residentswindows.h"
#include "fieldtyping.h"
#include "dbfixture.h"
#include "testsupport.h"
#include "platform/accountfields.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "platform/schema.h"
#include "refbooks/bookeditor.h"
#include "refbooks/declaredbook.h"
#include "shell/appcontext.h"
#include "shell/windowregistry.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <QtTest>

#include <memory>

using namespace accounts;

namespace {
// The birth date fillTheRest gives the resident. The refusals in the data rows quote it as
// 05.05.1985, and rows such as 01.01.1980 or 10.05.1999 are chosen around it, so a change here
// must be carried through those rows.
const QDate kBirth(1985, 5, 5);
// Day, month and year without separators, the form in which a date is typed into a date input: 12
// March 2030 becomes "12032030".
QString digits(const QDate &d) { return d.toString(QStringLiteral("ddMMyyyy")); }

using testsupport::typeText;


// Each input as "column|label|kind|rule|related|book" (kinds by their
// FieldKind and fieldrules::Kind numbers).
QStringList inputsOf(const refbooks::BookDescription &d)
{
    // The strings follow the order of d.fields, so comparing two such lists checks the order of
    // the inputs as well as their content. A field without a related column or book leaves that
    // part empty but keeps its bar.
    QStringList out;
    for (const refbooks::EditField &e : d.fields)
        out << QStringLiteral("%1|%2|%3|%4|%5|%6")
                   .arg(e.column, e.label)
                   .arg(int(e.kind))
                   .arg(int(e.rule))
                   .arg(e.related, e.lookupTable);
    return out;
}


} // namespace

// Two cases compare book descriptions and the cards built from them; the data-driven case saves a
// resident. For that one, newCard opens the card through the window registry, fillTheRest supplies
// the other values, and the field under test is typed last, so that it can replace what was filled
// in. init and cleanup run around every data row, giving each its own databases and card.
class TestResidentFields : public QObject {
    Q_OBJECT
    AccountsFixture f;

    // findChild searches all descendants and gives null unless both the object name and the type
    // match. Asking for a plain QWidget therefore finds a text input and a date input alike, which
    // the data-driven case relies on.
    template <typename T> T *child(QWidget *w, const QString &name) { return w->findChild<T *>(name); }

    // Needs the windows registered by initTestCase. The card belongs to the registry rather than
    // to the caller; cleanup finds it again under the same name and closes it.
    refbooks::BookEditor *newCard(int account)
    {
        auto *e = windows::instanceAs<refbooks::BookEditor>(QStringLiteral("A_T_GILEC_E"));
        // No stored row stands behind the card. A refused save must leave it so, which the
        // data-driven case checks by looking for "(новый)" in the title.
        e->EditNpp = -1;
        e->EditMode = true;
        e->CallerCaption = QStringLiteral("Жильцы");
        // The parent key column of this book is GILEC_NOMLS_ID, so the key given here is that of
        // the resident's account.
        e->ParentKey = account;
        e->show();
        return e;
    }
    // What every resident needs, and the document kind chosen as its lookup would.
    void fillTheRest(refbooks::BookEditor *e, int documentKind)
    {
        typeText(child<QLineEdit>(e, "GILEC_NAMEF"), QStringLiteral("Петрова"));
        child<QSpinBox>(e, "GILEC_POL_ID")->setValue(1);
        child<QSpinBox>(e, "GILEC_TIPPROG_ID")->setValue(0);
        child<BlankDateEdit>(e, "GILEC_DATAROG")->setDate(kBirth);
        child<QSpinBox>(e, "GILEC_DOCUDLICHNOST_ID")->setValue(documentKind);
        // The rules for series and number name DOCUDLICHNOST_NAME as their related input, not the
        // key. Setting the key alone would leave them without the name they judge by, so the name
        // is read from the book's row and put in as well.
        child<QLineEdit>(e, "DOCUDLICHNOST_NAME")
            ->setText(f.scalar(QStringLiteral("select DOCUDLICHNOST_NAME from S_DOCUDLICHNOST where DOCUDLICHNOST_NPP = ?"),
                               {documentKind})
                          .toString());
    }

private slots:
    void initTestCase() { registerResidentWindows(); }
    void init()
    {
        QVERIFY(f.open());
        f.ensureBooks({"S_POL", "S_TIPPROG", "S_PRUB", "S_RODSTVO", "S_PRIZL", "S_GRAJDANSTVO", "S_VOEN",
                       "S_NACIONALNOST", "S_ORGANIZ"});
        // The application's own main connection is opened on the fixture's databases, so the
        // fixture has to be open first.
        testsupport::openMainOn(*f.set);
    }
    void cleanup()
    {
        // The lookup gives null when no card is open under this name. After a refused save the
        // card is still open and holds unsaved text, hence the flag is set before close().
        if (auto *e = windows::instanceAs<refbooks::BookEditor>(QStringLiteral("A_T_GILEC_E"))) {
            e->CloseWithoutAsking = true;
            e->close();
        }
        // Closed in the reverse order of init: the application's connection first, then the
        // fixture whose databases it uses.
        app().IBDatabase1.close();
        f.close();
    }

    // The card's inputs are what RESIDENT_COLUMNS declares, and what they
    // were when written out by hand: the same inputs in the same order, with
    // their captions, kinds, rules and books; the card's own controls stand
    // after them.
    void theCardIsWhatItsColumnListDeclares()
    {
        using K = refbooks::FieldKind;
        using R = fieldrules::Kind;
        // Builds the same six-part string as inputsOf, so the two lists compare directly. With the
        // defaults the last two parts are empty, as for "GILEC_NAMEF", whose string ends in two
        // bars. Captions are Cyrillic and go through fromUtf8; column and book names are plain
        // ASCII.
        auto in = [](const char *column, const char *label, K kind, R rule = R::None, const char *related = "",
                     const char *book = "") {
            return QStringLiteral("%1|%2|%3|%4|%5|%6")
                .arg(QString::fromLatin1(column), QString::fromUtf8(label))
                .arg(int(kind))
                .arg(int(rule))
                .arg(QString::fromLatin1(related), QString::fromLatin1(book));
        };
        // The book is the sixth part, so the fifth, the related column, is passed as an empty
        // string to keep its place.
        auto lookup = [&](const char *column, const char *label, const char *book) {
            return in(column, label, K::Lookup, R::None, "", book);
        };
        // Order counts, and so does every sign of a caption, including the two spaces that end
        // "Респ, край, обл, округ  ". Each PeriodEnd date names the date it is held against: the
        // departure names the arrival, the end of registration names its start.
        const QStringList expected{
            in("GILEC_NAMEF", "Фамилия", K::Text),
            in("GILEC_NAMEI", "Имя", K::Text),
            in("GILEC_NAMEO", "Отчество", K::Text),
            lookup("GILEC_POL_ID", "Пол", "S_POL"),
            in("GILEC_DATAROG", "Дата рождения", K::Date, R::BirthDate),
            in("GILEC_DATAPRIB", "Дата прибытия", K::Date, R::DocumentDate, "GILEC_DATAROG"),
            lookup("GILEC_PRUB_ID", "Причина убытия", "S_PRUB"),
            in("GILEC_DATAUB", "Дата убытия", K::Date, R::PeriodEnd, "GILEC_DATAPRIB"),
            lookup("GILEC_RODSTVO_ID", "Родство к собственнику", "S_RODSTVO"),
            in("GILEC_NOMERPENSSTRAX", "Страх. номер", K::Text),
            lookup("GILEC_DOCUDLICHNOST_ID", "Документ уд. лич.", "S_DOCUDLICHNOST"),
            in("GILEC_DOCUDLICHNOST_SER", "Серия", K::Text, R::DocumentSeries, "DOCUDLICHNOST_NAME"),
            in("GILEC_DOCUDLICHNOST_NOMER", "Номер", K::Text, R::DocumentNumber, "DOCUDLICHNOST_NAME"),
            in("GILEC_DOCUDLICHNOST_DATE", "Дата выдачи", K::Date, R::DocumentDate, "GILEC_DATAROG"),
            in("GILEC_DOCUDLICHNOST_KEM", "Кем выдан", K::Text),
            in("GILEC_KEMKOD", "Код подразделения", K::Text),
            in("GILEC_TSJB_DATE", "Дата членства в ТСЖ/ЖСК", K::Date, R::DocumentDate, "GILEC_DATAROG"),
            in("GILEC_OTKUDA", "Откуда прибыл", K::Text),
            lookup("GILEC_GRAJDANSTVO_ID", "Гражданство", "S_GRAJDANSTVO"),
            lookup("GILEC_VOEN_ID", "Военный учет", "S_VOEN"),
            in("GILEC_KUDA", "Куда выбыл", K::Text),
            in("GILEC_DATAPROPIS", "Дата прописки", K::Date, R::DocumentDate, "GILEC_DATAROG"),
            in("GILEC_DATAPROPISEND", "Дата окончания прописки (выписки)", K::Date, R::PeriodEnd, "GILEC_DATAPROPIS"),
            in("GILEC_DATAMOSCOW", "С какого года прож. в Москве", K::Date, R::PastDate),
            lookup("GILEC_TIPPROG_ID", "Тип проживания", "S_TIPPROG"),
            lookup("GILEC_TIPPROGVIP_ID", "Тип прописки", "S_TIPPROG"),
            in("GILEC_CELPRIB", "Цель прибытия", K::Text),
            in("GILEC_PROPISKEM", "Кем сделана прописка", K::Text),
            lookup("GILEC_NACIONALNOST_ID", "Национальность", "S_NACIONALNOST"),
            in("GILEC_MESTORABOTI", "Место работы", K::Text),
            in("GILEC_DOLJN", "Должность", K::Text),
            in("GILEC_VINPERESEL", "Вынужденный переселенец", K::YesNo),
            in("GILEC_PRVLAD", "Собственник", K::YesNo),
            lookup("GILEC_PRIZL_ID", "Признак излишек", "S_PRIZL"),
            in("GILEC_BOLEN", "Тяжелобольной", K::YesNo),
            in("GILEC_SUBSID", "Субсидент", K::YesNo),
            in("GILEC_LG_OTHER_KW", "Единственное жилье", K::YesNo),
            in("GILEC_EPD", "Лицевой счет открыт на этого жильца", K::YesNo),
            lookup("GILEC_GOSUD_ID", "Государство", "S_GOSUD"),
            lookup("GILEC_OBLAST_ID", "Респ, край, обл, округ  ", "S_OBLAST"),
            lookup("GILEC_RAIONGOS_ID", "Район", "S_RAIONGOS"),
            lookup("GILEC_TIPCITY_ID", "Тип населенного пункта", "S_TIPCITY"),
            lookup("GILEC_CITY_ID", "Населенный пункт", "S_CITY"),
            in("GILEC_MESTOROJ", "Доп. информация", K::Text),
            in("GILEC_SM_DATE", "Дата смерти", K::Date, R::DocumentDate, "GILEC_DATAROG"),
            in("GILEC_SMAKTNOMER", "Номер актовой записи", K::Text),
            in("GILEC_SMAKT_DATE", "Дата актовой записи", K::Date, R::PeriodEnd, "GILEC_SM_DATE")};
        const refbooks::BookDescription d = residentsBook();
        QCOMPARE(inputsOf(d), expected);
        QVERIFY(!d.hasCode);
        QVERIFY(!d.hasName);
        QCOMPARE(d.parentKeyColumn, QStringLiteral("GILEC_NOMLS_ID"));
        // The writes pass every declared column, the table's own order.
        QCOMPARE(residentColumns().size(), 52);
        // The list is longer than the card: 47 of the 52 columns are inputs in the list above. The
        // account key, which is the parent key and not an input, is among the other five.
        QCOMPARE(residentColumns().first(), QStringLiteral("GILEC_NOMLS_ID"));
        QCOMPARE(residentColumns().last(), QStringLiteral("GILEC_SMAKT_DATE"));
        // The second lookup of the residence types keeps its own name input.
        const QStringList rows = testsupport::cardRows(newCard(f.account()));
        // Both lookups read S_TIPPROG. Were their name inputs to share one object name, a search
        // by name could not tell them apart.
        QVERIFY2(rows.contains(QStringLiteral("Тип проживания=TIPPROG_NAME")), qPrintable(rows.join(", ")));
        QVERIFY2(rows.contains(QStringLiteral("Тип прописки=TIPPROGVIP_NAME")), qPrintable(rows.join(", ")));
    }

    // One line added to the column list is an input of the resident card at
    // its card order, held to the rule its note names.
    void aLineOfTheColumnListIsAnInputOfTheCard()
    {
        // The text after the dashes carries what the card needs: the place in the card order
        // (205), the caption, then the rule with the column it is held against.
        const QString line = QStringLiteral(
            "GILEC_DATAVOEN DATE -- card main 205 \"Дата постановки на учет\"; rule document GILEC_DATAROG");
        // The description is built from the declared text with the extra line added. It is a
        // separate value, so residentsBook() still gives the unchanged list for the comparison
        // below.
        refbooks::BookDescription d = refbooks::completed(
            refbooks::declaredBook(QStringLiteral("T_GILEC"), testsupport::declaredColumnsWith(QStringLiteral("RESIDENT_COLUMNS"), QStringLiteral("GILEC"), {line}), QStringLiteral("Жильцы")));
        QStringList inputs = inputsOf(d);
        // removeOne returns false when no such string is there, so this proves the input exists
        // with its kind, rule and related column. What remains must then equal the original list,
        // which shows that the added line disturbed no other input.
        QVERIFY(inputs.removeOne(QStringLiteral("GILEC_DATAVOEN|Дата постановки на учет|%1|%2|GILEC_DATAROG|")
                                     .arg(int(refbooks::FieldKind::Date))
                                     .arg(int(fieldrules::Kind::DocumentDate))));
        QCOMPARE(inputs, inputsOf(residentsBook()));
        // The card the registry makes from the description shows it after
        // "Военный учет", a date input that the birth date holds.
        std::unique_ptr<refbooks::BookEditor> e(residentsBook().makeEditor(nullptr, d));
        const QStringList rows = testsupport::cardRows(e.get());
        // indexOf gives -1 for a missing row. The check asks for more than 0, not 0 or more,
        // because the next comparison reads the row before it.
        const int at = rows.indexOf(QStringLiteral("Дата постановки на учет=GILEC_DATAVOEN"));
        QVERIFY2(at > 0, qPrintable(rows.join(", ")));
        QCOMPARE(rows.at(at - 1), QStringLiteral("Военный учет=VOEN_NAME"));
        // The cast gives null both for a missing input and for one of another type, so the check
        // that follows covers the two.
        auto *date = qobject_cast<BlankDateEdit *>(e->input(QStringLiteral("GILEC_DATAVOEN")));
        QVERIFY(date);
        QCOMPARE(fieldrules::kindOf(date), fieldrules::Kind::DocumentDate);
    }

    void eachFieldKeepsOrRefuses_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("documentKind"); // 1 passport of the Russian Federation, 2 birth certificate
        QTest::addColumn<QString>("typed");    // a date as its digits
        QTest::addColumn<QString>("refusal");  // the message's start; empty: kept
        // Future dates are reckoned from the day of the run so that they never fall into the past.
        // In a run during 2026 the typed value is "12032030" and the message must speak of
        // 12.03.2030.
        const QDate today = QDate::currentDate();
        const QString future = digits(QDate(today.year() + 4, 3, 12));
        // Birth dates.
        QTest::newRow("birth date in the future") << "GILEC_DATAROG" << 1 << future
                                                  << "Поле \"Дата рождения\": дата 12.03." + QString::number(today.year() + 4)
                                                         + " еще не наступила";
        QTest::newRow("birth date past") << "GILEC_DATAROG" << 1 << "12031950" << "";
        // No such day: the message names the field and what was typed.
        QTest::newRow("birth on 31.02.2026") << "GILEC_DATAROG" << 1 << "31022026"
                                             << "Вы неверно указали дату в поле \"Дата рождения\": \"31.02.2026\"";
        QTest::newRow("issued on 31.02.2026") << "GILEC_DOCUDLICHNOST_DATE" << 1 << "31022026"
                                              << "Вы неверно указали дату в поле \"Дата выдачи\": \"31.02.2026\"";
        // The passport's series and number, as the office writes them.
        QTest::newRow("series 45 07") << "GILEC_DOCUDLICHNOST_SER" << 1 << "45 07" << "";
        // Accepted with and without the space, and stored in whichever form was typed: the save
        // does not bring the two to one form.
        QTest::newRow("series 4507") << "GILEC_DOCUDLICHNOST_SER" << 1 << "4507" << "";
        QTest::newRow("series 45 07 1") << "GILEC_DOCUDLICHNOST_SER" << 1 << "45 07 1"
                                        << "Поле \"Серия\": серия паспорта гражданина РФ - четыре цифры";
        // The four-digit rule belongs to the passport. Under document kind 2 the same input takes
        // letters and a dash.
        QTest::newRow("series of a birth certificate") << "GILEC_DOCUDLICHNOST_SER" << 2 << "IV-МЮ" << "";
        QTest::newRow("number 123456") << "GILEC_DOCUDLICHNOST_NOMER" << 1 << "123456" << "";
        // The third sign is the Cyrillic letter З, not the digit 3, so the value has six signs and
        // looks like a number but holds five digits.
        QTest::newRow("letters in the number") << "GILEC_DOCUDLICHNOST_NOMER" << 1 << "12З456"
                                               << "Поле \"Номер\": номер паспорта гражданина РФ - шесть цифр";
        QTest::newRow("number of a birth certificate") << "GILEC_DOCUDLICHNOST_NOMER" << 2 << "654321" << "";
        // Dates of a life: none before the birth (05.05.1985), none to come.
        QTest::newRow("issued before the birth") << "GILEC_DOCUDLICHNOST_DATE" << 1 << "01011980"
                                                 << "Поле \"Дата выдачи\": дата 01.01.1980 раньше, чем \"Дата рождения\" 05.05.1985";
        // Five days after the fourteenth birthday, which for this resident is 05.05.1999.
        QTest::newRow("issued at fourteen") << "GILEC_DOCUDLICHNOST_DATE" << 1 << "10051999" << "";
        // The date changes with each day of running, so the expected text stops before it; the
        // check compares the beginning of the message.
        QTest::newRow("issued tomorrow") << "GILEC_DOCUDLICHNOST_DATE" << 1 << digits(today.addDays(1))
                                         << "Поле \"Дата выдачи\": дата";
        QTest::newRow("died before the birth") << "GILEC_SM_DATE" << 1 << "01011984" << "Поле \"Дата смерти\"";
        QTest::newRow("registered before the birth") << "GILEC_DATAPROPIS" << 1 << "01011980" << "Поле \"Дата прописки\"";
        // Texts as long as their columns, and not one sign longer.
        QTest::newRow("issuer as long as the column") << "GILEC_DOCUDLICHNOST_KEM" << 1 << QString(250, QChar(u'о')) << "";
        // The limit counts signs, not bytes: a Cyrillic letter takes two bytes in UTF-8, yet 250
        // of them are kept and the 251st is refused.
        QTest::newRow("issuer one sign longer") << "GILEC_DOCUDLICHNOST_KEM" << 1 << QString(251, QChar(u'о'))
                                                << "Поле \"Кем выдан\" не может быть длиннее 250 символов";
        // Texts of one line: a tab or a line break pasted with them is refused.
        const QString oneLine = QStringLiteral("Поле \"%1\" пишется в одну строку");
        QTest::newRow("issuer pasted with a tab and a line feed")
            << "GILEC_DOCUDLICHNOST_KEM" << 1 << QStringLiteral("ОВД\tрайона\nЦентральный") << oneLine.arg("Кем выдан");
        // A line feed at the very end is refused too, not trimmed, although the surname would look
        // right without it.
        QTest::newRow("surname pasted with a line feed") << "GILEC_NAMEF" << 1 << QStringLiteral("Петрова\n")
                                                         << oneLine.arg("Фамилия");
        QTest::newRow("issuer of one line") << "GILEC_DOCUDLICHNOST_KEM" << 1 << QStringLiteral("ОВД района Центральный")
                                            << "";
        QTest::newRow("surname longer than its column") << "GILEC_NAMEF" << 1 << QString(61, QChar(u'я'))
                                                        << "Поле \"Фамилия\" не может быть длиннее 60 символов";
    }
    void eachFieldKeepsOrRefuses()
    {
        QFETCH(QString, column);
        QFETCH(int, documentKind);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        const int account = f.account();
        refbooks::BookEditor *e = newCard(account);
        fillTheRest(e, documentKind);
        QWidget *field = child<QWidget>(e, column);
        QVERIFY(field);
        // Date inputs pass this cast as well, since line->text() is read below for every kind of
        // field.
        auto *line = qobject_cast<QLineEdit *>(field);
        if (auto *date = qobject_cast<BlankDateEdit *>(field)) {
            date->setFocus();
            // The birth date already holds kBirth, so the old value is selected and the typed
            // digits replace it.
            date->selectAll();
            QTest::keyClicks(date, typed);
        } else {
            // fillTheRest has already put a surname here; it is emptied so that the field holds
            // nothing but the value of this case.
            if (column == QLatin1String("GILEC_NAMEF"))
                line->clear();
            line->setFocus();
            // A tab or a line break comes with a paste, never from a key.
            if (typed.contains(QLatin1Char('\t')) || typed.contains(QLatin1Char('\n')))
                line->insert(typed);
            else
                typeText(line, typed);
        }
        // Typed whole: the field cuts nothing.
        const QString shown = line->text();
        // Dates are left out because the input shows them with dots: "31022026" typed is
        // "31.02.2026" shown.
        if (!qobject_cast<BlankDateEdit *>(field))
            QCOMPARE(shown, typed);
        // Must exist before the click, since it gathers the messages that saving brings up.
        msg::Script script;
        e->saveButton->click();
        if (refusal.isEmpty()) {
            QVERIFY2(script.texts().isEmpty(), qPrintable(script.texts().join(QLatin1Char('|'))));
            QCOMPARE(f.count(QStringLiteral("select count(*) from T_GILEC")), 1);
            // No condition is needed: the count above has shown that the table holds one row, the
            // resident just saved.
            const fb::Value stored = f.scalar(QStringLiteral("select %1 from T_GILEC").arg(column));
            // Dates are compared as dates, not as text: "12031950" is read as 12 March 1950.
            if (qobject_cast<BlankDateEdit *>(field))
                QCOMPARE(stored.toDate(), QDate::fromString(typed, QStringLiteral("ddMMyyyy")));
            else
                QCOMPARE(stored.toString(), typed);
        } else {
            // Exactly one message, so a refused value is reported once and no second complaint
            // follows it.
            QCOMPARE(script.texts().size(), 1);
            QVERIFY2(script.texts().first().startsWith(refusal), qPrintable(script.texts().first()));
            QCOMPARE(script.shown().first().caption, QStringLiteral("Внимание"));
            // Nothing written; the card keeps what was typed, on the field.
            QCOMPARE(f.count(QStringLiteral("select count(*) from T_GILEC")), 0);
            QCOMPARE(line->text(), shown);
            // The window's own focus widget is asked for, which does not depend on the window
            // being active on the desktop.
            QCOMPARE(e->focusWidget(), field);
            QVERIFY(e->windowTitle().contains(QStringLiteral("(новый)")));
        }
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc include below it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestResidentFields)
#include "tst_residentfields.moc"
