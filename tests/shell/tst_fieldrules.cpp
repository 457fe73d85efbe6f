// The field rules as one table of cases (the kind of a field, a value, kept
// or refused with which words), and an edit window that declares its fields'
// kinds: its save refuses in words naming the field, keeps the typed text
// whole with the focus on it, and writes nothing until it is mended.
#include "shell/editdialog.h"
#include "fieldtyping.h"
#include "shell/fieldrules.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QtTest>

namespace {

using fieldrules::Kind;

// A card of a person's document: a document kind chosen by name, its series
// and number, the birth, the issue, a period's start and end, and a value the
// row cannot do without. The write counts what it would store.
class DocumentCard : public EditDialogBase {
public:
    DocumentCard()
    {
        auto *form = new QFormLayout(this);
        kind = new LookupEdit(this);
        kind->setObjectName(QStringLiteral("KIND_NAME"));
        form->addRow(QStringLiteral("Вид документа"), kind);
        series = text(form, "DOC_SER", "Серия", Kind::DocumentSeries, "KIND_NAME");
        number = text(form, "DOC_NOMER", "Номер", Kind::DocumentNumber, "KIND_NAME");
        note = text(form, "DOC_NOTE", "Примечание", Kind::Required);
        born = date(form, "BORN", "Дата рождения", Kind::BirthDate);
        issued = date(form, "ISSUED", "Дата выдачи", Kind::DocumentDate, "BORN");
        starts = date(form, "STARTS", "Дата начала", Kind::None);
        ends = date(form, "ENDS", "Дата окончания", Kind::PeriodEnd, "STARTS");
        CallerCaption = QStringLiteral("Документы");
    }
    QLineEdit *text(QFormLayout *form, const char *name, const char *label, Kind k, const char *related = "")
    {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        // The label is the field's name in the messages.
        fieldrules::declare(e, k, {}, QString::fromLatin1(related));
        form->addRow(QString::fromUtf8(label), e);
        return e;
    }
    BlankDateEdit *date(QFormLayout *form, const char *name, const char *label, Kind k, const char *related = "")
    {
        auto *d = new BlankDateEdit(this);
        d->setObjectName(QLatin1String(name));
        fieldrules::declare(d, k, {}, QString::fromLatin1(related));
        form->addRow(QString::fromUtf8(label), d);
        return d;
    }
    LookupEdit *kind;
    QLineEdit *series, *number, *note;
    BlankDateEdit *born, *issued, *starts, *ends;
    int written = 0;

protected:
    void writeRow(bool) override { ++written; }
};

QString day(const QDate &d) { return d.toString(QStringLiteral("dd.MM.yyyy")); }

using testsupport::typeText;


} // namespace

class FieldRulesTest : public QObject {
    Q_OBJECT
private slots:
    // One rule, one value: kept (empty refusal) or refused in these words.
    void rules_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("other"); // the document kind, or the other date
        QTest::addColumn<QString>("refusal");
        const QString rf = QStringLiteral("Паспорт гражданина РФ");
        const QString birthCert = QStringLiteral("Свидетельство о рождении");
        const QDate today = QDate::currentDate();
        const QString tomorrow = day(today.addDays(1));
        const auto k = [](Kind x) { return int(x); };
        const QString seriesForm = QStringLiteral("Поле \"Серия\": серия паспорта гражданина РФ - четыре цифры (например, "
                                                  "4507 или 45 07), введено \"%1\"");
        const QString rfNumber = QStringLiteral("Поле \"Номер\": номер паспорта гражданина РФ - шесть цифр, введено \"%1\"");
        QTest::newRow("series 45 07 of a passport") << k(Kind::DocumentSeries) << "45 07" << rf << "";
        QTest::newRow("series 4507 of a passport") << k(Kind::DocumentSeries) << "4507" << rf << "";
        QTest::newRow("series 45 0 of a passport") << k(Kind::DocumentSeries) << "45 0" << rf << seriesForm.arg("45 0");
        QTest::newRow("series 45А7 of a passport") << k(Kind::DocumentSeries) << "45А7" << rf << seriesForm.arg("45А7");
        QTest::newRow("series of a birth certificate") << k(Kind::DocumentSeries) << "IV-МЮ" << birthCert << "";
        QTest::newRow("series with a sign no document has")
            << k(Kind::DocumentSeries) << "IV*МЮ" << birthCert
            << "В поле \"Серия\" допускаются только буквы, цифры, пробел и знаки \"-\", \"/\", \".\", \"№\"";
        QTest::newRow("number of a passport") << k(Kind::DocumentNumber) << "123456" << rf << "";
        QTest::newRow("letters in a passport number") << k(Kind::DocumentNumber) << "12А456" << rf << rfNumber.arg("12А456");
        QTest::newRow("seven digits in a passport number") << k(Kind::DocumentNumber) << "1234567" << rf << rfNumber.arg("1234567");
        QTest::newRow("letters in a foreign passport's number")
            << k(Kind::DocumentNumber) << "7А12345" << "Заграничный паспорт"
            << "Поле \"Номер\": номер паспорта состоит только из цифр, введено \"7А12345\"";
        QTest::newRow("number of a birth certificate") << k(Kind::DocumentNumber) << "654321" << birthCert << "";
        QTest::newRow("number, no kind chosen") << k(Kind::DocumentNumber) << "А-12/3" << "" << "";
        QTest::newRow("telephone of digits") << k(Kind::Digits) << "495-123-45-67" << "" << "";
        QTest::newRow("telephone with letters") << k(Kind::Digits) << "495 доб. 5" << ""
                                                << "В поле \"Телефон\" допускаются только цифры и \"-\"";
        QTest::newRow("condition without a value") << k(Kind::Required) << "  " << ""
                                                   << "Поле \"Значение\" не заполнено. Без него запись не может быть сохранена.";
        QTest::newRow("condition with a value") << k(Kind::Required) << "0" << "" << "";
        QTest::newRow("birth tomorrow") << k(Kind::BirthDate) << tomorrow << ""
                                        << QStringLiteral("Поле \"Дата рождения\": дата %1 еще не наступила (сегодня %2)")
                                               .arg(tomorrow, day(today));
        QTest::newRow("birth today") << k(Kind::BirthDate) << day(today) << "" << "";
        QTest::newRow("death tomorrow") << k(Kind::PastDate) << tomorrow << ""
                                        << QStringLiteral("Поле \"Дата смерти\": дата %1 еще не наступила (сегодня %2)")
                                               .arg(tomorrow, day(today));
        QTest::newRow("issued before the birth") << k(Kind::DocumentDate) << "01.01.1980" << "05.05.1985"
                                                 << "Поле \"Дата выдачи\": дата 01.01.1980 раньше, чем \"Дата рождения\" 05.05.1985";
        QTest::newRow("issued on the birth") << k(Kind::DocumentDate) << "05.05.1985" << "05.05.1985" << "";
        QTest::newRow("issued, birth unknown") << k(Kind::DocumentDate) << "01.01.1980" << "" << "";
        QTest::newRow("end before the start") << k(Kind::PeriodEnd) << "31.01.2024" << "01.02.2024"
                                              << "Поле \"Дата окончания\": дата 31.01.2024 раньше, чем \"Дата начала\" 01.02.2024";
        QTest::newRow("end on the start") << k(Kind::PeriodEnd) << "01.02.2024" << "01.02.2024" << "";
        QTest::newRow("end, no start") << k(Kind::PeriodEnd) << "01.02.2024" << "" << "";

        // The requisites a payment goes by (the other value: the bank's БИК).
        const QString bik = QStringLiteral("044525225");
        const auto formOf = [](const char *caption, const char *what, const char *typed) {
            return QStringLiteral("Поле \"%1\": %2, введено \"%3\"")
                .arg(QString::fromUtf8(caption), QString::fromUtf8(what), QString::fromUtf8(typed));
        };
        const char *bikForm = "БИК - девять цифр";
        const char *innForm = "ИНН организации - десять цифр, физического лица - двенадцать";
        const char *innDigits = "контрольные цифры ИНН не сходятся, в номере ошибка";
        const char *kppForm = "КПП - девять знаков: четыре цифры, две цифры или заглавные латинские буквы, три цифры";
        const char *okpoForm = "ОКПО организации - восемь цифр, индивидуального предпринимателя - десять";
        QTest::newRow("БИК of nine digits") << k(Kind::Bik) << bik << "" << "";
        QTest::newRow("БИК of eight digits") << k(Kind::Bik) << "04452522" << "" << formOf("БИК", bikForm, "04452522");
        QTest::newRow("БИК of ten digits") << k(Kind::Bik) << "0445252251" << "" << formOf("БИК", bikForm, "0445252251");
        QTest::newRow("БИК with a letter") << k(Kind::Bik) << "04452522б" << "" << formOf("БИК", bikForm, "04452522б");
        QTest::newRow("no БИК") << k(Kind::Bik) << "" << "" << "";
        QTest::newRow("ИНН of an organisation") << k(Kind::Inn) << "7707083893" << "" << "";
        QTest::newRow("ИНН of a person") << k(Kind::Inn) << "500100732259" << "" << "";
        QTest::newRow("ИНН 12") << k(Kind::Inn) << "12" << "" << formOf("ИНН", innForm, "12");
        QTest::newRow("ИНН of eleven digits") << k(Kind::Inn) << "77070838931" << "" << formOf("ИНН", innForm, "77070838931");
        QTest::newRow("ИНН with a letter") << k(Kind::Inn) << "77070А3893" << "" << formOf("ИНН", innForm, "77070А3893");
        QTest::newRow("ИНН of an organisation, one digit wrong")
            << k(Kind::Inn) << "7707083894" << "" << formOf("ИНН", innDigits, "7707083894");
        QTest::newRow("ИНН of a person, the eleventh digit wrong")
            << k(Kind::Inn) << "500100732269" << "" << formOf("ИНН", innDigits, "500100732269");
        QTest::newRow("ИНН of a person, the last digit wrong")
            << k(Kind::Inn) << "500100732258" << "" << formOf("ИНН", innDigits, "500100732258");
        QTest::newRow("КПП of digits") << k(Kind::Kpp) << "770701001" << "" << "";
        QTest::newRow("КПП with letters") << k(Kind::Kpp) << "7707AB001" << "" << "";
        QTest::newRow("КПП 1") << k(Kind::Kpp) << "1" << "" << formOf("КПП", kppForm, "1");
        QTest::newRow("КПП with small letters") << k(Kind::Kpp) << "7707ab001" << "" << formOf("КПП", kppForm, "7707ab001");
        QTest::newRow("КПП with a letter in the tax office")
            << k(Kind::Kpp) << "77A701001" << "" << formOf("КПП", kppForm, "77A701001");
        QTest::newRow("ОКПО of an organisation") << k(Kind::Okpo) << "00032537" << "" << "";
        QTest::newRow("ОКПО weighed twice") << k(Kind::Okpo) << "57972160" << "" << "";
        QTest::newRow("ОКПО, control digit wrong")
            << k(Kind::Okpo) << "00032536" << ""
            << formOf("ОКПО", "контрольная цифра ОКПО не сходится, в номере ошибка", "00032536");
        QTest::newRow("ОКПО of seven digits") << k(Kind::Okpo) << "0003253" << "" << formOf("ОКПО", okpoForm, "0003253");
        QTest::newRow("Р/С keyed to the БИК") << k(Kind::SettlementAccount) << "40702810938000012345" << bik << "";
        QTest::newRow("Р/С 123") << k(Kind::SettlementAccount) << "123" << bik
                                 << formOf("Р/С", "расчетный счет - двадцать цифр", "123");
        QTest::newRow("Р/С, one digit wrong")
            << k(Kind::SettlementAccount) << "40702810938000012346" << bik
            << "Поле \"Р/С\": счет 40702810938000012346 не сходится с БИК банка 044525225 (контрольный ключ). Ошибка в "
               "счете или в БИК.";
        QTest::newRow("Р/С of another bank's БИК")
            << k(Kind::SettlementAccount) << "40702810938000012345" << "044525593"
            << "Поле \"Р/С\": счет 40702810938000012345 не сходится с БИК банка 044525593 (контрольный ключ). Ошибка в "
               "счете или в БИК.";
        QTest::newRow("Р/С, no БИК yet") << k(Kind::SettlementAccount) << "40702810938000012346" << "" << "";
        QTest::newRow("К/С keyed to the БИК") << k(Kind::CorrespondentAccount) << "30101810400000000225" << bik << "";
        QTest::newRow("К/С keyed as a settlement account")
            << k(Kind::CorrespondentAccount) << "40702810938000012345" << bik
            << "Поле \"К/С\": счет 40702810938000012345 не сходится с БИК банка 044525225 (контрольный ключ). Ошибка в "
               "счете или в БИК.";
        QTest::newRow("К/С of nineteen digits") << k(Kind::CorrespondentAccount) << "3010181040000000022" << bik
                                                << formOf("К/С", "корреспондентский счет - двадцать цифр", "3010181040000000022");
    }
    void rules()
    {
        QFETCH(int, kind);
        QFETCH(QString, value);
        QFETCH(QString, other);
        QFETCH(QString, refusal);
        const Kind k = Kind(kind);
        const QHash<Kind, QString> captions{{Kind::DocumentSeries, "Серия"}, {Kind::DocumentNumber, "Номер"},
                                            {Kind::Digits, "Телефон"},       {Kind::Required, "Значение"},
                                            {Kind::BirthDate, "Дата рождения"}, {Kind::PastDate, "Дата смерти"},
                                            {Kind::DocumentDate, "Дата выдачи"}, {Kind::PeriodEnd, "Дата окончания"},
                                            {Kind::Bik, "БИК"}, {Kind::Inn, "ИНН"}, {Kind::Kpp, "КПП"}, {Kind::Okpo, "ОКПО"},
                                            {Kind::SettlementAccount, "Р/С"}, {Kind::CorrespondentAccount, "К/С"}};
        QString got;
        const auto date = [](const QString &t) { return QDate::fromString(t, QStringLiteral("dd.MM.yyyy")); };
        if (k == Kind::BirthDate || k == Kind::PastDate || k == Kind::DocumentDate || k == Kind::PeriodEnd)
            got = fieldrules::dateRefusal(k, captions.value(k), date(value), date(other),
                                          k == Kind::PeriodEnd ? QStringLiteral("Дата начала") : QStringLiteral("Дата рождения"));
        else
            got = fieldrules::textRefusal(k, captions.value(k), value, other);
        QCOMPARE(got, refusal);
    }

    void aLongTextIsRefusedNotCut_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("as long as the column") << 20 << "";
        QTest::newRow("one longer") << 21 << "Поле \"Кем выдан\" не может быть длиннее 20 символов";
    }
    void aLongTextIsRefusedNotCut()
    {
        QFETCH(int, length);
        QFETCH(QString, refusal);
        QWidget form;
        auto *layout = new QFormLayout(&form);
        auto *issuer = new QLineEdit(&form);
        issuer->setObjectName(QStringLiteral("DOC_KEM"));
        layout->addRow(QStringLiteral("Кем выдан:"), issuer);
        auto *other = new QLineEdit(&form);
        other->setObjectName(QStringLiteral("NOT_A_COLUMN"));
        layout->addRow(QStringLiteral("Другое"), other);
        form.show();
        const QString typed(length, QChar(u'ж'));
        typeText(issuer, typed);
        typeText(other, QString(300, QChar(u'ж')));
        msg::Script script;
        QCOMPARE(fieldrules::checkForm(&form, {{QStringLiteral("DOC_KEM"), 20}}), refusal.isEmpty());
        QCOMPARE(script.texts(), refusal.isEmpty() ? QStringList() : QStringList{refusal});
        // Typed whole, kept whole: the user shortens it himself.
        QCOMPARE(issuer->text(), typed);
        if (!refusal.isEmpty()) {
            QCOMPARE(script.shown().first().caption, QStringLiteral("Внимание"));
            QCOMPARE(form.focusWidget(), issuer);
        }
    }

    // A text of one line, whatever its field holds: a tab or a line break
    // pasted with the text is refused, naming the field; the text stays.
    void aTextIsOneLine_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<bool>("kept");
        QTest::newRow("a street with a tab and a line feed") << QStringLiteral("Липовая\tаллея\nвторая") << false;
        QTest::newRow("a tab") << QStringLiteral("Липовая\tаллея") << false;
        QTest::newRow("a line feed") << QStringLiteral("Липовая аллея\n") << false;
        QTest::newRow("a carriage return") << QStringLiteral("Липовая\r\nаллея") << false;
        QTest::newRow("a line separator") << QStringLiteral("Липовая\u2028аллея") << false;
        QTest::newRow("one line") << QStringLiteral("Липовая аллея вторая") << true;
    }
    void aTextIsOneLine()
    {
        QFETCH(QString, pasted);
        QFETCH(bool, kept);
        DocumentCard card;
        card.EditNpp = -1;
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        card.note->setText(QStringLiteral("есть"));
        // Pasted, as the office did: the clipboard's text put in whole.
        card.series->setFocus();
        card.series->insert(pasted);
        const QString before = card.series->text();
        msg::Script script;
        QCOMPARE(card.save(), kept);
        QCOMPARE(card.written, kept ? 1 : 0);
        if (!kept) {
            QCOMPARE(script.texts(), QStringList{QStringLiteral("Поле \"Серия\" пишется в одну строку: в нем есть "
                                                                "табуляция или перенос строки (обычно они вставляются "
                                                                "вместе со скопированным текстом). Уберите их.")});
            QCOMPARE(card.focusWidget(), card.series);
            QCOMPARE(card.series->text(), before); // nothing taken out behind the user's back
        }
        card.CloseWithoutAsking = true;
        card.close();
    }

    // An empty required field is refused with the shared words and the
    // field named as its label reads (blanks around it dropped); a caller
    // that knows no caption keeps the words alone.
    void anEmptyRequiredFieldIsNamed_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("refusal");
        const QString start = QStringLiteral("Не заполнены все обязательные для заполнения поля");
        QTest::newRow("a lookup") << "Улица" << start + QStringLiteral(": \"Улица\"");
        QTest::newRow("a label with blanks after it")
            << "Респ, край, обл, округ  " << start + QStringLiteral(": \"Респ, край, обл, округ\"");
        QTest::newRow("no caption") << "" << start;
    }
    void anEmptyRequiredFieldIsNamed()
    {
        QFETCH(QString, caption);
        QFETCH(QString, refusal);
        QCOMPARE(fieldrules::requiredRefusal(caption), refusal);
    }

    // The window's save: each declared field refused in its words, the
    // typed value kept and focused, nothing written until mended; then saved.
    void theSaveRefusesUntilEveryFieldIsMended()
    {
        DocumentCard card;
        card.EditNpp = -1;
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        card.kind->setText(QStringLiteral("Паспорт гражданина РФ"));
        typeText(card.series, QStringLiteral("45 07"));
        typeText(card.number, QStringLiteral("12А456"));
        card.born->setFocus();
        card.born->selectAll();
        const QDate future = QDate::currentDate().addYears(5);
        QTest::keyClicks(card.born, future.toString(QStringLiteral("ddMMyyyy")));
        card.issued->setDate(QDate(1980, 1, 1));
        card.starts->setDate(QDate(2024, 2, 1));
        card.ends->setDate(QDate(2024, 1, 31));
        msg::Script script;
        auto refusedWith = [&](QWidget *field, const QString &start) {
            script.clear();
            if (card.save())
                return false;
            const bool ok = script.texts().size() == 1 && script.texts().first().startsWith(start)
                            && card.focusWidget() == field && card.written == 0;
            if (!ok)
                qWarning() << script.texts() << card.focusWidget();
            return ok;
        };
        QVERIFY(refusedWith(card.number, QStringLiteral("Поле \"Номер\": номер паспорта гражданина РФ")));
        QCOMPARE(card.number->text(), QStringLiteral("12А456"));
        card.number->setText(QStringLiteral("123456"));
        QVERIFY(refusedWith(card.note, QStringLiteral("Поле \"Примечание\" не заполнено")));
        card.note->setText(QStringLiteral("есть"));
        QVERIFY(refusedWith(card.born, QStringLiteral("Поле \"Дата рождения\": дата %1").arg(day(future))));
        QCOMPARE(card.born->date(), future);
        card.born->setDate(QDate(1985, 5, 5));
        QVERIFY(refusedWith(card.issued, QStringLiteral("Поле \"Дата выдачи\": дата 01.01.1980 раньше, чем \"Дата рождения\" 05.05.1985")));
        card.issued->setDate(QDate(2005, 6, 1));
        QVERIFY(refusedWith(card.ends, QStringLiteral("Поле \"Дата окончания\": дата 31.01.2024")));
        card.ends->setDate(QDate(2024, 2, 29));
        script.clear();
        QVERIFY(card.save());
        QVERIFY(script.texts().isEmpty());
        QCOMPARE(card.written, 1);
        // The series is kept as typed, whole.
        QCOMPARE(card.series->text(), QStringLiteral("45 07"));
        card.CloseWithoutAsking = true;
        card.close();
    }
};

QTEST_MAIN(FieldRulesTest)
#include "tst_fieldrules.moc"
